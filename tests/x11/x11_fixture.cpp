/*
 * Shares private Xvfb servers among tests, one per depth and dpi pair, started on first request
 * under a mutex and cleared by a test environment when the program ends. wait_until polls a
 * condition every 2 ms, and x11_sync flushes the engine's connection while holding the engine's
 * display lock. LoopBarrier sends numbered client messages from another connection to a hidden 1 x
 * 1 engine window and waits until the registered callback stores that number, two in a row for one
 * pass. record_all_callbacks registers one recording lambda per callback kind, each finding its
 * Recorder through the window's user data.
 */
#include "x11_fixture.h"

#include <atomic>
#include <cstdlib>

namespace {

struct Servers {
  std::mutex m;
  std::map<std::pair<int, int>, std::unique_ptr<XvfbServer>> by_depth;
};

Servers& servers() {
  // Allocated on the heap and never deleted, so no static destructor runs on it at exit.
  static Servers* s = new Servers;  // never destroyed before the environment stops them
  return *s;
}

class StopServers : public testing::Environment {
public:
  void TearDown() override {
    std::lock_guard<std::mutex> l(servers().m);
    servers().by_depth.clear();
  }
};

// Runs during static initialisation, so the environment is in place before any test asks for a
// server.
const bool registered = [] {
  testing::AddGlobalTestEnvironment(new StopServers);
  return true;
}();

Recorder* rec(void* user) { return static_cast<Recorder*>(user); }

// The last sentinel the loop served, and the last one sent (one process,
// one test at a time).
std::atomic<unsigned long> g_sentinel_served{0};
// Far above any atom, which a window manager's close message would carry.
unsigned long g_sentinel_sent = 0x4B440000;
void note_sentinel(unsigned long data, void*) { g_sentinel_served.store(data, std::memory_order_release); }

}  // namespace

XvfbServer* x11_server(int depth, int dpi) {
  (void)registered;
  std::lock_guard<std::mutex> l(servers().m);
  // The first lookup inserts an empty slot; a server that fails to start is stopped but kept, so
  // later calls for the same pair return nullptr at once without retrying.
  auto& slot = servers().by_depth[{depth, dpi}];
  if (!slot) {
    slot = std::make_unique<XvfbServer>();
    if (!slot->start(depth, 1280, 1024, dpi)) slot->stop();
  }
  return slot->running() ? slot.get() : nullptr;
}

bool use_x11_server(int depth, int dpi) {
  XvfbServer* s = x11_server(depth, dpi);
  if (!s) return false;
  s->export_display();
  return true;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    // Checked once more after the deadline, so a condition met during the last sleep still counts
    // and a timeout of 0 still makes one check.
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

void x11_sync(AFX_engine* e) {
  // The lock keeps XSync from running on the connection while the loop thread is using it.
  e->afx_lock_display();
  if (e->get_xdisplay()) XSync(e->get_xdisplay(), False);
  e->afx_unlock_display();
}

LoopBarrier::LoopBarrier(AFX_engine* e, Display* from) : engine_(e), from_(from) { make_window(); }

// A loop that ends destroys every window of its engine: the next pass makes
// the window anew.
void LoopBarrier::make_window() {
  // Created without user data; note_sentinel ignores its second argument.
  window_ = engine_->create_new_simple_afx_window(0, 0, 1, 1, 1.0f, nullptr);
  EXPECT_GE(window_, 0) << "no slot for the loop barrier's window";
  if (window_ >= 0) engine_->register_client_message_callback(window_, note_sentinel);
  x11_sync(engine_);
}

bool LoopBarrier::served(int timeout_ms) {
  // A system window of 0 means the engine no longer has the barrier's window.
  if (window_ < 0 || !engine_->get_SYS_window_idx_for_afx_window(window_)) make_window();
  const Window target = window_ < 0 ? 0 : engine_->get_SYS_window_idx_for_afx_window(window_);
  if (!target) return false;
  // Numbers start above 0x4B440000 and increase once per message, so a value stored for an earlier
  // message can never match this one.
  const unsigned long n = ++g_sentinel_sent;
  // Not trapped: the trap would also swallow the engine's errors that some
  // tests look for. The window lives as long as the loop.
  if (!send_client_message(from_, target, "KD19_TEST_SENTINEL", static_cast<long>(n), 0, false)) return false;
  // The acquire load pairs with the release store in note_sentinel on the loop thread.
  return wait_until([n] { return g_sentinel_served.load(std::memory_order_acquire) == n; }, timeout_ms);
}

// The second message is sent only once the first was served.
bool LoopBarrier::pass(int timeout_ms) { return served(timeout_ms) && served(timeout_ms); }

bool LoopBarrier::pass_and_sync(int timeout_ms) {
  if (!pass(timeout_ms)) return false;
  x11_sync(engine_);
  return true;
}

void record_all_callbacks(AFX_engine* e, int w) {
  e->register_configure_callback(w, [](int h, int wd, int win, void* u) {
    rec(u)->add({"configure", h, wd, 0, 0, win});
  });
  e->register_expose_callback(w, [](int x, int y, int wd, int h, int win, void* u) {
    rec(u)->add({"expose", x, y, wd, h, win});
  });
  e->register_button_press_callback(w, [](int x, int y, int b, int win, void* u) {
    rec(u)->add({"press", x, y, b, 0, win});
  });
  e->register_button_release_callback(w, [](int x, int y, int b, int win, void* u) {
    rec(u)->add({"release", x, y, b, 0, win});
  });
  e->register_motion_notify_callback(w, [](int x, int y, int win, void* u) {
    rec(u)->add({"motion", x, y, 0, 0, win});
  });
  e->register_double_click_callback(w, [](int x, int y, int b, int win, void* u) {
    rec(u)->add({"double", x, y, b, 0, win});
  });
  e->register_window_destroy_callback(w, [](int x, int y, int win, void* u) {
    rec(u)->add({"destroy", x, y, 0, 0, win});
  });
  e->register_client_message_callback(w, [](unsigned long data, void* u) {
    // The client-message callback receives no window index, so the record uses -1 and keeps the
    // data in a.
    rec(u)->add({"client", static_cast<int>(data), 0, 0, 0, -1});
  });
  e->register_keypress_callback(w, [](char* text, unsigned ks, unsigned state, int win, void* u) {
    CallRecord r{"key", static_cast<int>(state), 0, 0, 0, win};
    // null_text tells a missing text apart from an empty one, which the copy into std::string
    // alone would not.
    r.null_text = text == nullptr;
    if (text) r.text = text;
    r.keysym = ks;
    rec(u)->add(r);
  });
  e->register_keyrelease_callback(w, [](char* text, unsigned ks, unsigned state, int win, void* u) {
    CallRecord r{"keyup", static_cast<int>(state), 0, 0, 0, win};
    r.null_text = text == nullptr;
    r.keysym = ks;
    rec(u)->add(r);
  });
  // data may be null; only a non-null buffer is copied into the record.
  e->register_selection_callback(w, [](unsigned char* data, int win, void* u) {
    CallRecord r{"selection", 0, 0, 0, 0, win};
    if (data) r.text = reinterpret_cast<char*>(data);
    rec(u)->add(r);
    std::free(data);  // what free_clipboard_data does
  });
}
