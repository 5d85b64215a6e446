// The constant vectors of the kernel (see kd_vector_math.h).
#include <bit>
#include <cmath>

#include "kd_kernel_steps.h"

namespace kd_vec {
namespace {

// Builds a DVec with x in both double lanes, one per side chain; constexpr so the table below is
// filled at compile time rather than by start-up code.
constexpr DVec d(double x) { return {{x, x}}; }

// Builds an FVec with x in all four float lanes, so a constant also serves blocks that hold four
// frames of one channel.
constexpr FVec f(float x) { return {{x, x, x, x}}; }

// Kept in long double so that the constants derived from it (0.005 / ln10 and the powers of ln10
// over n!) are formed at that precision and rounded to double only once.
constexpr long double kLn10 = 2.302585092994045684017991454684364208L;

}  // namespace

// Entries must stay in the exact order of the DConst enum, since cpd indexes this array by it.
// Each split pair (step_hi/step_lo, ln2_hi/ln2_lo) takes a hi part with trailing zeros, so that k
// times hi is exact, and a lo part computed in long double as the remainder. kD_sign, -0.0, is
// only the sign bit: XOR with it negates a lane, which is how the B path states are written.
const DVec kDConsts[kDConstCount] = {
    d(0x1.8p52),                                                      // kD_shifter
    d(kExpSize / 0.6931471805599453),                                 // kD_inv_step
    d(0x1.62e42fefa0000p-7),                                          // kD_step_hi
    d(static_cast<double>(kLn2 / kExpSize - 0x1.62e42fefa0000p-7L)),  // kD_step_lo
    d(0.5),                                                           // kD_half
    d(1.0 / 6.0),                                                     // kD_sixth
    d(1.0 / 24.0),                                                    // kD_24th
    d(1.0 / 120.0),                                                   // kD_120th
    d(1.0),                                                           // kD_one
    d(-0.5),                                                          // kD_m_half
    d(1.0 / 3.0),                                                     // kD_third
    d(-0.25),                                                         // kD_m_quarter
    d(0.2),                                                           // kD_fifth
    d(-1.0 / 6.0),                                                    // kD_m_sixth
    d(1.0 / 7.0),                                                     // kD_seventh
    d(0x1.62e42fefa3800p-1),                                          // kD_ln2_hi
    d(static_cast<double>(kLn2 - 0x1.62e42fefa3800p-1L)),             // kD_ln2_lo
    d(0.25),                                                          // kD_quarter
    d(kStageMarginRel),                                               // kD_stage_rel
    d(kStageMarginAbs),                                               // kD_stage_abs
    d(2.302585092994046),                                             // kD_ln10
    d(static_cast<double>(0.005L / kLn10)),                           // kD_step_limit (of x)
    d(-0.0),                                                          // kD_sign
    d(1.0 / 20.0),                                                    // kD_twentieth
    d(static_cast<double>(kLn10* kLn10 / 2)),                         // kD_ln10_2
    d(static_cast<double>(kLn10* kLn10* kLn10 / 6)),                  // kD_ln10_3
    d(static_cast<double>(kLn10* kLn10* kLn10* kLn10 / 24)),          // kD_ln10_4
};

// Order must match the FConst enum, since cps indexes by it. kF_sign is a sign-bit mask: OR with
// it gives -|x|, and XOR flips the sign. kF_table_last is the largest float below kStageTableHi.
// kF_all_ones has every bit set, which reads as the integer -1; decay_unsettled adds it to
// subtract 1, so that +0 wraps to the largest integer.
const FVec kFConsts[kFConstCount] = {
    f(-0.0f),                                // kF_sign
    f(1.0f),                                 // kF_one
    f(kd_clip_scale),                        // kF_clip
    f(kd_clip_scale * 2.0f / 3.0f),          // kF_clip_top
    f(3.0f),                                 // kF_three
    f(kd_flush_level),                       // kF_flush
    f(1.0e38f),                              // kF_input_limit
    f(kd_input_scale),                       // kF_input_scale
    f(34.0f),                                // kF_34
    f(100.0f),                               // kF_ceiling
    f(kDriveCeiling),                        // kF_drive_ceiling
    f(8.4f),                                 // kF_8_4
    f(0.3f),                                 // kF_0_3
    f(2.0f),                                 // kF_two
    f(-100.0f),                              // kF_floor
    f(-kd_bal_limit),                        // kF_bal_lo
    f(kd_bal_limit),                         // kF_bal_hi
    f(0.5f),                                 // kF_half
    f(-23.0f),                               // kF_m23
    f(14.0f),                                // kF_14
    f(kStageRelevant),                       // kF_stage_relevant
    f(kStageTableLo),                        // kF_table_lo
    f(kStageTableHi),                        // kF_table_hi
    f(std::nextafter(kStageTableHi, 0.0f)),  // kF_table_last
    f(kStageTop),                            // kF_stage_top
    f(std::bit_cast<float>(0xffffffffu)),    // kF_all_ones (-1 as an integer)
};

}  // namespace kd_vec
