// The editor's two threads under ThreadSanitizer: a stand-in for the JACK
// process thread calls setParameter about once a millisecond (both meters
// every time, the other parameters in turn) while the user-interface thread
// runs the 50 ms timer and the input handlers, with the window closed and
// with the window open on a private Xvfb and the engine's loop running.
// A race report fails the program (halt_on_error); the checks at the end
// make sure no value from the other thread was lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "editor_fixture.h"
#include "panel_layout.h"
#include "x11_fixture.h"

namespace {

using namespace std::chrono_literals;

void do_nothing_host(void*, int, int, int, float*) {}

// The fake process thread: about 1 kHz, as a JACK buffer of 48 frames would
// deliver them. Returns the last meter values it sent.
class FakeAudioThread {
public:
  explicit FakeAudioThread(CEditorGUI* editor)
      : thread_([this, editor] {
          for (int i = 0; run_.load(); ++i) {
            const float l = static_cast<float>(i % 100) / 86.0f;  // 0 ... 1.15
            const float r = 1.15f - l;
            editor->setParameter(9, l);
            editor->setParameter(10, r);
            last_l_.store(l);
            last_r_.store(r);
            // The host's own changes also arrive on this thread in some hosts.
            const int other = i % 12;
            if (other != 9 && other != 10) editor->setParameter(other, static_cast<float>(i % 7) / 6.0f);
            calls_.fetch_add(1);
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  ~FakeAudioThread() { stop(); }
  void stop() {
    run_.store(false);
    if (thread_.joinable()) thread_.join();
  }
  float last_l() const { return last_l_.load(); }
  float last_r() const { return last_r_.load(); }
  long calls() const { return calls_.load(); }

private:
  std::atomic<bool> run_{true};
  std::atomic<float> last_l_{0.0f}, last_r_{0.0f};
  std::atomic<long> calls_{0};
  std::thread thread_;
};

// What a user does on the panel, one step per call, at panel coordinates
// mapped into the window the way the editor maps them back.
class PanelUser {
public:
  explicit PanelUser(CEditorGUI* e) : editor_(e) {}
  void step() {
    const int k = step_++;
    const kd19_control_layout& threshold = kd19_rotary_layouts[4];
    const kd19_control_layout& gain = kd19_rotary_layouts[2];
    switch (k % 8) {
      case 0:
        press(threshold, 1);
        break;
      case 1:
        motion(threshold, -(k % 40));
        break;
      case 2:
        motion(threshold, k % 25);
        break;
      case 3:
        release(threshold, 1);
        break;
      case 4:
        press(gain, k % 16 < 8 ? 4 : 5);
        release(gain, k % 16 < 8 ? 4 : 5);
        break;
      case 5:
        editor_->double_click_handler(wx(gain.pos_x), wy(gain.pos_y + kd19_panel_offset_y), 1);
        break;
      case 6:
        if (k % 48 == 6) editor_->setProgram((k / 48) % 5);
        break;
      case 7:
        if (k % 64 == 7) editor_->button_press_handler(wx(44), wy(100 + kd19_panel_offset_y), 1);
        break;
    }
  }

private:
  int wx(int px) const {
    return static_cast<int>(px * editor_->get_draw_scale() + 0.5f) + editor_->get_draw_offset_x();
  }
  int wy(int py) const {
    return static_cast<int>(py * editor_->get_draw_scale() + 0.5f) + editor_->get_draw_offset_y();
  }
  void press(const kd19_control_layout& l, int button) {
    editor_->button_press_handler(wx(l.pos_x), wy(l.pos_y + kd19_panel_offset_y), button);
  }
  void release(const kd19_control_layout& l, int button) {
    editor_->button_release_handler(wx(l.pos_x), wy(l.pos_y + kd19_panel_offset_y), button);
  }
  void motion(const kd19_control_layout& l, int dy) {
    editor_->motion_notify_handler(wx(l.pos_x), wy(l.pos_y + kd19_panel_offset_y) + dy);
  }
  CEditorGUI* editor_;
  int step_ = 0;
};

TEST_F(HeadlessEditor, MetersFromAnAudioThreadWhileTheTimerAndHandlersRun) {
  FakeAudioThread audio(editor);
  PanelUser user(editor);
  const auto end = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 5; ++i) user.step();
    ASSERT_TRUE(editor->gui_update_handler());
    std::this_thread::sleep_for(2ms);
  }
  audio.stop();
  EXPECT_GT(audio.calls(), 300);
  ASSERT_TRUE(editor->gui_update_handler());
  EXPECT_FLOAT_EQ(editor->get_control_value(9), audio.last_l() * 65.0f + 1.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(10), audio.last_r() * 65.0f + 1.0f);
  EXPECT_FALSE(editor->get_editor_dirty());
}

// The user-interface side driven from inside the engine's loop, as in the
// program: the timer is the editor's own 50 ms window timer, the panel user
// a 3 ms scheduled callback of the same loop.
PanelUser* g_user = nullptr;
bool user_step() {
  if (g_user != nullptr) g_user->step();
  return true;
}

TEST(EditorThreads, MetersFromAnAudioThreadWhileTheOpenPanelRunsInTheLoop) {
  ASSERT_TRUE(use_x11_server(24));
  TempHome home;
  AFX_engine engine;
  AFX_font_engine font(&engine);
  CEditorGUI::set_engines(&engine, &font);
  {
    CEditorGUI editor(5, do_nothing_host, nullptr, 1.0f, "tsan");
    editor.start_editor_main();
    ASSERT_TRUE(editor.is_open());
    PanelUser user(&editor);
    g_user = &user;
    engine.register_sched_event_callback(user_step);
    engine.set_sched_callback_interval(3);

    FakeAudioThread audio(&editor);
    std::thread loop([&engine] { engine.run_engine(); });
    std::this_thread::sleep_for(1500ms);
    engine.stop_engine();
    loop.join();
    audio.stop();
    g_user = nullptr;
    EXPECT_GT(audio.calls(), 300);

    // The loop has ended: this thread is now the only one left.
    ASSERT_TRUE(editor.gui_update_handler());
    EXPECT_FLOAT_EQ(editor.get_control_value(9), audio.last_l() * 65.0f + 1.0f);
    EXPECT_FLOAT_EQ(editor.get_control_value(10), audio.last_r() * 65.0f + 1.0f);
  }
  CEditorGUI::set_engines(nullptr, nullptr);
}

}  // namespace
