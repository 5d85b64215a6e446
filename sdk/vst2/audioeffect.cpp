/*
 * Implements the VST 2 effect base. The constructor fills the AEffect record the host sees and
 * points each of its function pointers at one wrapper template; that wrapper gets the AudioEffect
 * back from the record's object field and runs the member inside kd_host_entry. Host dispatcher
 * calls go through host_dispatch to the virtual dispatcher; AudioEffectX handles the 2.x opcodes
 * there and passes everything else to AudioEffect's switch. Calls back to the host go through
 * call_host, which stops calling the host once the host has closed the effect. The module export
 * checks the host's version answer before it makes the effect through createEffectInstance.
 */
#include "audioeffect.h"

#include <cstring>

namespace {

// The one wrapper of the record's function pointers: the host's call holds
// the effect for its whole length and runs in the core's floating-point
// environment (kd_host_entry.h).
template <auto Method>
struct Vst2HostEntry;

// Matches any non-const member pointer and deduces its return and parameter types, so the static
// call has exactly the signature of the record field it fills.
template <class R, class... Args, R (AudioEffect::*Method)(Args...)>
struct Vst2HostEntry<Method> {
  static R KD19_VST_CALL call(AEffect* e, Args... args) {
    AudioEffect* effect = AudioEffect::from(e);
    // A null record, or a record whose object is null, gives a value-initialized result: zero for
    // integer and float entries and nothing for void ones.
    if (effect == nullptr) return R();
    // The lambda captures the arguments by reference and returns the member's result, which
    // becomes the entry's result.
    return kd_host_entry(effect, [&] { return (effect->*Method)(args...); });
  }
};

}  // namespace

// Closing is the host's last call: the record dies with the object, when
// the outermost entry (this one, unless the host closed from inside another
// of its calls) or the last other holder lets go.
VstIntPtr AudioEffect::host_dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // The subclass's dispatcher sees effClose first, so close() runs before host_closes reports the
  // closing.
  const VstIntPtr answer = dispatcher(opcode, index, value, ptr, opt);
  if (opcode != effClose) return answer;
  host_closes();
  // effClose answers 1 whatever the dispatcher returned.
  return 1;
}

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : sampleRate(44100.0f),
      editor(nullptr),
      audioMaster(audioMaster),
      numPrograms(numPrograms),
      numParams(numParams),
      curProgram(0),
      blockSize(1024),
      cEffect{} {
  cEffect.magic = kEffectMagic;
// Expands to one assignment per entry of KD19_VST2_HOST_ENTRIES, and each record field gets the
// Vst2HostEntry instance for its member.
#define KD19_VST2_FILL_ENTRY(field, method) cEffect.field = Vst2HostEntry<method>::call;
  KD19_VST2_HOST_ENTRIES(KD19_VST2_FILL_ENTRY)
#undef KD19_VST2_FILL_ENTRY
  cEffect.numPrograms = numPrograms;
  cEffect.numParams = numParams;
  // The record offers one input and two outputs until a subclass calls setNumInputs or
  // setNumOutputs.
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.ioRatio = 1.0f;
  // from() reads this pointer back for every host call, so the record has to stay inside this
  // object; copying is deleted in the header.
  cEffect.object = this;
  cEffect.uniqueID = kd19_fourcc('N', 'o', 'E', 'f');
  cEffect.version = 1;
}

AudioEffect::~AudioEffect() {
  // The effect owns the editor passed to setEditor and deletes it with itself.
  delete editor;
  editor = nullptr;
}

VstIntPtr AudioEffect::call_host(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // Once the host has closed the effect, every callback answers 0 without reaching audioMaster.
  if (closed_by_host()) return 0;
  // A null host callback also gives 0.
  return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      return 0;
    case effSetProgram:
      // Program numbers outside 0 to numPrograms-1 are ignored; with 4 programs, value 4 does
      // nothing.
      if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      // String opcodes with a null ptr do nothing and answer 0.
      if (ptr != nullptr) setProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetProgramName:
      if (ptr != nullptr) getProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetParamLabel:
      if (ptr != nullptr) getParameterLabel(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamDisplay:
      if (ptr != nullptr) getParameterDisplay(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamName:
      if (ptr != nullptr) getParameterName(index, static_cast<char*>(ptr));
      return 0;
    case effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize(static_cast<VstInt32>(value));
      return 0;
    case effMainsChanged:
      // A nonzero value switches the effect on through resume(); zero switches it off through
      // suspend().
      if (value != 0)
        resume();
      else
        suspend();
      return 0;
    case effEditGetRect:
      // Without an editor the host gets 0, which it reads as no rectangle.
      return editor != nullptr && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
      return editor != nullptr && editor->open(ptr) ? 1 : 0;
    case effEditClose:
      if (editor != nullptr) editor->close();
      return 0;
    case effEditIdle:
      if (editor != nullptr) editor->idle();
      return 0;
    case effGetChunk:
      // A nonzero index becomes the chunk call's bool flag, and the chunk call's return value
      // becomes the answer.
      return ptr != nullptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
      return ptr != nullptr ? setChunk(ptr, static_cast<VstInt32>(value), index != 0) : 0;
    default:
      return 0;
  }
}

// The value is applied first, then the host is sent audioMasterAutomate with the index and, in
// opt, the value.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
  setParameter(index, value);
  call_host(audioMasterAutomate, index, 0, nullptr, value);
}

