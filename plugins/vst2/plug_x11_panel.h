// The JACK application's X11 front panel inside a VST2 host's window.
//
// One drawing engine per loaded module, with its own display connection, is
// shared by every open panel; its event loop runs on a thread of the module's
// own (the panel thread) from the first panel's opening to the last one's
// going. The host's threads never touch a panel's controls or its X
// connection; the host's parent window is known to the panel by its X id
// only.
//
// How the panel thread and the host's threads meet (one rule for every call
// that can reach the host):
// - A panel holds its effect (and with it the editor the effect owns) from
//   its opening until the panel thread has destroyed it, and the panel
//   thread holds the module (it stays mapped) for as long as it runs: input,
//   timer and paint, and every host call they make (begin, automate, end),
//   always find the editor, the effect and the module alive, whatever the
//   host closes, deletes or unloads meanwhile on any thread.
// - A close, from any thread, marks the panel and wakes the panel thread;
//   that thread destroys the panel at the top of its loop, where no callback
//   of a panel is on its stack, and then lets go of the effect (which may
//   delete it there).
// - No thread waits without a bound for the panel thread, and none waits for
//   it at all while it is inside a host call (the host may be waiting on the
//   very thread that closes or opens). No lock shared between the instances
//   is held while waiting or while calling the host.
//
// This header knows neither the VST2 types nor the panel's classes (both
// declare an ERect of their own).
#pragma once

class CX11Panel;

// The name the panel thread gives itself (at most 15 characters).
inline constexpr char kd19_x11_panel_thread_name[] = "kd19 panel";

// What a panel asks of the effect it belongs to. Called on the panel thread.
class CX11PanelHost {
public:
  virtual ~CX11PanelHost() = default;
  // The user changed a control: editor numbering (0 ... 8, 11 effect in)
  // and the value in the parameter's own range, as the panel reports it.
  // Calls the host, which may close the panel inside each call: between
  // them kd19_x11_panel_reaches_host(from) says whether to go on.
  virtual void panel_parameter(const CX11Panel* from, int editor_index, float value) = 0;
  // The user took hold of a control (begin) or let go of it (end).
  virtual void panel_gesture(int editor_index, bool begin) = 0;
  // Whether the host heard an edit begin and not yet end, and the end of
  // every such edit.
  virtual bool panel_editing() const = 0;
  virtual void panel_end_edits() = 0;
  // Every timer tick: values that changed since the last call, editor
  // numbering 0 ... 11 (9 and 10 the meters); returns a mask of them.
  virtual unsigned panel_take_values(float values[12]) = 0;
  // The panel's hold on the effect (any thread, while the effect is the
  // host's), and its end (panel thread; may delete this host).
  virtual void hold_host() = 0;
  virtual void let_go_of_host() = 0;
  // The host closed the effect: nothing may reach the host any more.
  virtual bool host_gone() const = 0;
};

// Opens a panel of magnification zoom (1 ... 2) as a child of the X window
// parent; null when there is no display, the parent is not a window, or the
// panel could not be made. width and height receive the panel window's size.
// Takes the panel's hold on host. Waits for the panel thread to open the
// window, but not while that thread is inside a host call: the window then
// opens when the thread is back.
CX11Panel* kd19_x11_panel_open(unsigned long parent, float zoom, const char* title, CX11PanelHost* host, int* width,
                               int* height);
// Closes the panel: from now on it reaches the host no more, and the panel
// thread destroys it (the last one stops the thread and closes the display
// connection). Returns once the window is gone, or at once when the panel
// thread is inside a host call; never waits for long. The panel pointer is
// the caller's no more.
void kd19_x11_panel_close(CX11Panel* panel);
// Whether input of the panel may still call the host (panel thread).
bool kd19_x11_panel_reaches_host(const CX11Panel* panel);
// The screen's scale factor (1 ... 2) for sizing a panel before it opens.
float kd19_x11_panel_screen_scale();
// Window size of a panel at zoom z and screen scale s.
void kd19_x11_panel_size(float zoom, float scale, int* width, int* height);
// True while the loop thread runs (tests).
bool kd19_x11_panel_loop_running();
