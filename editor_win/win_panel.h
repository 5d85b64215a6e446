// The front panel of the Windows editors (the VST2 and VST3 editor and the
// AAX editor object): its controls, their images from the module's resources,
// the 662 x 364 composition image they are drawn into with the redraws of
// single controls, the banner's texts, and the window-sized back buffer with
// the lock that guards it. The editor owns the window and the magnification:
// it says whether the panel is shown and where a changed panel rectangle lies
// in its window.
#pragma once

#include <atomic>

#include "AFX_engine.h"

class CRotaryControlObject;
class CPushButtonLatchingObject;
class CLampObject;
class CAnalogueMeterObject;
class CBannerObject;
class CFrontPanelObject;
struct _RTL_CRITICAL_SECTION;

class kd19_win_panel : public afx_holder {
public:
  // The panel's window holds the editor through these (register_holder).
  void hold() override { hold_host(); }
  void let_go() override { let_go_of_host(); }
  // The window goes: each gesture begun with the host and not ended yet
  // (a knob still held, an edit whose callback stopped when the host closed
  // the panel inside it) ends, unless the host closed the effect itself.
  void end_gestures() override;

  kd19_win_panel();
  virtual ~kd19_win_panel();
  kd19_win_panel(const kd19_win_panel&) = delete;
  kd19_win_panel& operator=(const kd19_win_panel&) = delete;

  // ---- Redraws of one control into the composition image, each queued as
  // the window rectangle it shows in (nothing while the panel is not shown).
  void control_redraw_rotary(int parameter);
  void control_redraw_vu_meter_left() { redraw_meter(0); }
  void control_redraw_vu_meter_right() { redraw_meter(1); }
  void control_redraw_bypass_switch();
  void control_redraw_status_button() { redraw_button(TheStatusButton); }
  void control_redraw_left_button() { redraw_button(TheProgramDownButton); }
  void control_redraw_right_button() { redraw_button(TheProgramUpButton); }
  void control_redraw_text_banner();

  // ---- The banner. Texts of the editor's own edits stay 2.5 s, then the
  // version text 20 s, then the banner goes blank (50 ms timer ticks).
  virtual void signal_gui_update() = 0;
  void control_redraw_parameter_display() { show_banner(parameter_text); }
  // Writes control `parameter`'s text as for a left press, without showing it.
  void parameter_show(int parameter);
  void revert_text_display1();
  void revert_text_display2();
  void control_update_status_button();
  void control_update_left_button() { step_program(-1); }
  void control_update_right_button() { step_program(+1); }

protected:
  // The editor's window is open and shows the panel.
  virtual bool panel_shown() const = 0;
  // Steps the current program down (-1) or up (+1), as the editor's host knows them.
  virtual void step_program(int direction) = 0;
  // The status and program buttons under a press at (x, y) in panel pixels:
  // each pressed one takes the focus, does its work and is redrawn.
  void press_panel_buttons(int x, int y);

  // Whether the engine's slot `window` still holds `hwnd`, the window this
  // panel opened in it. A host may destroy its own window, and the panel's
  // with it, before it closes the editor: the engine then frees the slot
  // without telling the editor, and the next window opened in the module may
  // take the same slot, so a close must not trust the slot number alone.
  static bool slot_holds(int window, HWND__* hwnd);
  // A rectangle of the composition image (panel pixels) changed.
  virtual void queue_panel_area(int x, int y, int w, int h) = 0;