// The default getters write an empty string, so the host's buffer must hold at least one
// character.
void AudioEffect::getProgramName(char* name) { name[0] = '\0'; }
void AudioEffect::getParameterLabel(VstInt32, char* label) { label[0] = '\0'; }
void AudioEffect::getParameterDisplay(VstInt32, char* text) { text[0] = '\0'; }
void AudioEffect::getParameterName(VstInt32, char* text) { text[0] = '\0'; }

void AudioEffect::canProcessReplacing(bool state) {
  // Sets or clears only this bit and keeps every other flag.
  cEffect.flags = state ? (cEffect.flags | effFlagsCanReplacing) : (cEffect.flags & ~effFlagsCanReplacing);
}

void AudioEffect::canDoubleReplacing(bool state) {
  cEffect.flags = state ? (cEffect.flags | effFlagsCanDoubleReplacing) : (cEffect.flags & ~effFlagsCanDoubleReplacing);
}

void AudioEffect::programsAreChunks(bool state) {
  cEffect.flags = state ? (cEffect.flags | effFlagsProgramChunks) : (cEffect.flags & ~effFlagsProgramChunks);
}

VstInt32 AudioEffect::getMasterVersion() {
  // A host that answers 0 is reported as version 1.
  VstInt32 version = static_cast<VstInt32>(call_host(audioMasterVersion));
  return version != 0 ? version : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId() { return static_cast<VstInt32>(call_host(audioMasterCurrentId)); }

void AudioEffect::masterIdle() { call_host(audioMasterIdle); }

// The flag follows the editor, so a host never offers a window nobody draws.
void AudioEffect::setEditor(AEffEditor* newEditor) {
  editor = newEditor;
  cEffect.flags = editor != nullptr ? (cEffect.flags | effFlagsHasEditor) : (cEffect.flags & ~effFlagsHasEditor);
}

bool AudioEffect::beginEdit(VstInt32 index) { return call_host(audioMasterBeginEdit, index) != 0; }
bool AudioEffect::endEdit(VstInt32 index) { return call_host(audioMasterEndEdit, index) != 0; }

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

// Opcodes handled here never reach the base switch; everything else falls through to
// AudioEffect::dispatcher.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effProcessEvents:
      return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
      return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
      return string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProgramNameIndexed:
      // value carries the category and index carries the program number; a null ptr answers 0
      // without calling the override.
      return ptr != nullptr && getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1
                                                                                                                   : 0;
    case effGetPlugCategory:
      return getPlugCategory();
    case effSetBypass:
      return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
      return ptr != nullptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
      return ptr != nullptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
      return ptr != nullptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
      return getVendorVersion();
    case effVendorSpecific:
      return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
      return ptr != nullptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize:
      return getGetTailSize();
    case effGetVstVersion:
      return getVstVersion();
    case effStartProcess:
      return startProcess();
    case effStopProcess:
      return stopProcess();
    case effSetProcessPrecision:
      return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    default:
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

VstInt32 AudioEffectX::getPlugCategory() {
  // The category follows the synth flag: with effFlagsIsSynth set the host sees kPlugCategSynth,
  // otherwise kPlugCategUnknown.
  return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
  return call_host(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::updateDisplay() { return call_host(audioMasterUpdateDisplay) != 0; }
bool AudioEffectX::ioChanged() { return call_host(audioMasterIOChanged) != 0; }
// Only a positive answer counts as yes; 0 and negative answers both give false.
bool AudioEffectX::canHostDo(char* text) { return call_host(audioMasterCanDo, 0, 0, text) > 0; }

AEffect* kd19_vst_plugin_main(audioMasterCallback audioMaster) {
  // A host that does not answer the version query is not a VST host.
  // The module's export is a host entry too: the effect is made in the
  // core's floating-point environment, whatever the host runs with.
  return kd_module_entry([audioMaster]() -> AEffect* {
    // The version query passes a null effect because no record exists yet.
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    AudioEffect* effect = createEffectInstance(audioMaster);
    // The host receives the record, not the object; later calls reach the object again through the
    // record's object field.
    return effect != nullptr ? effect->getAeffect() : nullptr;
  });
}
