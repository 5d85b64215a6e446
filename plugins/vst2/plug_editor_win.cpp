// KD19 for Windows: the module start and the editor of the effect. The
// module's engine pair is made when the DLL is loaded and shared by the
// editors of every effect the host makes from it.
#include "CEditorGUI.h"
#include "CPlug.h"
#include "afx_module_win32.h"
#include "afx_win32.h"

namespace {

// Names this plug-in's window classes apart from other plug-ins' in one host.
constexpr const char* kd19_gui_engine_id = "719F7B6E4DC8";

// The effect stores its meters at the end of every buffer; the editor reads
// them on its timer.
class CEditorGUIVst2 : public CEditorGUI {
public:
  explicit CEditorGUIVst2(CPlug* effect) : CEditorGUI(effect), plug(effect) {}

protected:
  void poll_meters() override {
    setParameter(11, plug->get_vu_meter(0));
    setParameter(12, plug->get_vu_meter(1));
  }

private:
  CPlug* plug;
};

}  // namespace

CPlugEditor* kd19_vst2_create_editor(CPlug* effect) { return new CEditorGUIVst2(effect); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return afx_module_main(instance, reason, reserved, kd19_gui_engine_id);
}
