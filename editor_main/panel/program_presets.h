// The JACK application's preset files: how its editor configures the preset
// engine, and saving and loading one program record through it. The state
// file uses the same two functions.
#pragma once

#include "plug_program.h"

class XML_preset_engine;
class Kd19SaveTarget;

inline constexpr const char* kd19_preset_name = "KD19_compressor";
inline constexpr const char* kd19_preset_type = "QuillmarDSP-JACK";
inline constexpr const char* kd19_preset_plugin = "KD19";
// Keys in record order.
extern const char* const kd19_preset_keys[CPlugProgram::value_count];

// Identity, the ten keys (value 0), accepted range 0 ... 99, quiet.
void kd19_configure_preset_engine(XML_preset_engine& engine);

// Writes the record's ten values to path. False (and the engine's error flag)
// when nothing was saved; an existing file is then left as it was.
bool kd19_save_program_preset(XML_preset_engine& engine, const CPlugProgram& program, const char* path);
// The same into a file the caller opened (and checked).
bool kd19_save_program_preset_to(XML_preset_engine& engine, const CPlugProgram& program, Kd19SaveTarget& target);

// Whether the file opened holds a preset of ours that the engine accepts
// whole (read through the descriptor opened, never the path again).
bool kd19_holds_program_preset(const Kd19SaveTarget& target);

// Reads path into the record's ten values, all of them or none. Keys missing
// from the file keep the record's values; values are clamped to 0 ... 1. The
// name is not touched. False (and the engine's error flag) when refused.
bool kd19_load_program_preset(XML_preset_engine& engine, CPlugProgram& program, const char* path);
