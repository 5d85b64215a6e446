// The VST3 edit controller's program record: the ten control values of one
// factory program in parameter order (tags 0 ... 8, then the effect) and a
// name of up to 63 characters.
#pragma once

struct CPlugProgram {
    float meter_select_l = 64.0f / 99.0f;
    float meter_select_r = 64.0f / 99.0f;
    float input_gain_l = 0.3f;
    float input_gain_r = 0.3f;
    float threshold_l = 0.0f;
    float threshold_r = 0.0f;
    float time_constant_l = 0.0f;
    float time_constant_r = 0.0f;
    float mode = 64.0f / 99.0f;
    float effect = 1.0f;
    char name[64] = "Default";

    // Value of the record for a parameter tag (0 ... 8, 11); 0 for others.
    float value_for_tag(unsigned tag) const;
    void set_name(const char* text);
};
