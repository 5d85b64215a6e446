// Where an editor plugs into the VST2 effect. The effect owns at most one
// editor, made by kd19_vst2_create_editor when the effect is built; a build
// without a panel links plug_editor_none.cpp, which makes none, and the effect
// then does not announce an editor to the host.
//
// Every notification may arrive on the host's audio thread (automation during
// playback), so an editor only stores the value and raises a dirty flag here;
// its own timer draws. The meters are not pushed at all: the editor's timer
// reads CPlug::get_vu_meter(0 / 1). The Linux build's editor is the X11 panel
// (plug_editor_x11.cpp); the other builds link plug_editor_none.cpp.
#pragma once

#include "audioeffect.h"

class CPlug;

class CPlugEditor : public AEffEditor {
public:
  explicit CPlugEditor(AudioEffect* effect) : AEffEditor(effect) {}
  // index is the effect's numbering: 0 ... 8 controls, 9 effect, 10 UI size.
  virtual void setParameter(int index, float value) = 0;
  virtual void setProgram(int program) = 0;
  virtual void setHostEffEnable(float value) = 0;
  virtual void set_plugin_name(const char* title) = 0;
};

CPlugEditor* kd19_vst2_create_editor(CPlug* effect);

// The X11 editor of the JACK application numbers its parameters 0 ... 8 for
// the controls, 9 and 10 for the meters and 11 for the effect switch; the
// effect has 9 effect, 10 UI size, 11 and 12 meters. -1 where the other side
// has no such parameter.
int kd19_vst2_index_from_editor(int editor_index);
int kd19_editor_index_from_vst2(int vst2_index);
// The effect's fraction 0 ... 1 of a value the X11 editor hands its host in
// the parameter's own range (0 ... 2, 0 ... 20, 0 ... 10, 1 ... 6, 0 or 1).
float kd19_vst2_fraction_from_editor(int editor_index, float value);
