// The JACK application's X11 front panel inside a VST2 host's window.
//
// One drawing engine per loaded module, with its own display connection, is
// shared by every open panel; its event loop runs on a thread of the module's
// own from the first panel's opening to the last one's closing. Every panel
// call below runs its work on that thread and waits for it, so the host's
// threads never touch the panel's controls or its X connection; the host's
// parent window is known to the panel by its X id only.
//
// This header knows neither the VST2 types nor the panel's classes (both
// declare an ERect of their own).
#pragma once

// What a panel asks of the effect it belongs to. Called on the panel thread.
class CX11PanelHost {
public:
  virtual ~CX11PanelHost() = default;
  // The user changed a control: editor numbering (0 ... 8, 11 effect in)
  // and the value in the parameter's own range, as the panel reports it.
  virtual void panel_parameter(int editor_index, float value) = 0;
  // The user took hold of a control (begin) or let go of it (end).
  virtual void panel_gesture(int editor_index, bool begin) = 0;
  // Every timer tick: values that changed since the last call, editor
  // numbering 0 ... 11 (9 and 10 the meters); returns a mask of them.
  virtual unsigned panel_take_values(float values[12]) = 0;
  // The host may close the panel, and close and delete the effect, from
  // inside one of the calls above. The panel holds the effect from the
  // outermost input callback's start to its end; letting go may delete this
  // host and is the last thing the callback does with it. host_gone says the
  // host closed the effect.
  virtual void hold_host() = 0;
  virtual void let_go_of_host() = 0;
  virtual bool host_gone() const = 0;
};

class CX11Panel;

// Opens a panel of magnification zoom (1 ... 2) as a child of the X window
// parent; null when there is no display, the parent is not a window, or the
// panel could not be made. width and height receive the panel window's size.
CX11Panel* kd19_x11_panel_open(unsigned long parent, float zoom, const char* title, CX11PanelHost* host, int* width,
                               int* height);
// Closes the panel and, with the last one, stops the loop thread and closes
// the display connection.
void kd19_x11_panel_close(CX11Panel* panel);
// The screen's scale factor (1 ... 2) for sizing a panel before it opens.
float kd19_x11_panel_screen_scale();
// Window size of a panel at zoom z and screen scale s.
void kd19_x11_panel_size(float zoom, float scale, int* width, int* height);
// True while the loop thread runs (tests).
bool kd19_x11_panel_loop_running();
