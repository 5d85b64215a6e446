// The per-frame processing written the plain way: one channel at a time
// through kd_run_side_chain, every step in the model's own order and with the
// core's scalar exp, log and 10^x (kd_math.h). It is qv_prc where the vector kernel cannot
// be built, and the reference the kernel's tests compare it with.
#include <algorithm>

#include "CQvFx.h"

namespace {

float meter_reading(FadeRamp& fade, float cv, int meter_mode, float s, float bal_scale) {
  const float f = fade.tick();
  float m = 2.0f * cv * f + kd_meter_floor * (1.0f - f);
  const float bal = std::clamp(s * bal_scale, -kd_bal_limit, kd_bal_limit);
  if (meter_mode == 0)
    m += bal;
  else if (meter_mode == 2)
    m -= bal;
  return m;
}

}  // namespace

void CQvFx::prc_plain(float inL, float inR, float* outL, float* outR, float* meterOutL, float* meterOutR) {
  if (short_cut(inL, inR, outL, outR, meterOutL, meterOutR)) return;
  inL = kd_sanitize_input(inL);
  inR = kd_sanitize_input(inR);

  float sL = kd_input_scale * inL * gain_rampL.consume();
  float sR = kd_input_scale * inR * gain_rampR.consume();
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

  KdComp& cl = side_chainL;
  KdComp& cr = side_chainR;
  cl.gain = kd_element_gain(control_voltageL);
  cr.gain = kd_element_gain(control_voltageR);
  float yL = (cl.outA * cl.gain - cl.gain * cl.outB) * 0.5f;
  float yR = (cr.outA * cr.gain - cr.gain * cr.outB) * 0.5f;
  if (mode_current <= 1) {
    yL = yL / kd_input_scale;
    yR = yR / kd_input_scale;
  } else {
    const float sum = (yL + yR) * 0.5f / kd_input_scale;
    yR = (yL - yR) * 0.5f / kd_input_scale;
    yL = sum;
  }

  const float oL = output_fadeL.tick();
  *outL = yL * oL + inL * (1.0f - oL);
  const float oR = output_fadeR.tick();
  *outR = yR * oR + inR * (1.0f - oR);
}
