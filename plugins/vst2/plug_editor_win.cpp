// KD19 for Windows: the module start and the editor of the effect. The
// module's engine pair is made when the DLL is loaded and shared by the
// editors of every effect the host makes from it.
#include "CEditorGUI.h"
#include "CPlug.h"
#include "plug_editor.h"
#include "afx_module_win32.h"
#include "afx_win32.h"

namespace {

// Names this plug-in's window classes apart from other plug-ins' in one host.
constexpr const char* kd19_gui_engine_id = "719F7B6E4DC8";

// The Windows panel as the effect's editor: the effect is its host. The
// effect stores its meters at the end of every buffer; the editor reads them
// on its timer.
class CEditorGUIVst2 : public CPlugEditor, public CEditorGUI {
public:
  explicit CEditorGUIVst2(CPlug* effect) : CPlugEditor(effect), plug(effect) {}

  bool getRect(ERect** out) override {
    int width = 0, height = 0;
    get_rect(&width, &height);
    rect = ERect{0, 0, static_cast<short>(height), static_cast<short>(width)};
    if (out != nullptr) *out = &rect;
    // The effect answers the host itself.
    return false;
  }
  bool open(void* parent) override {
    systemWindow = parent;
    return CEditorGUI::open(parent);
  }
  void close() override { CEditorGUI::close(); }
  // The panel's window holds the effect: the effect goes once the window has.
  void effect_closing() override { CEditorGUI::close(); }
  bool isOpen() override { return CEditorGUI::isOpen(); }

  void setParameter(int index, float value) override { CEditorGUI::setParameter(index, value); }
  void setProgram(int program) override { CEditorGUI::setProgram(program); }
  void setHostEffEnable(float value) override { CEditorGUI::setHostEffEnable(value); }
  void set_plugin_name(const char* title) override { CEditorGUI::set_plugin_name(title); }

protected:
  void host_begin_edit(int index) override { plug->beginEdit(index); }
  void host_perform_edit(int index, float value) override { plug->setParameterAutomated(index, value); }
  void host_end_edit(int index) override { plug->endEdit(index); }
  void host_set_program(int program) override {
    plug->setProgram(program);
    plug->updateDisplay();
  }
  void host_program_name(char* name64) override { plug->getProgramName(name64); }
  float host_ui_size() override { return plug->getParameter(10); }
  void host_size_window(int width, int height) override { plug->sizeWindow(width, height); }
  // The panel's window and its callbacks hold the effect, and with it this
  // editor it owns (afx_holder).
  void hold_host() override { plug->hold(); }
  void let_go_of_host() override { plug->let_go(); }
  bool host_gone() const override { return plug->closed_by_host(); }
  void poll_meters() override {
    CEditorGUI::setParameter(11, plug->get_vu_meter(0));
    CEditorGUI::setParameter(12, plug->get_vu_meter(1));
  }

private:
  CPlug* plug;
  ERect rect{0, 0, 0, 0};
};

}  // namespace

CPlugEditor* kd19_vst2_create_editor(CPlug* effect) { return new CEditorGUIVst2(effect); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return afx_module_main(instance, reason, reserved, kd19_gui_engine_id);
}
