// The one door from a host into a plug-in. Every call a host makes into a
// plug-in object (a VST2 record's function pointers, each VST3 interface
// method, each AAX entry, a Cocoa view's host calls) runs inside a
// KdHostEntry, which
//   - holds the objects it names for the whole call, so that a close, a
//     delete, a terminate or a container removal that the host makes from
//     inside the call (in a callback the plug-in makes to it, on this thread
//     or on another one while this call waits) only marks: the object goes
//     when the outermost entry returns;
//   - runs the call in the core's floating-point environment (KdFpScope:
//     round-to-nearest, flush-to-zero, every exception masked, on 32-bit x86
//     the x87 unit's precision and rounding too) and gives the host its whole
//     environment back, control bits and flags alike.
//
// An adapter applies it by construction, not per site: each format's entry
// table is filled from one wrapper (for VST2 the record's function pointers
// are all the same template, audioeffect.cpp), so an entry added later
// cannot leave it out.
//
// Wrapping an entry:
//
//   VstIntPtr dispatch(AEffect* e, ...) {
//     AudioEffect* effect = AudioEffect::from(e);
//     return kd_host_entry(effect, [&] { return effect->dispatcher(...); });
//   }
//
// or, with several objects held (say a view and the controller it uses):
//
//   const KdHostEntry<View, Controller> entry(view, controller);
//   return kd_out_of_line(body);   // the body behind a call, see KdFpScope
//
// Any class with enter() and leave() may be held; KdHostObject below is the
// ready-made one. A null pointer is skipped.
//
// Closing: the host's own reference is one hold, every entry in flight and
// every other holder (a window and its timer, a thread) another. The host's
// close or delete calls host_closes(), which marks the object closed and
// lets go of the host's hold; the object is destroyed (destroy(), by default
// `delete this`) by the last let_go: at once when nothing else holds it, or
// when the outermost entry returns, on the thread that entry runs on, or
// when a window's own thread lets go. From the mark on, closed_by_host()
// tells the object's code not to call the host any more.
//
// Deferred work: what must not go while another thread may still use it (a
// view that a parameter change on the audio thread may be messaging) is
// first withdrawn (made unreachable for calls that start later, e.g. an
// atomic pointer set to null) and then handed to defer(). The work runs once
// no entry is in flight on any thread (every call that could have reached
// the withdrawn thing has returned): when the last entry in flight returns,
// on that entry's thread and inside its floating-point scope, or when the
// object is destroyed. The work must not need the object itself. defer() is
// called from inside an entry and allocates; it is for close paths, not for
// the audio thread.
#pragma once

#include <atomic>
#include <tuple>

#include "kd_flush_scope.h"

class KdHostObject {
public:
  KdHostObject() = default;
  KdHostObject(const KdHostObject&) = delete;
  KdHostObject& operator=(const KdHostObject&) = delete;

  // An entry begins (the guard's use; also for a thread of the plug-in's
  // own that calls into the object like a host would): holds the object.
  void enter() noexcept {
    hold();
    entries_.fetch_add(1);
  }
  // The entry ends. The last one in flight runs the deferred work, then
  // every entry lets go of its hold, which may destroy the object.
  void leave() noexcept;

