#pragma once
// Shared pieces of the tests that run against a private Xvfb: one server per
// depth, started on first use and stopped when the program ends; an engine
// whose loop runs on its own thread; a recorder of callback calls.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AFX_engine.h"
#include "xvfb_server.h"

// Servers live until the end of the program.
XvfbServer* x11_server(int depth, int dpi = 96);

// Puts DISPLAY on the server of that depth; false (and the test should skip
// or fail) when it could not be started.
bool use_x11_server(int depth, int dpi = 96);

// Waits until `done` holds or the timeout passes; true when it held.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 3000);

// The engine's loop on a thread of its own.
class LoopThread {
public:
  explicit LoopThread(AFX_engine* e) : engine_(e), thread_([e] { e->run_engine(); }) {}
  ~LoopThread() { stop(); }
  void stop() {
    if (!thread_.joinable()) return;
    engine_->stop_engine();
    thread_.join();
  }

private:
  AFX_engine* engine_;
  std::thread thread_;
};

// Flushes the engine's connection and waits until the server has handled it.
void x11_sync(AFX_engine* e);

// Shows that the engine's loop has served everything the server had queued
// for it, so that a test may check what did (or did not) happen. A hidden
// window of the engine's takes client messages sent from another connection:
// the server queues each behind every event it queued for the engine before
// (XTest input once its connection is synced, other clients' requests once
// theirs are), and the loop dispatches in order. A second message, sent once
// the first has been served, is dispatched in a later round, after the
// redraws the first round asked for. A fixed sleep proves neither on a busy
// machine. The window takes a slot: make it after the checks of slot numbers.
class LoopBarrier {
public:
  LoopBarrier(AFX_engine* e, Display* from);
  // True once both messages were served (the loop must be running).
  bool pass(int timeout_ms = 30000);
  // The engine's connection flushed and handled too (what the redraws drew).
  bool pass_and_sync(int timeout_ms = 30000);

private:
  void make_window();
  bool served(int timeout_ms);
  AFX_engine* engine_;
  Display* from_;
  int window_ = -1;
};

// Everything the callbacks saw, in order.
struct CallRecord {
  CallRecord(std::string k, int a_ = 0, int b_ = 0, int c_ = 0, int d_ = 0, int w = -1)
      : kind(std::move(k)), a(a_), b(b_), c(c_), d(d_), window(w) {}
  std::string kind;
  int a = 0, b = 0, c = 0, d = 0;
  int window = -1;
  std::string text;
  bool null_text = false;
  unsigned keysym = 0;
  // When the callback ran, on the monotonic clock the engine reads.
  std::chrono::steady_clock::time_point when = std::chrono::steady_clock::now();
};

class Recorder {
public:
  void add(CallRecord r) {
    std::lock_guard<std::mutex> l(m_);
    calls_.push_back(std::move(r));
  }
  std::vector<CallRecord> calls() {
    std::lock_guard<std::mutex> l(m_);
    return calls_;
  }
  std::vector<CallRecord> of(const std::string& kind) {
    std::vector<CallRecord> out;
    for (const CallRecord& r : calls())
      if (r.kind == kind) out.push_back(r);
    return out;
  }
  size_t count(const std::string& kind) { return of(kind).size(); }
  void clear() {
    std::lock_guard<std::mutex> l(m_);
    calls_.clear();
  }

private:
  std::mutex m_;
  std::vector<CallRecord> calls_;
};

// Registers recording callbacks for every slot (user data = the recorder).
void record_all_callbacks(AFX_engine* e, int window);
