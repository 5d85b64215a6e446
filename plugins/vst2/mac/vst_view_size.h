// The size of KD19-VST's panel view for a size setting (the effect's
// parameter 10, 0 ... 1): the panel magnified by s = max(1, setting + 1) with
// 20 points on either side, 364 points high at 1x. Single precision,
// truncated, so the editor's rectangle and the view's own resizes agree.
#pragma once

struct kd19_vst_view_size {
  float scale;  // s, never below 1
  int width, height;
};

inline kd19_vst_view_size kd19_vst_view_size_for(float ui_size) {
  float s = ui_size + 1.0f;
  if (!(s >= 1.0f)) s = 1.0f;
  return {s, static_cast<int>(662.0f * s + 20.0f + 20.0f + 0.5f), static_cast<int>(364.0f * s + 0.5f)};
}
