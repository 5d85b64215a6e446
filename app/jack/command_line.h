// The program's command line: options, usage text and the parse error line.
#pragma once

enum class CommandLineResult {
  run,    // options taken, start the program
  help,   // "-?" / "--help" was met: print the usage and exit 0
  error,  // print the parse error and the usage and exit 255
};

struct CommandLineOptions {
  float zoom = 1.0f;          // 1.0 ... 2.0, handed to the editor
  char session_id[256] = {};  // JACK session identifier, empty when none
};

// Parses argv[1..argc-1]. Stops at the first help option; otherwise reads
// every word and reports an error when any word was not understood.
CommandLineResult parse_command_line(int argc, char** argv, CommandLineOptions* options);

// A zoom value as the user gave it, brought into 1.0 ... 2.0. NaN (e.g. from
// "-z nan") has no place in that range and falls back to the default 1.0.
float command_line_zoom(float value);

// The usage text, byte for byte as printed.
const char* command_line_usage_text();

// Printed before the usage when parsing failed.
extern const char* const command_line_error_text;
