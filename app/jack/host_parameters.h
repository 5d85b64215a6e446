// The host side of the editor's parameter path: the editor reports a change
// as (index, value in the parameter's own range) and the host turns it into a
// call on the limiter core.
#pragma once

// Parameter numbers of the X11 editor.
enum HostParameter {
  host_param_meter_sel_left = 0,
  host_param_meter_sel_right = 1,
  host_param_in_gain_left = 2,
  host_param_in_gain_right = 3,
  host_param_threshold_left = 4,
  host_param_threshold_right = 5,
  host_param_time_const_left = 6,
  host_param_time_const_right = 7,
  host_param_mode = 8,
  host_param_meter_left = 9,
  host_param_meter_right = 10,
  host_param_effect_in = 11,
};

// The editor's host callback: (user data, parameter index, value size in
// bytes (4), always 0, pointer to the value).
using host_callback_t = void (*)(void* user_data, int index, int size, int reserved, float* value);

// Switch position of a value v in min ... max for a switch with n positions:
// the truncation of (v - min) / (max - min) * 99 / 100 * n, in float, in
// that order (so v = max still gives n - 1).
int host_convert_switch_value(int n, int min, int max, float v);

// Applies one editor parameter to a core. A template so that the same code
// drives the real model and the recording stand-in of the tests.
template <class Core>
void host_apply_parameter(Core& core, int index, float v) {
  switch (index) {
    case host_param_meter_sel_left:
      core.qvs_meter_modeL(host_convert_switch_value(3, 0, 2, v));
      break;
    case host_param_meter_sel_right:
      core.qvs_meter_modeR(host_convert_switch_value(3, 0, 2, v));
      break;
    case host_param_in_gain_left:
      core.qvs_input_attenL(host_convert_switch_value(21, 0, 20, v));
      break;
    case host_param_in_gain_right:
      core.qvs_input_attenR(host_convert_switch_value(21, 0, 20, v));
      break;
    case host_param_threshold_left:
      core.qvs_ac_threshL(v);
      break;
    case host_param_threshold_right:
      core.qvs_ac_threshR(v);
      break;
    case host_param_time_const_left:
      core.qvs_timeconstL(host_convert_switch_value(6, 1, 6, v) + 1);
      break;
    case host_param_time_const_right:
      core.qvs_timeconstR(host_convert_switch_value(6, 1, 6, v) + 1);
      break;
    case host_param_mode:
      core.qvs_mode(host_convert_switch_value(3, 0, 2, v));
      break;
    case host_param_effect_in:
      core.qvs_comp_in(v > 0.5f);
      break;
    default:  // the meters only flow towards the editor; anything else is unknown
      break;
  }
}

// The settings the JACK application starts from, before any state is loaded.
template <class Core>
void host_apply_startup_settings(Core& core) {
  core.qvs_input_attenL(6);
  core.qvs_input_attenR(6);
  core.qvs_ac_threshL(0);
  core.qvs_ac_threshR(0);
  core.qvs_timeconstL(1);
  core.qvs_timeconstR(1);
  core.qvs_meter_modeL(1);
  core.qvs_meter_modeR(1);
  core.qvs_mode(1);
  core.qvs_comp_in(true);
}
