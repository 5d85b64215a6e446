/*
 * Adds the drag law, scroll-wheel steps, the sticky detent and switch snapping on top of the
 * shared filmstrip control. Each change to the value goes through afx_control_value, so it stays
 * between 0 and 99. draw_rotary_control stores the frame offset that c.draw returns, and
 * redraw_rotary_control compares it with the current offset to skip frames that have not changed.
 * Because that offset starts at -1, the first redraw always draws.
 */
#include "CRotaryControlObject.h"

#include <cmath>

#include "afx_filmstrip.h"

CRotaryControlObject::CRotaryControlObject(AFX_engine* engine) : c(engine) {}

CRotaryControlObject::~CRotaryControlObject() = default;

void CRotaryControlObject::set_rotary_control_value(float value) { c.value = afx_control_value(value); }

float CRotaryControlObject::get_rotary_control_value() const {
  // A strip of fewer than two frames has nothing to snap to: the value stays.
  if (!control_is_switch || c.nframes < 2) return c.value;
  // A switch reports the value of the frame it shows, not the raw dragged value.
  return afx_filmstrip_frame_value(c.frame_index(), c.nframes);
}

bool CRotaryControlObject::test_rotary_control_clicked(int x, int y) {
  if (!c.hit(x, y)) return false;
#if !defined(KD19_OS_MACOS)
  velocity = 0.0f;
#endif
  return true;
}

void CRotaryControlObject::draw_rotary_control(afx_control_target* target) { last_frame_offset = c.draw(target); }

bool CRotaryControlObject::redraw_rotary_control(afx_control_target* target) {
  if (c.size_y * c.frame_index() == last_frame_offset) return false;
  c.undraw(target);
  last_frame_offset = c.draw(target);
  return true;
}

#if defined(KD19_OS_MACOS)
void CRotaryControlObject::update_rotary_control_value(float delta) { drag(delta); }
#else
void CRotaryControlObject::update_rotary_control_value(int, int delta) { drag(static_cast<float>(delta)); }
#endif

void CRotaryControlObject::drag(float d) {
  // On the detent frame the knob nearly stops, so a slow drag stays there.
  if (detent_value != 0.0f &&
      c.size_y * c.frame_index() == c.size_y * afx_filmstrip_frame_index(detent_value, c.nframes))
    velocity *= 0.01f;
  if (!inertia_enabled) {
    velocity = d;
    c.value += d;
  } else {
    if (d == 0.0f) return;
    // When the drag reverses direction, the old velocity is dropped so that the knob does not keep
    // moving the old way.
    if ((d < 0.0f && velocity > 0.0f) || (d > 0.0f && velocity < 0.0f)) velocity = 0.0f;  // change of direction
    const float v = velocity;
    if (std::fabs(v) < std::fabs(d)) {
      // Example with factor 0.25, starting at rest, and two drags of d 8: velocity goes to 2 and
      // then to 3.5, and value moves by those amounts.
      velocity = (d - v) * inertia_factor + v;
      c.value += velocity;
    } else {
      // The movement slowed down: follow it at once.
      velocity = d;
      c.value += d;
    }
  }
  c.value = afx_control_value(c.value);
}

void CRotaryControlObject::step_control(int step) {
  // Steps other than -1, 0 and 1 are ignored, as are strips with fewer than two frames.
  if (step < -1 || step > 1 || c.nframes < 2) return;
  int frame = c.frame_index() + step;
  // These two clamps keep the frame index inside the strip at either end.
  if (frame > c.nframes - 1) frame = c.nframes - 1;
  if (frame < 0) frame = 0;
  c.value = afx_filmstrip_frame_value(frame, c.nframes);
}

bool CRotaryControlObject::get_detent_flag() const {
  return afx_filmstrip_frame_index(detent_value, c.nframes) == c.frame_index();
}