  // Holds beside the entries (a window, a timer, a thread of its own).
  void hold() noexcept { users_.fetch_add(1, std::memory_order_relaxed); }
  void let_go() noexcept {
    if (users_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }

  // The host closes or deletes the object: marks it (closing() runs first,
  // once) and lets go of the host's own hold. Any thread; the second and
  // later calls do nothing.
  void host_closes() noexcept {
    if (closed_.exchange(true)) return;
    closing();
    let_go();
  }
  bool closed_by_host() const noexcept { return closed_.load(std::memory_order_acquire); }

  // Runs work(arg) once no entry is in flight (see the header comment).
  // Called inside an entry; without one (nothing in flight) it runs at once.
  void defer(void (*work)(void*), void* arg);

  // How many entries are in flight now, on every thread together.
  int entries_in_flight() const noexcept { return entries_.load(); }

protected:
  virtual ~KdHostObject() { run(pending_.exchange(nullptr)); }
  // Called once by host_closes() before the host's hold goes, on the
  // closing thread: an owner closes what keeps itself alive here (a window
  // that holds the object).
  virtual void closing() noexcept {}
  // The last holder has let go.
  virtual void destroy() noexcept { delete this; }

private:
  struct Deferred {
    void (*work)(void*);
    void* arg;
    Deferred* next;
  };
  static void run(Deferred* list) noexcept;
  void push(Deferred* list) noexcept;

  std::atomic<int> users_{1};  // the host's hold, the entries' and the others'
  std::atomic<int> entries_{0};
  std::atomic<bool> closed_{false};
  std::atomic<Deferred*> pending_{nullptr};
};

inline void KdHostObject::run(Deferred* list) noexcept {
  // Oldest first: the list is a stack.
  Deferred* ordered = nullptr;
  while (list != nullptr) {
    Deferred* next = list->next;
    list->next = ordered;
    ordered = list;
    list = next;
  }
  while (ordered != nullptr) {
    Deferred* next = ordered->next;
    ordered->work(ordered->arg);
    delete ordered;
    ordered = next;
  }
}

inline void KdHostObject::push(Deferred* list) noexcept {
  while (list != nullptr) {
    Deferred* next = list->next;
    list->next = pending_.load();
    while (!pending_.compare_exchange_weak(list->next, list)) {
    }
    list = next;
  }
}

inline void KdHostObject::defer(void (*work)(void*), void* arg) {
  if (entries_.load() == 0) {
    work(arg);
    return;
  }
  push(new Deferred{work, arg, nullptr});
}

// The work is taken while this entry still counts, and run only when the
// count then goes from 1 to 0 with nobody having entered in between: every
// call that could have reached what the work frees started before it was
// withdrawn and has returned. When another entry is in flight the work goes
// back to the list, before this one stops counting, for that one to run.
// Work that another entry handed over while this one was taking the list
// is taken by this one too: it counts once more and looks again.
inline void KdHostObject::leave() noexcept {
  for (;;) {
    int n = entries_.load();
    if (n > 1) {
      if (entries_.compare_exchange_weak(n, n - 1)) break;
      continue;
    }
    Deferred* work = pending_.exchange(nullptr);
    int last = 1;
    if (!entries_.compare_exchange_strong(last, 0)) {
      push(work);
      continue;
    }
    run(work);
    if (pending_.load() == nullptr) break;
    entries_.fetch_add(1);
  }
  let_go();
}

// One call from a host: the objects held and the core's floating-point
// environment, both for as long as the entry lives. Held objects leave in
// the reverse order of their entering, inside the environment, so what a
// last let_go destroys is destroyed there too; the host's environment comes
// back last.
template <class... Held>
class KdHostEntry {
public:
  explicit KdHostEntry(Held*... held) noexcept : held_{held...} {
    std::apply([](auto*... h) { (enter_one(h), ...); }, held_);
  }
  ~KdHostEntry() {
    std::apply([](auto*... h) { leave_all(h...); }, held_);
  }
  KdHostEntry(const KdHostEntry&) = delete;
  KdHostEntry& operator=(const KdHostEntry&) = delete;

private:
  template <class T>
  static void enter_one(T* h) noexcept {
    if (h != nullptr) h->enter();
  }
  static void leave_all() noexcept {}
  template <class T, class... Rest>
  static void leave_all(T* h, Rest*... rest) noexcept {
    leave_all(rest...);
    if (h != nullptr) h->leave();
  }

  const KdFpScope env_;  // first in, last out
  std::tuple<Held*...> held_;
};

// body() as one host entry holding `held`; the body runs behind a call the
// compiler keeps (kd_out_of_line), so none of its arithmetic moves outside
// the environment.
template <class Held, class Body>
inline auto kd_host_entry(Held* held, Body&& body) {
  const KdHostEntry<Held> entry(held);
  return kd_out_of_line(body);
}

// body() as a host call that enters no object yet: a module's own exports
// (its start and end, the creation of its effect or factory, its
// registration), which run in the core's floating-point environment like
// every other entry, so no export is a door the rule leaves open.
template <class Body>
inline auto kd_module_entry(Body&& body) {
  const KdHostEntry<> entry;
  return kd_out_of_line(body);
}
