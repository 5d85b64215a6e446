// The Linux build's editor: the JACK application's X11 panel inside the
// host's window. Values from the host wait here in atomics until the panel's
// timer takes them, so neither the audio thread nor the host's other threads
// ever reach the panel; the panel's edits go to the host as automation.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "CPlug.h"
#include "plug_editor.h"
#include "plug_x11_panel.h"

namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
constexpr int kEditorValues = 12;

class CPlugEditorX11 final : public CPlugEditor, private CX11PanelHost {
public:
  explicit CPlugEditorX11(CPlug* effect) : CPlugEditor(effect), plug(effect) {
    for (std::atomic<float>& v : values) v.store(0.0f, kRelaxed);
  }
  // The effect goes only once no panel holds it: none is open here.
  ~CPlugEditorX11() override { close(); }

  bool getRect(ERect** out) override;
  bool open(void* ptr) override;
  void close() override;
  bool isOpen() override { return panel != nullptr; }

  void setParameter(int index, float value) override;
  // The panel shows no program names and no greyed state.
  void setProgram(int) override {}
  void setHostEffEnable(float) override {}
  // The title is read from the effect when the panel opens.
  void set_plugin_name(const char*) override {}

private:
  void panel_parameter(const CX11Panel* from, int editor_index, float value) override;
  void panel_gesture(int editor_index, bool begin) override;
  bool panel_editing() const override { return editing != 0; }
  void panel_end_edits() override;
  unsigned panel_take_values(float out[kEditorValues]) override;
  void hold_host() override { plug->hold(); }
  void let_go_of_host() override { plug->let_go(); }
  bool host_gone() const override { return plug->closed_by_host(); }
  float zoom() const;

  CPlug* plug;
  CX11Panel* panel = nullptr;
  ERect rect{};
  int open_width = 0, open_height = 0;
  // Host values in the panel's numbering, waiting for its timer.
  std::atomic<float> values[kEditorValues];
  std::atomic<unsigned> pending{0};
  // Panel thread only: the meter readings it last showed, and the
  // parameters (effect numbering) with an edit open at the host.
  float shown_meter[2] = {};
  unsigned editing = 0;
};

// The user-interface size 0 ... 1 is the panel's magnification 1 ... 2.
float CPlugEditorX11::zoom() const {
  const float u = plug->get_ui_size();
  return 1.0f + (u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f);  // NaN -> 1
}

bool CPlugEditorX11::getRect(ERect** out) {
  if (out == nullptr) return false;
  int w = open_width, h = open_height;
  if (panel == nullptr) kd19_x11_panel_size(zoom(), kd19_x11_panel_screen_scale(), &w, &h);
  rect = ERect{0, 0, static_cast<std::int16_t>(h), static_cast<std::int16_t>(w)};
  *out = &rect;
  return true;
}

bool CPlugEditorX11::open(void* ptr) {
  if (panel != nullptr) return true;
  // The panel starts from everything the effect holds now.
  for (int i = 0; i <= 9; ++i) setParameter(i, plug->getParameter(i));
  shown_meter[0] = shown_meter[1] = NAN;
  panel = kd19_x11_panel_open(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(ptr)), zoom(),
                              plug->get_plugin_title(), this, &open_width, &open_height);
  systemWindow = panel != nullptr ? ptr : nullptr;
  return panel != nullptr;
}

// Any thread: the panel goes on the panel thread, which then lets go of the
// effect (plug_x11_panel.h).
void CPlugEditorX11::close() {
  if (panel == nullptr) return;
  CX11Panel* closing = panel;
  panel = nullptr;
  systemWindow = nullptr;
  kd19_x11_panel_close(closing);
}

// Any thread, the audio thread included: store and flag only.
void CPlugEditorX11::setParameter(int index, float value) {
  const int e = kd19_editor_index_from_vst2(index);
  if (e < 0)  // 10, the size, takes effect at the next opening
    return;
  values[e].store(value, kRelaxed);
  pending.fetch_or(1u << e, std::memory_order_release);
}

unsigned CPlugEditorX11::panel_take_values(float out[kEditorValues]) {
  unsigned changed = pending.exchange(0, std::memory_order_acquire);
  for (int i = 0; i < kEditorValues; ++i)
    if (changed & (1u << i)) out[i] = values[i].load(kRelaxed);
  // The meters are read where processReplacing left them.
  for (int ch = 0; ch < 2; ++ch) {
    const float m = plug->get_vu_meter(ch);
    if (m == shown_meter[ch]) continue;
    shown_meter[ch] = m;
    out[9 + ch] = m;
    changed |= 1u << (9 + ch);
  }
  return changed;
}

void CPlugEditorX11::panel_parameter(const CX11Panel* from, int editor_index, float value) {
  const int index = kd19_vst2_index_from_editor(editor_index);
  if (index < 0 || index > 9) return;
  const float v = kd19_vst2_fraction_from_editor(editor_index, value);
  // A change outside a drag (wheel, switch, double click) is an edit of its own.
  const unsigned bit = 1u << index;
  const bool held = (editing & bit) != 0;
  // The host may close this editor, on any thread, inside or beside any of
  // these calls: the edit ends there, unmade (panel_end_edits).
  if (!held) {
    editing |= bit;
    plug->beginEdit(index);
  }
  if (!kd19_x11_panel_reaches_host(from)) return;
  plug->setParameterAutomated(index, v);
  if (!kd19_x11_panel_reaches_host(from) || held) return;
  editing &= ~bit;
  plug->endEdit(index);
}

void CPlugEditorX11::panel_end_edits() {
  for (int index = 0; editing != 0; ++index)
    if (editing & (1u << index)) {
      editing &= ~(1u << index);
      plug->endEdit(index);
    }
}

void CPlugEditorX11::panel_gesture(int editor_index, bool begin) {
  const int index = kd19_vst2_index_from_editor(editor_index);
  if (index < 0 || index > 9) return;
  const unsigned bit = 1u << index;
  if (begin && (editing & bit) == 0) {
    editing |= bit;
    plug->beginEdit(index);
  } else if (!begin && (editing & bit) != 0) {
    editing &= ~bit;
    plug->endEdit(index);
  }
}

}  // namespace

CPlugEditor* kd19_vst2_create_editor(CPlug* effect) { return new CPlugEditorX11(effect); }
