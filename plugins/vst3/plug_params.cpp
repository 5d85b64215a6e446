#include "plug_params.h"

#include <cmath>

namespace kd19vst3 {

int program_index(double value) {
    if (!(value > 0.0))
        return 0;
    double v = value > 1.0 ? 1.0 : value;
    int i = static_cast<int>(std::floor(std::fmin(6.0, 7.0 * v)));
    return i < 0 ? 0 : (i > kFactoryProgramCount - 1 ? kFactoryProgramCount - 1 : i);
}

int editor_dimension(double value, int minimum) {
    constexpr double kLargest = 1 << 20;
    if (!(value + 0.5 >= minimum))
        return minimum;
    if (value > kLargest)
        value = kLargest;
    return static_cast<int>(value + 0.5);
}

}  // namespace kd19vst3
