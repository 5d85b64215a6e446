// Input on a Cocoa front panel that makes edits, for the tables of hosts
// that close the panel inside an edit: a wheel step on the left threshold, a
// click on the effect switch, a drag of the left input gain, and a press on
// the right program button (in view points of a panel with its 20-point
// margin). send(method, type, x, y, wheel delta) hands one event to the view.
#pragma once

#import <AppKit/AppKit.h>

enum class PanelInput { wheel, effect_switch, drag, program_step };

template <class Send>
void send_panel_input(PanelInput input, Send send) {
  const double x = 20 + 375, y = 118;
  if (input == PanelInput::wheel) {
    send(@selector(scrollWheel:), NSScrollWheel, 20 + 500, 118, 1.0);
  } else if (input == PanelInput::effect_switch) {
    send(@selector(mouseDown:), NSLeftMouseDown, 20 + 44, 118, 0.0);
    send(@selector(mouseUp:), NSLeftMouseUp, 20 + 44, 118, 0.0);
  } else if (input == PanelInput::drag) {
    send(@selector(mouseDown:), NSLeftMouseDown, x, y, 0.0);
    for (int i = 1; i <= 3; ++i) send(@selector(mouseDragged:), NSLeftMouseDragged, x, y - 10 * i, 0.0);
    send(@selector(mouseUp:), NSLeftMouseUp, x, y - 30, 0.0);
  } else {
    send(@selector(mouseDown:), NSLeftMouseDown, 20 + 610, 9, 0.0);
    send(@selector(mouseUp:), NSLeftMouseUp, 20 + 610, 9, 0.0);
  }
}

// A drag of the left input gain and a wheel step up on the left threshold,
// made as events ahead of the calls that hand them to the view (for calls
// that must run no arithmetic of the host's own, such as making an event).
// mouse(type, x, y, wheel delta) makes one event.
struct PanelEditEvents {
  NSEvent* down;
  NSEvent* drags[3];
  NSEvent* up;
  NSEvent* wheel;

  template <class Mouse>
  explicit PanelEditEvents(Mouse mouse) {
    const double x = 20 + 375, y = 118;
    down = mouse(NSLeftMouseDown, x, y, 0.0);
    for (int i = 0; i < 3; ++i) drags[i] = mouse(NSLeftMouseDragged, x, y - 10 * (i + 1), 0.0);
    up = mouse(NSLeftMouseUp, x, y - 30, 0.0);
    wheel = mouse(NSScrollWheel, 20 + 500, 118, 1.0);
  }

  template <class View>
  void send(View* v) const {
    [v mouseDown:down];
    for (NSEvent* drag : drags) [v mouseDragged:drag];
    [v mouseUp:up];
    [v scrollWheel:wheel];
  }
};
