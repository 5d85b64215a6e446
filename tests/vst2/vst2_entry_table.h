// Every call a host can make into a VST2 effect, made from the effect's own
// list of record entries (KD19_VST2_HOST_ENTRIES): each function pointer
// with the arguments a host passes, the dispatcher once per opcode. An entry
// added to the list is in every table built from here; one of a new type
// needs its own `calls` overload below, or this does not compile.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audioeffect.h"

struct Vst2EntryArgs {
  void* parent = nullptr;  // effEditOpen's window
  VstIntPtr program = 4;   // effSetProgram
  VstIntPtr flag = 1;      // effSetBypass, effMainsChanged
  float rate = 48000.0f;   // effSetSampleRate
  float value = 0.39f;     // setParameter
  int frames = 160;        // the process entries
  // The dispatcher's text buffer ("bypass" for effCanDo and the name setters).
  alignas(16) std::array<char, 512> text{};
  std::array<std::vector<float>, 4> audio;
  std::array<std::vector<double>, 4> audio_double;
};

struct Vst2EntryCall {
  std::string name;  // "dispatcher 2", "setParameter 4", ...
  VstInt32 opcode;   // the dispatcher's, else -1
  // Makes the call; what it answers or writes is told to `out` as bytes.
  std::function<void(AEffect*, Vst2EntryArgs&, std::string& out)> call;
};

namespace vst2_entry_table {

template <class T>
void tell(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

inline void calls(const char* entry, AEffectDispatcherProc AEffect::*, std::vector<Vst2EntryCall>& out) {
  for (VstInt32 opcode = 0; opcode <= effGetNumMidiOutputChannels; ++opcode) {
    if (opcode == effClose) continue;  // the host's last call: the tables make it themselves
    out.push_back({std::string(entry) + " " + std::to_string(opcode), opcode,
                   [opcode](AEffect* e, Vst2EntryArgs& a, std::string& told) {
                     VstIntPtr value = 0;
                     void* ptr = a.text.data();
                     float opt = 0.0f;
                     std::memset(a.text.data(), 0, a.text.size());
                     std::strcpy(a.text.data(), "bypass");
                     switch (opcode) {
                       case effSetProgram:
                         value = a.program;
                         break;
                       case effSetSampleRate:
                         opt = a.rate;
                         break;
                       case effSetBlockSize:
                         value = 64;
                         break;
                       case effMainsChanged:
                       case effSetBypass:
                         value = a.flag;
                         break;
                       case effEditOpen:
                         ptr = a.parent;
                         break;
                       case effVendorSpecific:
                         value = kd19_fourcc('G', 'R', 'd', 'B');
                         break;
                       default:
                         break;
                     }
                     // No host opens an editor without a window to put it in.
                     if (opcode == effEditOpen && ptr == nullptr) return;
                     tell(told, e->dispatcher(e, opcode, 0, value, ptr, opt));
                     // The rectangle's address is no answer to compare.
                     if (opcode != effEditGetRect && ptr == a.text.data()) told.append(a.text.data(), 64);
                   }});
  }
}

inline void calls(const char* entry, AEffectProcessProc AEffect::*field, std::vector<Vst2EntryCall>& out) {
  out.push_back({entry, -1, [field](AEffect* e, Vst2EntryArgs& a, std::string& told) {
                   for (std::vector<float>& c : a.audio) c.resize(static_cast<size_t>(a.frames));
                   float* in[2] = {a.audio[0].data(), a.audio[1].data()};
                   float* outs[2] = {a.audio[2].data(), a.audio[3].data()};
                   (e->*field)(e, in, outs, a.frames);
                   told.append(reinterpret_cast<const char*>(a.audio[2].data()), a.audio[2].size() * sizeof(float));
                   told.append(reinterpret_cast<const char*>(a.audio[3].data()), a.audio[3].size() * sizeof(float));
                 }});
}

inline void calls(const char* entry, AEffectProcessDoubleProc AEffect::*field, std::vector<Vst2EntryCall>& out) {
  out.push_back({entry, -1, [field](AEffect* e, Vst2EntryArgs& a, std::string& told) {
                   for (std::vector<double>& c : a.audio_double) c.assign(static_cast<size_t>(a.frames), 0.25);
                   double* in[2] = {a.audio_double[0].data(), a.audio_double[1].data()};
                   double* outs[2] = {a.audio_double[2].data(), a.audio_double[3].data()};
                   (e->*field)(e, in, outs, a.frames);
                   told.append(reinterpret_cast<const char*>(a.audio_double[2].data()), a.frames * sizeof(double));
                 }});
}

// Every index the effect knows (the two meters too) and one beyond.
inline void calls(const char* entry, AEffectSetParameterProc AEffect::*field, std::vector<Vst2EntryCall>& out) {
  for (int index = 0; index <= 13; ++index)
    out.push_back({std::string(entry) + " " + std::to_string(index), -1,
                   [field, index](AEffect* e, Vst2EntryArgs& a, std::string&) { (e->*field)(e, index, a.value); }});
}

inline void calls(const char* entry, AEffectGetParameterProc AEffect::*field, std::vector<Vst2EntryCall>& out) {
  for (int index = 0; index <= 13; ++index)
    out.push_back({std::string(entry) + " " + std::to_string(index), -1,
                   [field, index](AEffect* e, Vst2EntryArgs&, std::string& told) {
                     const float v = (e->*field)(e, index);
                     tell(told, v);
                   }});
}

}  // namespace vst2_entry_table

// Every entry of the record, in the list's order.
inline std::vector<Vst2EntryCall> vst2_entry_calls() {
  std::vector<Vst2EntryCall> out;
#define KD19_VST2_TABLE_ROW(field, method) vst2_entry_table::calls(#field, &AEffect::field, out);
  KD19_VST2_HOST_ENTRIES(KD19_VST2_TABLE_ROW)
#undef KD19_VST2_TABLE_ROW
  return out;
}
