// What keeps an object the host calls into alive: the host's own reference
// and every call that runs in the object (each host call, each callback of
// its editor's window). The host's delete only gives up the host's
// reference; the object goes when the last hold is let go, on the thread
// that lets go of it, so a delete from inside a call, or from another thread
// while a call runs, never pulls the object from under that call.
#pragma once

#include <atomic>

class AAX_CHostHold {
public:
  AAX_CHostHold() = default;
  AAX_CHostHold(const AAX_CHostHold&) = delete;
  AAX_CHostHold& operator=(const AAX_CHostHold&) = delete;

  // How the object is destroyed once nothing holds it; without one (an
  // object not made for a host) nothing is destroyed here.
  void SetDestroy(void (*destroy)(void*), void* object) {
    mDestroy = destroy;
    mObject = object;
  }
  void Hold() { mHolds.fetch_add(1, std::memory_order_relaxed); }
  // May destroy the object: the last thing the caller does with it.
  void LetGo() {
    if (mHolds.fetch_sub(1, std::memory_order_acq_rel) == 1 && mDestroy != nullptr) mDestroy(mObject);
  }
  // The host's delete (only its first counts).
  void HostLetsGo() {
    if (!mHostLetGo.exchange(true, std::memory_order_acq_rel)) LetGo();
  }
  // The host deleted the object: it answers nothing more and calls the host
  // no more.
  bool HostLetGo() const { return mHostLetGo.load(std::memory_order_acquire); }

private:
  std::atomic<int> mHolds{1};  // the host's reference
  std::atomic<bool> mHostLetGo{false};
  void (*mDestroy)(void*) = nullptr;
  void* mObject = nullptr;
};
