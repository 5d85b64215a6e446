// The command line a JACK session manager runs to bring this client back:
// "<program> -s <client uuid>".
#pragma once

#include <cstddef>

// Longest client identifier we accept (JACK's own are decimal numbers).
constexpr size_t session_uuid_max = 64;
// JACK keeps at most 256 bytes of a reply's command line, terminator included.
constexpr size_t session_command_max = 255;
// Longest program path that still leaves room for " -s " and any identifier.
constexpr size_t session_program_max = session_command_max - 4 - session_uuid_max;

// True when the identifier is 1 ... session_uuid_max characters of
// [0-9A-Za-z-]: anything else could change the meaning of the command line.
bool session_uuid_valid(const char* uuid);

// The restart command, allocated with malloc because JACK frees the reply's
// command line with free(). Null when the identifier is not valid.
char* session_restart_command(const char* program, const char* uuid);

// The program name for restart commands: exe_path (the running executable)
// when it is an absolute path of plain characters that fits, else fallback
// (a bare name that only works while the program is on PATH).
void session_choose_program(const char* exe_path, const char* fallback, char* out, size_t out_size);

// Absolute path of the running executable into out; false when unknown.
bool session_running_executable(char* out, size_t out_size);
