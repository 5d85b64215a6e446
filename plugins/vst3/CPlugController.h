// CPlugController: the edit-controller half of the VST3 plug-in. It declares
// the parameters with their display texts, owns the six factory programs,
// keeps the editor size, creates the plug view, forwards every parameter
// change to the attached views, takes the processor's component state, maps
// one MIDI controller and answers the host's gain-reduction query.
#pragma once

#include <mutex>
#include <vector>

#include "CPlugEditorView.h"
#include "plug_ids.h"
#include "plug_program.h"
#include "vst3_helpers.h"

class CPlugController : public vst3::EditControllerEx1, public vst3::IMidiMapping, public vst3::IGainReductionInfo {
public:
  static constexpr vst3::Uid cid = kd19vst3::kControllerCid;
  static vst3::FUnknown* createInstance(void* context);

  CPlugController();

  vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 PLUGIN_API addRef() override { return EditControllerEx1::addRef(); }
  vst3::uint32 PLUGIN_API release() override { return EditControllerEx1::release(); }

  vst3::tresult receiveText(const char* text) override;
  vst3::tresult PLUGIN_API initialize(vst3::FUnknown* context) override;
  vst3::tresult PLUGIN_API terminate() override;
  vst3::tresult PLUGIN_API setComponentState(vst3::IBStream* state) override;
  vst3::tresult PLUGIN_API setState(vst3::IBStream* state) override;
  vst3::tresult PLUGIN_API getState(vst3::IBStream* state) override;
  vst3::tresult PLUGIN_API getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                                 vst3::String128 string) override;
  vst3::tresult PLUGIN_API getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                                 vst3::ParamValue& valueNormalized) override;
  vst3::ParamValue PLUGIN_API getParamNormalized(vst3::ParamID id) override;
  vst3::tresult PLUGIN_API setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::IPlugView* PLUGIN_API createView(vst3::FIDString name) override;
  void editorDestroyed(vst3::EditorView* view) override;
  void editorAttached(vst3::EditorView* view) override;
  void editorRemoved(vst3::EditorView* view) override;
  vst3::int32 PLUGIN_API getProgramListCount() override;
  vst3::tresult PLUGIN_API getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info) override;
  vst3::tresult PLUGIN_API getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                          vst3::String128 name) override;
  vst3::tresult PLUGIN_API getMidiControllerAssignment(vst3::int32 busIndex, vst3::int16 channel,
                                                       vst3::CtrlNumber midiControllerNumber,
                                                       vst3::ParamID& id) override;
  double PLUGIN_API getGainReductionValueInDb() override;

  // For the panel's program buttons: name of program clamp(index, 0, 5).
  void getFactoryPresetName(int index, char* buffer64) const;
  // The panel's program buttons: selects program clamp(index, 0, 5) and
  // reports it to the host as the user's edits.
  void select_program_from_panel(int index);
  void initFactoryPresets();

  int editor_width() const { return editor_width_px; }
  int editor_height() const { return editor_height_px; }
  size_t attached_view_count() const {
    std::lock_guard<std::mutex> lock(views_lock);
    return views.size();
  }

private:
  void show_program(int index, bool report);
  void report_edit(vst3::ParamID tag, vst3::ParamValue value);
  void ask_host_to_read_values();
  void forward_to_views(vst3::ParamID tag, float value);
  void forget_view(vst3::EditorView* view);
  template <typename Call>
  void for_each_view(Call call);

  // Attached views, not owned. A host may remove or release a view on a
  // worker while its UI thread is inside a walk of this list: the lock
  // guards the list alone and is never held across a call into a view
  // (which may reach the host, which may wait for that worker); a walk
  // takes a reference on each view instead, so none is deleted under it.
  mutable std::mutex views_lock;
  std::vector<CPlugEditorView*> views;
  std::vector<CPlugProgram> programs;
  int editor_height_px = 364;
  int editor_width_px = 702;
  float last_gain_reduction = 0.0f;
  bool reporting_program = false;  // a program's edits are being reported to the host
  // Values a component state or a program changed that the host has not
  // read or been told as edits since (one bit per tag 0 ... 11, bit 12 the
  // host bypass).
  unsigned unread_values = 0;
  bool processor_active = false;       // as the processor last announced
  bool program_just_reported = false;  // no host call since a program's edits
};
