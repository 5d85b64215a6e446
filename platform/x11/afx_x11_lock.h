#pragma once
// Scoped hold of one of the engine's pthread mutexes.
#include <pthread.h>

class AfxLock {
public:
  explicit AfxLock(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
  ~AfxLock() {
    if (m_) pthread_mutex_unlock(m_);
  }
  void unlock() {
    if (m_) pthread_mutex_unlock(m_);
    m_ = nullptr;
  }
  AfxLock(const AfxLock&) = delete;
  AfxLock& operator=(const AfxLock&) = delete;

private:
  pthread_mutex_t* m_;
};
