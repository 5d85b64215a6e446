// The six factory programs of the AAX editors: "Manual", then five named
// settings numbered 1 to 5. The editor keeps them itself; the host has no
// record of programs.
#pragma once

#include "plug_program.h"

inline constexpr int kd19_aax_program_count = 6;

// Fills the six records (values in the record's order, names).
void kd19_aax_fill_factory_programs(CPlugProgram* const programs[kd19_aax_program_count]);
