// Base classes of a VST 2.4 effect and its editor: AudioEffect fills the
// AEffect record and turns the host's calls into virtual operations;
// AudioEffectX adds the 2.x opcodes; AEffEditor is the editor interface the
// dispatcher forwards the editor opcodes to. A subclass overrides what it
// answers; everything else keeps the neutral answers below.
#pragma once

#include "aeffect.h"
#include "kd_host_entry.h"

class AudioEffect;

class AEffEditor {
public:
  explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect), systemWindow(nullptr) {}
  virtual ~AEffEditor() = default;

  virtual AudioEffect* getEffect() { return effect; }
  // Hands out the editor's rectangle; false when it has none.
  virtual bool getRect(ERect** rect) {
    if (rect != nullptr) *rect = nullptr;
    return false;
  }
  // ptr is the host's parent window (an X window id on Linux).
  virtual bool open(void* ptr) {
    systemWindow = ptr;
    return false;
  }
  virtual void close() { systemWindow = nullptr; }
  virtual bool isOpen() { return systemWindow != nullptr; }
  virtual void idle() {}
  virtual bool onKeyDown(void*) { return false; }
  virtual bool onKeyUp(void*) { return false; }
  virtual bool onWheel(float) { return false; }
  virtual bool setKnobMode(VstInt32) { return false; }
  // The host closes the effect (effClose), maybe with the editor open and on
  // any thread. An editor whose window holds the effect closes here, so that
  // the effect goes once that window has gone.
  virtual void effect_closing() {}

protected:
  AudioEffect* effect;
  void* systemWindow;
};

class AudioEffect : public KdHostObject {
public:
  AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
  virtual ~AudioEffect();
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  virtual void open() {}
  virtual void close() {}
  virtual void suspend() {}
  virtual void resume() {}
  virtual void setSampleRate(float sampleRate) { this->sampleRate = sampleRate; }
  virtual void setBlockSize(VstInt32 blockSize) { this->blockSize = blockSize; }

  virtual void processReplacing(float**, float**, VstInt32) {}
  // The effect does not announce double precision; the entry does nothing.
  virtual void processDoubleReplacing(double**, double**, VstInt32) {}

  virtual void setParameter(VstInt32, float) {}
  virtual float getParameter(VstInt32) { return 0.0f; }
  // Sets the value, then reports it to the host as automation.
  virtual void setParameterAutomated(VstInt32 index, float value);

  virtual VstInt32 getProgram() { return curProgram; }
  virtual void setProgram(VstInt32 program) { curProgram = program; }
  virtual void setProgramName(char*) {}
  virtual void getProgramName(char* name);
  virtual void getParameterLabel(VstInt32 index, char* label);
  virtual void getParameterDisplay(VstInt32 index, char* text);
  virtual void getParameterName(VstInt32 index, char* text);
  virtual VstInt32 getChunk(void**, bool) { return 0; }
  virtual VstInt32 setChunk(void*, VstInt32, bool) { return 0; }

  virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
  virtual void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
  virtual void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
  virtual void canProcessReplacing(bool state = true);
  virtual void canDoubleReplacing(bool state = true);
  virtual void programsAreChunks(bool state = true);
  virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }

  virtual float getSampleRate() { return sampleRate; }
  virtual VstInt32 getBlockSize() { return blockSize; }
  virtual VstInt32 getMasterVersion();
  virtual VstInt32 getCurrentUniqueId();
  virtual void masterIdle();

  virtual void setEditor(AEffEditor* newEditor);
  virtual AEffEditor* getEditor() { return editor; }
  virtual AEffect* getAeffect() { return &cEffect; }

  // Host's audio thread or any thread: only the record is touched.
  virtual bool beginEdit(VstInt32 index);
  virtual bool endEdit(VstInt32 index);

  // Pointer behind AEffect::object, for the trampolines.
  static AudioEffect* from(AEffect* e) { return e != nullptr ? static_cast<AudioEffect*>(e->object) : nullptr; }

  // The host's calls, as the record's function pointers reach them (the
  // list below): the dispatcher, whose effClose is the host's last call,
  // and the old accumulating process entry.
  VstIntPtr host_dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  // Hosts that honour effFlagsCanReplacing never call it; doing nothing is
  // safer than guessing at accumulation.
  void host_process(float**, float**, VstInt32) {}

  // Life and death (KdHostObject): every entry of the record holds the
  // effect and runs in the core's floating-point environment; a host may
  // close the effect (effClose) from inside one of its own calls to the
  // host, with the effect's or its editor's code still on the stack of that
  // thread or of another; the effect is deleted when the outermost entry,
  // or the last other holder (hold, let_go: an editor's window), lets go.
  // From effClose on nothing reaches the host any more (closed_by_host).

protected:
  VstIntPtr call_host(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

  float sampleRate;
  AEffEditor* editor;
  audioMasterCallback audioMaster;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 curProgram;
  VstInt32 blockSize;
  AEffect cEffect;

private:
  // effClose: the editor lets go of what holds the effect.
  void closing() noexcept override {
    if (editor != nullptr) editor->effect_closing();
  }
};

// Every function pointer of the record, with the member it reaches. Each is
// filled with the one wrapper (Vst2HostEntry, audioeffect.cpp), so an entry
// added here is held and runs in the core's environment by construction;
// the tests walk the same list.
#define KD19_VST2_HOST_ENTRIES(X)                     \
  X(dispatcher, &AudioEffect::host_dispatch)          \
  X(process, &AudioEffect::host_process)              \
  X(setParameter, &AudioEffect::setParameter)         \
  X(getParameter, &AudioEffect::getParameter)         \
  X(processReplacing, &AudioEffect::processReplacing) \
  X(processDoubleReplacing, &AudioEffect::processDoubleReplacing)

class AudioEffectX : public AudioEffect {
public:
  AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  virtual bool canParameterBeAutomated(VstInt32) { return true; }
  virtual bool string2parameter(VstInt32, char*) { return false; }
  virtual bool getProgramNameIndexed(VstInt32, VstInt32, char*) { return false; }
  virtual VstInt32 processEvents(VstEvents*) { return 0; }
  virtual bool setBypass(bool) { return false; }
  virtual bool getEffectName(char*) { return false; }
  virtual bool getVendorString(char*) { return false; }
  virtual bool getProductString(char*) { return false; }
  virtual VstInt32 getVendorVersion() { return 0; }
  virtual VstIntPtr vendorSpecific(VstInt32, VstIntPtr, void*, float) { return 0; }
  virtual VstInt32 canDo(char*) { return 0; }
  virtual VstInt32 getGetTailSize() { return 0; }
  virtual VstInt32 getPlugCategory();
  virtual VstInt32 getVstVersion() { return kVstVersion; }
  virtual VstInt32 startProcess() { return 0; }
  virtual VstInt32 stopProcess() { return 0; }
  virtual bool setProcessPrecision(VstInt32) { return false; }

  // Asks the host to resize the editor's window; true when it did.
  virtual bool sizeWindow(VstInt32 width, VstInt32 height);
  // Tells the host that names or values changed (e.g. after a program change).
  virtual bool updateDisplay();
  virtual bool ioChanged();
  virtual bool canHostDo(char* text);
};

// The effect's factory, defined by the plug-in; the module entry calls it.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);

// Creates the effect and hands its record to the host; null when the host
// is too old to answer the version query or the effect could not be made.
AEffect* kd19_vst_plugin_main(audioMasterCallback audioMaster);
