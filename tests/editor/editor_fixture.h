// A headless editor: the X11 engine without a display, the font engine, and
// CEditorGUI with its controls made and set up from the layout table but no
// window. Its host callback records every (index, value) it is handed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "CEditorGUI.h"

struct HostRecord {
  std::vector<std::pair<int, float>> calls;
  static void callback(void* user, int index, int size, int reserved, float* value) {
    auto* self = static_cast<HostRecord*>(user);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(reserved, 0);
    self->calls.emplace_back(index, *value);
  }
};

// A private folder as HOME (the editor makes its settings folder there).
struct TempHome {
  std::string dir;
  std::string old_home;
  bool had_home = false;
  TempHome() {
    char pattern[] = "/tmp/kd19-editor-XXXXXX";
    const char* made = mkdtemp(pattern);
    dir = made ? made : "/tmp";
    if (const char* h = getenv("HOME")) {
      had_home = true;
      old_home = h;
    }
    setenv("HOME", dir.c_str(), 1);
  }
  ~TempHome() {
    if (had_home)
      setenv("HOME", old_home.c_str(), 1);
    else
      unsetenv("HOME");
    std::string cmd = "rm -rf '" + dir + "'";
    if (dir != "/tmp" && system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
  }
  std::string path(const char* name) const { return dir + "/" + name; }
};

class HeadlessEditor : public ::testing::Test {
protected:
  void SetUp() override {
    CEditorGUI::set_engines(&engine, &font);
    editor = new CEditorGUI(5, HostRecord::callback, &host, 1.0f, "test");
    ASSERT_EQ(editor->create_gui_objects(), 0);
    editor->init_editor();
    editor->draw_editor_window_contents();
  }
  void TearDown() override {
    delete editor;
    CEditorGUI::set_engines(nullptr, nullptr);
  }
  // A window point over the centre of a control of the layout (panel offset 18).
  static std::pair<int, int> centre(int pos_x, int pos_y, int offset_y = 18) { return {pos_x, pos_y + offset_y}; }
  void tick(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(editor->gui_update_handler());
  }

  TempHome home;
  AFX_engine engine;
  AFX_font_engine font{&engine};
  HostRecord host;
  CEditorGUI* editor = nullptr;
};
