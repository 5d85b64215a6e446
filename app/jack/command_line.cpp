/*
 * Walks argv with CArgumentIterator, filling CommandLineOptions: zoom values are clamped, session
 * IDs are truncated, a help option returns at once, and unknown words or missing values mark
 * failure without stopping the scan.
 */
#include "command_line.h"

#include "argument_iterator.h"

#include <cmath>
#include <cstring>

#ifndef KD19_USAGE_NAME
#define KD19_USAGE_NAME "rmx-5d-x86-64"
#endif

namespace {

constexpr char usage_text[] =
    "\n"
    " *****************************************\n"
    " * Quillmar KD19 command line usage:     *\n"
    " *****************************************\n"
    "\n"
    " -z          Set the UI scaling between X 1.0 and X 2.0\n"
    " --zoom\n"
    "\n"
    " -s UUID     Start with JACK Session ID: UUID\n"
    " --session\n"
    "\n"
    " Example:\n"
    "\n"
    " " KD19_USAGE_NAME " -s 1234 -z 1.25      Start with session ID 1234 and X 1.25 zoom.\n";

bool is_word(const char* word, const char* short_form, const char* long_form) {
  return std::strcmp(word, short_form) == 0 || std::strcmp(word, long_form) == 0;
}

}  // namespace

const char* const command_line_error_text = "\n** ERROR ** RMX-5D: Error parsing some command line options.\n\n";

const char* command_line_usage_text() { return usage_text; }

float command_line_zoom(float value) {
  // NaN fails both comparisons below, so it must be caught first or it would pass through
  // unchanged.
  if (std::isnan(value)) return 1.0f;
  if (value < 1.0f) return 1.0f;
  if (value > 2.0f) return 2.0f;
  return value;
}

CommandLineResult parse_command_line(int argc, char** argv, CommandLineOptions* options) {
  CArgumentIterator words(argc, argv);
  bool failed = false;
  // The iterator pre-increments, so the loop looks one word ahead of index.
  while (char* word = words.get_next_string()) {
    if (is_word(word, "-z", "--zoom")) {
      float value = 0.0f;
      // A missing value after -z marks failure; a word that is not a number parses as 0 and clamps
      // to 1.0.
      if (words.get_next_float(&value) != 0)
        failed = true;
      else
        options->zoom = command_line_zoom(value);
    } else if (is_word(word, "-s", "--session")) {
      const char* id = words.get_next_string();
      if (id == nullptr) {
        failed = true;
      } else {
        // strncpy leaves an ID of 254 or more bytes unterminated, so byte 254 is set; a
        // 300-character ID keeps its first 254.
        std::strncpy(options->session_id, id, 254);
        options->session_id[254] = '\0';
      }
    } else if (is_word(word, "-?", "--help")) {
      return CommandLineResult::help;
    } else {
      failed = true;
    }
  }
  return failed ? CommandLineResult::error : CommandLineResult::run;
}
