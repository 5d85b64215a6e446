// The plug-in's door for a host that calls a Cocoa view or its factory
// (kd_host_entry.h states the rule): a view bundle lists, once, every
// method the host (or AppKit on its behalf: drawing, mouse and wheel
// events, the view's timer, a parameter listener) calls, and
// kd19_view_entries puts each of them behind one trampoline that
//   - holds the view for the whole call (KD19ViewHold: a close or release
//     from inside it only marks; the view goes when the outermost call
//     returns), and
//   - runs it in the core's floating-point environment and gives the host
//     its whole environment back (KdHostEntry).
// The class's own methods stay as they are written; the trampolines are
// installed on the class itself when the bundle's code first runs, so a
// method added to the list is covered with the others.
#pragma once

#include "kd19_objc_mrr.h"

#import <Foundation/Foundation.h>

#include <objc/runtime.h>

#include "front_panel_view.h"
#include "kd_host_entry.h"

namespace kd19_view_entry {

// The method each trampoline replaced, per class tag (a type of each
// bundle's own, so that two bundles in one process keep theirs apart) and
// slot.
template <class Tag, int Slot>
IMP& original() {
  static IMP imp = nullptr;
  return imp;
}

template <class Tag, int Slot, class R, class... A>
R trampoline(id self, SEL sel, A... a) {
  const KD19ViewHold hold(self);
  const KdHostEntry<> entry;
  auto method = reinterpret_cast<R (*)(id, SEL, A...)>(original<Tag, Slot>());
  return method(self, sel, a...);
}

// One listed method: its selector and the trampoline of its signature.
struct Method {
  const char* selector;
  IMP entry;
  IMP* replaced;
};

template <class Tag, int Slot, class R, class... A>
Method method(const char* selector) {
  return {selector, reinterpret_cast<IMP>(&trampoline<Tag, Slot, R, A...>), &original<Tag, Slot>()};
}

}  // namespace kd19_view_entry

// Puts the listed methods of class `cls` (its own or inherited ones, given
// to the class itself) behind their trampolines; once per class.
inline void kd19_view_entries(Class cls, std::initializer_list<kd19_view_entry::Method> methods) {
  for (const kd19_view_entry::Method& m : methods) {
    if (*m.replaced != nullptr) continue;
    SEL sel = sel_registerName(m.selector);
    ::Method found = class_getInstanceMethod(cls, sel);
    if (found == nullptr) continue;
    class_addMethod(cls, sel, method_getImplementation(found), method_getTypeEncoding(found));
    found = class_getInstanceMethod(cls, sel);
    *m.replaced = method_setImplementation(found, m.entry);
  }
}

// The shared panel view's own methods that AppKit calls (drawing, the
// mouse and the wheel, size and scale): every bundle's view inherits them,
// so each puts them behind the door through this, with its own tag, and
// lists only its own methods after them (their slots from
// kd19_shared_view_slots on).
inline constexpr int kd19_shared_view_slots = 7;

template <class Tag>
void kd19_shared_view_entries(Class cls) {
  using kd19_view_entry::method;
  kd19_view_entries(cls, {
                             method<Tag, 0, void, NSRect>("drawRect:"),
                             method<Tag, 1, void, id>("mouseDown:"),
                             method<Tag, 2, void, id>("mouseDragged:"),
                             method<Tag, 3, void, id>("mouseUp:"),
                             method<Tag, 4, void, id>("scrollWheel:"),
                             method<Tag, 5, void, NSSize>("setFrameSize:"),
                             method<Tag, 6, void, float>("setScale:"),
                         });
}
