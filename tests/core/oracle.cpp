/*
 * Works one frame through CQvFx's state in plain float steps, in a fixed order: bypass check,
 * input sanitising and gain ramp, the sum and difference encode in mode 2, both side chains,
 * linking in mode 1, meters, element gain, decode and the output crossfade. Every call advances
 * the ramps, fades, meters and side-chain state held in the CQvFx it is given, so frames must be
 * fed one at a time in sequence.
 */
#include "oracle.h"

#include <algorithm>

namespace {

constexpr float kMeterFloor = -100.0f;

// The fade blends the reading from 2·cv at f = 1 down to the -100 floor at f = 0 (f = 0.5 with cv
// = -10 gives -10 - 50 = -60). The clamped balance term is added in meter mode 0, subtracted in
// mode 2 and left out in mode 1.
float meter_reading(FadeRamp& fade, float cv, int meter_mode, float s, float bal_scale)
{
    const float f = fade.tick();
    float m = 2.0f * cv * f + kMeterFloor * (1.0f - f);
    const float bal = std::clamp(s * bal_scale, -kd_bal_limit, kd_bal_limit);
    if (meter_mode == 0)
        m += bal;
    else if (meter_mode == 2)
        m -= bal;
    return m;
}

}  // namespace

void oracle_prc(CQvFx& fx, float inL, float inR, float* outL, float* outR, float* meterOutL, float* meterOutR)
{
    // Bypass needs both meter fades settled below one half; in that case no ramp, fade or side
    // chain advances on this frame.
    if (fx.meter_fadeL.done && fx.meter_fadeL.current < 0.5f && fx.meter_fadeR.done && fx.meter_fadeR.current < 0.5f) {
        *outL = inL;
        *outR = inR;
        fx.meterL = fx.meterR = kMeterFloor;
        *meterOutL = *meterOutR = kMeterFloor;
        return;
    }
    inL = kd_sanitize_input(inL);
    inR = kd_sanitize_input(inR);

    // Each consume steps that channel's input-gain ramp once per frame.
    float sL = kd_input_scale * inL * fx.gain_rampL.consume();
    float sR = kd_input_scale * inR * fx.gain_rampR.consume();
    if (fx.mode_current == 2) {
        const float sum = sL + sR;
        sR = sL - sR;
        sL = sum;
    }

    fx.control_voltageL = kd_run_side_chain(fx.side_chainL, sL);
    fx.control_voltageR = kd_run_side_chain(fx.side_chainR, sR);
    // Linked mode gives both channels the lower, deeper control voltage.
    if (fx.mode_current == 1) fx.control_voltageL = fx.control_voltageR = std::min(fx.control_voltageL, fx.control_voltageR);

    const float mL = meter_reading(fx.meter_fadeL, fx.control_voltageL, fx.meter_mode_currentL, sL, fx.bal_scale);
    const float mR = meter_reading(fx.meter_fadeR, fx.control_voltageR, fx.meter_mode_currentR, sR, fx.bal_scale);
    fx.meterL = kd_flush(fx.meterL + (mL - fx.meterL) * fx.meter_coeff);
    fx.meterR = kd_flush(fx.meterR + (mR - fx.meterR) * fx.meter_coeff);
    *meterOutL = fx.meterL;
    *meterOutR = fx.meterR;

    KdComp& cl = fx.side_chainL;
    KdComp& cr = fx.side_chainR;
    // The gain is set from this frame's control voltage before it scales this frame's side-chain
    // outputs.
    cl.gain = kd_element_gain(fx.control_voltageL);
    cr.gain = kd_element_gain(fx.control_voltageR);
    float yL = (cl.outA * cl.gain - cl.gain * cl.outB) * 0.5f;
    float yR = (cr.outA * cr.gain - cr.gain * cr.outB) * 0.5f;
    if (fx.mode_current <= 1) {
        yL = yL / kd_input_scale;
        yR = yR / kd_input_scale;
    } else {
        const float sum = (yL + yR) * 0.5f / kd_input_scale;
        yR = (yL - yR) * 0.5f / kd_input_scale;
        yL = sum;
    }

    const float oL = fx.output_fadeL.tick();
    *outL = yL * oL + inL * (1.0f - oL);
    const float oR = fx.output_fadeR.tick();
    *outR = yR * oR + inR * (1.0f - oR);
}
