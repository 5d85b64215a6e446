/*
 * Holds the factory program table and the arithmetic that turns host values into settings: each
 * tag's default, the "Preset" value to a program index and back, and editor sizes carried by tags
 * 98 and 99.
 */
#include "plug_params.h"

#include <cmath>

namespace kd19vst3 {

const FactoryProgram kFactoryPrograms[kFactoryProgramCount] = {
    {"Factory Defaults", {0.5f, 0.5f, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f}},
    {"Master Buss Light", {0.5f, 0.5f, 0.3f, 0.3f, 0.39f, 0.39f, 0.2f, 0.2f, 0.5f, 1.0f}},
    {"Master Buss Heavy", {0.5f, 0.5f, 0.4f, 0.4f, 0.68f, 0.68f, 0.2f, 0.2f, 0.5f, 1.0f}},
    {"Kick Fast", {0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.5f, 1.0f}},
    {"Vox Smooth", {0.5f, 0.5f, 0.4f, 0.4f, 0.39f, 0.39f, 0.4f, 0.4f, 0.5f, 1.0f}},
    {"Vox Background", {0.5f, 0.5f, 0.3f, 0.3f, 0.7f, 0.3f, 0.4f, 0.4f, 1.0f, 1.0f}},
};

float default_value(ParamID tag) {
  switch (tag) {
    case kTagMeterSelL:
    case kTagMeterSelR:
    case kTagMode:
      return kDefaultSwitch;
    case kTagInGainL:
    case kTagInGainR:
      return kDefaultInputGain;
    case kTagMeterL:
    case kTagMeterR:
      return kDefaultMeter;
    case kTagEffect:
      return kDefaultEffect;
    default:
      return 0.0f;  // threshold, time constant, program, host bypass
  }
}

// With six programs kLast is 5, so 0.5 gives floor(2.5 + 0.5) = 3. A NaN fails the test value > 0
// and selects program 0.
int program_index(double value) {
  constexpr int kLast = kFactoryProgramCount - 1;
  if (!(value > 0.0)) return 0;
  if (value >= 1.0) return kLast;
  return static_cast<int>(std::floor(value * kLast + 0.5));
}

// Program 3 gives 3 / 5 = 0.6, and program_index(0.6) gives floor(3 + 0.5) = 3 back.
double program_value(int index) {
  constexpr int kLast = kFactoryProgramCount - 1;
  return static_cast<double>(index < 0 ? 0 : (index > kLast ? kLast : index)) / kLast;
}

// A NaN fails the first test and yields the minimum. A value of 701.6 against 702 passes and
// rounds to 702. The cap is 2^20 = 1048576, so the int conversion cannot overflow.
int editor_dimension(double value, int minimum) {
  constexpr double kLargest = 1 << 20;
  if (!(value + 0.5 >= minimum)) return minimum;
  if (value > kLargest) value = kLargest;
  return static_cast<int>(value + 0.5);
}

}  // namespace kd19vst3
