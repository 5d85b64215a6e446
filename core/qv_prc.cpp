// Per-frame processing: input gain, stereo matrix, side chains, meters, gain
// elements and the dry/processed cross-fade.
#include <algorithm>
#include <cmath>

#include "CQvFx.h"

namespace {

constexpr float kInputScale = 1.584f;
constexpr float kMeterFloor = -100.0f;

// Largest input magnitude the side chain accepts: 1.584 x this stays finite
// even when Lat / Vert adds two such samples. NaN, infinities and anything
// larger would otherwise poison the filter states for the rest of the run.
constexpr float kInputLimit = 1.0e38f;

// Keeps the Bal meter term finite however loud the side-chain input gets. The
// bound lies far above anything a meter shows (the owners clamp to +3), yet
// low enough that a single absurd sample hardly moves the smoothed reading.
constexpr float kBalLimit = 1.0e4f;

float sanitize_input(float in)
{
    return std::fabs(in) <= kInputLimit ? in : 0.0f;
}

float meter_reading(FadeRamp& fade, float cv, int meter_mode, float s, float bal_scale)
{
    const float f = fade.tick();
    float m = 2.0f * cv * f + kMeterFloor * (1.0f - f);
    const float bal = std::clamp(s * bal_scale, -kBalLimit, kBalLimit);
    if (meter_mode == 0)
        m += bal;
    else if (meter_mode == 2)
        m -= bal;
    return m;
}

float element_gain(float cv)
{
    return std::pow(10.0f, (std::clamp(cv, -23.0f, 0.0f) + 14.0f) / 20.0f);
}

}  // namespace

void CQvFx::qv_prc(float inL, float inR, float* outL, float* outR, float* meterOutL, float* meterOutR)
{
    if (meter_fadeL.done && meter_fadeL.current < 0.5f && meter_fadeR.done && meter_fadeR.current < 0.5f) {
        *outL = inL;
        *outR = inR;
        meterL = meterR = kMeterFloor;
        *meterOutL = *meterOutR = kMeterFloor;
        return;
    }
    inL = sanitize_input(inL);
    inR = sanitize_input(inR);

    float sL = kInputScale * inL * gain_rampL.consume();
    float sR = kInputScale * inR * gain_rampR.consume();
    if (mode_current == 2) {
        const float sum = sL + sR;
        sR = sL - sR;
        sL = sum;
    }

    control_voltageL = kd_run_side_chain(side_chainL, sL);
    control_voltageR = kd_run_side_chain(side_chainR, sR);
    if (mode_current == 1) control_voltageL = control_voltageR = std::min(control_voltageL, control_voltageR);

    const float mL = meter_reading(meter_fadeL, control_voltageL, meter_mode_currentL, sL, bal_scale);
    const float mR = meter_reading(meter_fadeR, control_voltageR, meter_mode_currentR, sR, bal_scale);
    meterL = kd_flush(meterL + (mL - meterL) * meter_coeff);
    meterR = kd_flush(meterR + (mR - meterR) * meter_coeff);
    *meterOutL = meterL;
    *meterOutR = meterR;

    side_chainL.gain = element_gain(control_voltageL);
    side_chainR.gain = element_gain(control_voltageR);
    float yL = (side_chainL.outA * side_chainL.gain - side_chainL.gain * side_chainL.outB) * 0.5f;
    float yR = (side_chainR.outA * side_chainR.gain - side_chainR.gain * side_chainR.outB) * 0.5f;
    if (mode_current <= 1) {
        yL = yL / kInputScale;
        yR = yR / kInputScale;
    } else {
        const float sum = (yL + yR) * 0.5f / kInputScale;
        yR = (yL - yR) * 0.5f / kInputScale;
        yL = sum;
    }

    const float oL = output_fadeL.tick();
    *outL = yL * oL + inL * (1.0f - oL);
    const float oR = output_fadeR.tick();
    *outR = yR * oR + inR * (1.0f - oR);
}
