/*
 * Reads one field of a program record by its parameter tag and sets the record's name, bounded by
 * its 64-byte field.
 */
#include "plug_program.h"

#include "vst3_helpers.h"

// Tags 9, 10, 12 and above read as 0, because a record holds no meter readings or preset choice.
float CPlugProgram::value_for_tag(unsigned tag) const {
    switch (tag) {
    case 0: return meter_select_l;
    case 1: return meter_select_r;
    case 2: return input_gain_l;
    case 3: return input_gain_r;
    case 4: return threshold_l;
    case 5: return threshold_r;
    case 6: return time_constant_l;
    case 7: return time_constant_r;
    case 8: return mode;
    case 11: return effect;
    default: return 0.0f;
    }
}

void CPlugProgram::set_name(const char* text) { vst3::copy_str8(name, text, sizeof(name)); }
