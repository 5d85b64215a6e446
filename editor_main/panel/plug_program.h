// CPlugProgram: one program (preset) of the limiter: the ten control values as
// fractions 0 ... 1 in the editors' parameter order, then the program's name.
//
// Build variants (compile definitions, set by linking the matching CMake target):
//   kd19_program            kd19-x86-64, kd19-i686, KD19 (Windows VST2), the AAX views
//   kd19_program_vst_mac    KD19-VST: the effect starts out (bypass_switch 0)
//   kd19_program_vst3       KD19-VST3: the name holds 64 characters
#pragma once

#include <cstddef>
#include <cstring>

#if defined(KD19_PROGRAM_VARIANT_VST3)
inline constexpr std::size_t kd19_program_name_size = 64;
#else
inline constexpr std::size_t kd19_program_name_size = 24;
#endif

#if defined(KD19_PROGRAM_VARIANT_VST_MAC)
inline constexpr float kd19_program_default_effect = 0.0f;
#else
inline constexpr float kd19_program_default_effect = 1.0f;
#endif

class CPlugProgram {
public:
  static constexpr int value_count = 10;

  // Meter selection Zero, input gain -14 dB, threshold 0, time constant 1,
  // mode Linked, effect in (out in KD19-VST), name "Default".
  CPlugProgram()
      : meter_sel_left(64.0f / 99.0f),
        meter_sel_right(64.0f / 99.0f),
        input_gain_left(0.3f),
        input_gain_right(0.3f),
        threshold_left(0.0f),
        threshold_right(0.0f),
        time_const_left(0.0f),
        time_const_right(0.0f),
        mode(64.0f / 99.0f),
        bypass_switch(kd19_program_default_effect),
        name{} {
    set_program_name("Default");
  }

  // Copies at most kd19_program_name_size - 1 characters; the name stays
  // zero-terminated. A null name counts as empty.
  void set_program_name(const char* text) {
    std::size_t n = 0;
    if (text != nullptr)
      while (n < kd19_program_name_size - 1 && text[n] != '\0') ++n;
    if (n > 0) std::memcpy(name, text, n);
    name[n] = '\0';
  }

  // Value i in record order (0 ... 8 the editors' parameters, 9 the effect).
  float get_value(int i) const {
    const float* field = value_field(this, i);
    return field != nullptr ? *field : 0.0f;
  }
  void set_value(int i, float v) {
    if (float* field = value_field(this, i)) *field = v;
  }

  float meter_sel_left;
  float meter_sel_right;
  float input_gain_left;
  float input_gain_right;
  float threshold_left;
  float threshold_right;
  float time_const_left;
  float time_const_right;
  float mode;
  float bypass_switch;  // effect in: 1 in, 0 out
  char name[kd19_program_name_size];

private:
  template <class Record>
  static auto value_field(Record* p, int i) -> decltype(&p->mode) {
    switch (i) {
      case 0:
        return &p->meter_sel_left;
      case 1:
        return &p->meter_sel_right;
      case 2:
        return &p->input_gain_left;
      case 3:
        return &p->input_gain_right;
      case 4:
        return &p->threshold_left;
      case 5:
        return &p->threshold_right;
      case 6:
        return &p->time_const_left;
      case 7:
        return &p->time_const_right;
      case 8:
        return &p->mode;
      case 9:
        return &p->bypass_switch;
      default:
        return nullptr;
    }
  }
};

// Ten floats, then the name, nothing in between: owners copy records as plain data.
static_assert(sizeof(CPlugProgram) == 10 * sizeof(float) + kd19_program_name_size);