  // What the panel's window holds while it exists and each of its callbacks
  // holds while it runs (afx_holder states the rule): the objects the host
  // may delete from inside, or beside, any call a callback makes to it, or
  // from another thread. let_go_of_host may delete this editor and is the
  // last thing its caller does with it. host_gone says the host closed (or
  // deleted) the effect or editor object itself.
  virtual void hold_host() {}
  virtual void let_go_of_host() {}
  virtual bool host_gone() const { return false; }
  // The host closed the panel (or its effect) since it opened, maybe from
  // inside a call a callback made or from another thread: a callback then
  // starts nothing, and after a call to the host it goes no further and
  // calls it no more.
  bool host_closed_panel() const { return closed_since_open.load(std::memory_order_acquire) || host_gone(); }
  // The editor closes its panel (maybe from inside a call its input made,
  // maybe from another thread), and opens it again.
  void note_closed() { closed_since_open.store(true, std::memory_order_release); }
  void note_opened() {
    open_gestures = 0;
    closed_since_open.store(false, std::memory_order_release);
  }
  // The window's thread marks gesture `index` (0 ... 9: the controls, then
  // the effect switch) begun before the call that begins it with the host,
  // and ended before the call that ends it; host_end_gesture ends one.
  void gesture_begun(int index) { open_gestures |= 1u << index; }
  void gesture_ended(int index) { open_gestures &= ~(1u << index); }
  virtual void host_end_gesture(int index) = 0;
  // Runs a callback handler of the editor `user` (an Editor) on the window's
  // thread, inside the holds the engine takes for it: only while the panel
  // was not closed.
  template <class Editor, class Handler>
  static void run_callback(void* user, Handler handler) {
    auto* e = static_cast<Editor*>(user);
    if (!static_cast<kd19_win_panel*>(e)->host_closed_panel()) handler(e);
  }

  // Creates each control and image that does not exist yet, for the window
  // `window` (images that exist are given to it); -1 when any is missing.
  int create_panel_objects(int window);
  // Every control where the layout table puts it, at its start value: the
  // ten control fractions (effect last) and the two meters' needle values.
  void place_panel_controls(const float values[10], const float meters[2], int window);
  // The composition image (made once) with every control drawn into it.
  void draw_panel_composition(int window);
  // Deletes the controls, images and the composition image.
  void destroy_panel_objects();
  void redraw_meter(int which);
  void show_banner(const char* text);

  // The window-sized back buffer with its dotted background, made again
  // (the caller holds the lock), and destroyed (takes the lock itself).
  void make_back_buffer(int width, int height, float d, int window);
  void destroy_back_buffer();
  // Guards the back buffer: presenting it and making it again never overlap.
  void lock();
  void unlock();
  afx_pixmap* back_buffer = nullptr;

  // Set by the editor: its version text and its blank banner.
  const char* version_text = "";
  const char* blank_text = "";
  char parameter_text[129] = {};  // the banner's next text
  int revert_timer = 0;           // ticks
  // The banner shows a program's name: the next program-button press steps.
  unsigned char program_name_flag = 0;

  afx_pixbuf* composition = nullptr;
  CFrontPanelObject* TheFrontPanel = nullptr;
  CPushButtonLatchingObject* TheBypassSwitch = nullptr;
  CPushButtonLatchingObject* TheStatusButton = nullptr;
  CPushButtonLatchingObject* TheProgramDownButton = nullptr;
  CPushButtonLatchingObject* TheProgramUpButton = nullptr;
  CRotaryControlObject* rotary[9] = {};
  CLampObject* ThePowerLamp = nullptr;
  CAnalogueMeterObject* meter[2] = {};
  CBannerObject* TheTextBanner = nullptr;

  // By resource: effect button, nine rotaries, two meter faces, panel, lamp,
  // status, program down, program up.
  static constexpr int image_count = 17;
  afx_pixbuf* images[image_count] = {};

private:
  void redraw_button(CPushButtonLatchingObject* b);
  static afx_pixbuf* make_strip_background(afx_pixbuf* panel, int window);
  afx_pixbuf* strip_background = nullptr;  // what the strip buttons are erased to
  _RTL_CRITICAL_SECTION* critical_section = nullptr;
  std::atomic<bool> closed_since_open{false};
  unsigned open_gestures = 0;  // the window's thread only
};
