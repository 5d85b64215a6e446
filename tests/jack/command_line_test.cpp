// The command line: options, errors, help, zoom clamping and the usage bytes.
#include "argument_iterator.h"
#include "command_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One row of the table. `zoom` and `session` are what the options hold after the call, and they
// are checked for error and help results too. So the row for "bogus -z 1.5" (error, zoom 1.5)
// shows that parsing goes on past an unknown word, and "-?" then "bogus" shows it still ends as
// help.
struct ParseCase {
  std::vector<std::string> words;  // argv[1...]
  CommandLineResult result;
  float zoom;
  std::string session;
};

// Builds a real argv: the program name first, so argc counts it, and a terminating nullptr. The
// pointers point into `storage`'s strings, so `storage` must stay alive until parse_command_line
// returns.
CommandLineResult parse(const std::vector<std::string>& words, CommandLineOptions* options) {
  std::vector<std::string> storage{"kd19-x86-64"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : storage) argv.push_back(w.data());
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(storage.size()), argv.data(), options);
}

// Short names so the table rows stay readable.
const CommandLineResult run = CommandLineResult::run;
const CommandLineResult help = CommandLineResult::help;
const CommandLineResult error = CommandLineResult::error;

TEST(CommandLine, ParsesTheTableOfCases) {
  const std::vector<ParseCase> cases = {
      {{}, run, 1.0f, ""},
      {{"-z", "1.5"}, run, 1.5f, ""},
      {{"--zoom", "1.25"}, run, 1.25f, ""},
      {{"-z", "3"}, run, 2.0f, ""},
      {{"-z", "0.5"}, run, 1.0f, ""},
      {{"-z", "abc"}, run, 1.0f, ""},
      {{"-z", "nan"}, run, 1.0f, ""},
      {{"-z", "-nan"}, run, 1.0f, ""},
      {{"-z", "inf"}, run, 2.0f, ""},
      {{"-z", "1e999"}, run, 2.0f, ""},
      {{"-z", "-inf"}, run, 1.0f, ""},
      {{"-z", " 1.75xyz"}, run, 1.75f, ""},
      {{"-z", "1.5", "-z", "1.75"}, run, 1.75f, ""},
      {{"-s", "1234"}, run, 1.0f, "1234"},
      {{"--session", "abc", "-s", "def", "-z", "2"}, run, 2.0f, "def"},
      {{"-z"}, error, 1.0f, ""},
      {{"-s"}, error, 1.0f, ""},
      {{"--zoom"}, error, 1.0f, ""},
      {{"--session"}, error, 1.0f, ""},
      {{"bogus", "-z", "1.5"}, error, 1.5f, ""},
      {{"-z", "1.5", "bogus"}, error, 1.5f, ""},
      {{"-zoom", "1.25"}, error, 1.0f, ""},
      {{"-Z", "1.25"}, error, 1.0f, ""},
      // The value of -z is the next word, whatever it looks like.
      {{"-z", "-s", "5"}, error, 1.0f, ""},
      {{"-?"}, help, 1.0f, ""},
      {{"--help"}, help, 1.0f, ""},
      {{"-z", "1.5", "-?"}, help, 1.5f, ""},
      {{"bogus", "--help"}, help, 1.0f, ""},
      {{"-?", "bogus"}, help, 1.0f, ""},
  };
  // A fresh CommandLineOptions for each row, so a row starts from the defaults (zoom 1.0, empty
  // session). The label quotes each word, so a failing row, even one with leading spaces like "
  // 1.75xyz", can be told apart.
  for (const ParseCase& c : cases) {
    std::string label;
    for (const std::string& w : c.words) label += "'" + w + "' ";
    CommandLineOptions options;
    EXPECT_EQ(parse(c.words, &options), c.result) << label;
    // Checked on its own so a NaN zoom gets a plain failure, not only a float mismatch.
    EXPECT_FALSE(std::isnan(options.zoom)) << label;
    EXPECT_FLOAT_EQ(options.zoom, c.zoom) << label;
    EXPECT_EQ(std::string(options.session_id), c.session) << label;
  }
}

// 300 characters go in, only the first 254 stay, and the result is still run rather than error.
TEST(CommandLine, KeepsAtMost254CharactersOfASessionIdentifier) {
  CommandLineOptions options;
  ASSERT_EQ(parse({"-s", std::string(300, '7')}, &options), run);
  EXPECT_EQ(std::string(options.session_id), std::string(254, '7'));
}

// command_line_zoom clamps to 1.0..2.0. NaN and -inf both fall to the lower bound 1.0 and +inf
// rises to 2.0, matching the "nan", "-nan" and "inf" rows of the table.
TEST(CommandLine, ZoomIsClampedAndNeverNaN) {
  EXPECT_EQ(command_line_zoom(NAN), 1.0f);
  EXPECT_EQ(command_line_zoom(INFINITY), 2.0f);
  EXPECT_EQ(command_line_zoom(-INFINITY), 1.0f);
  EXPECT_EQ(command_line_zoom(1.0f), 1.0f);
  EXPECT_EQ(command_line_zoom(2.0f), 2.0f);
}

// Compared byte for byte, so any change to spacing or asterisks fails. Only the example line
// depends on the build: a 4-byte pointer selects the i686 name.
TEST(CommandLine, UsageAndErrorTextsAreExact) {
  const std::string expected =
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
      // The 32-bit build names its own program.
      + std::string(sizeof(void*) == 4 ? " rmx-5d-i686" : " rmx-5d-x86-64") +
      " -s 1234 -z 1.25      Start with session ID 1234 and X 1.25 zoom.\n";
  EXPECT_EQ(std::string(command_line_usage_text()), expected);
  // command_line_error_text is an object, not a function, unlike the usage text.
  EXPECT_EQ(std::string(command_line_error_text), "\n** ERROR ** RMX-5D: Error parsing some command line options.\n\n");
}

// index starts at 0, on the program name. get_next_float moves to the next word, parses it and
// returns 0; past argc it returns -1 and leaves the value alone. get_next_string returns the argv
// pointer itself (compared against w2) or nullptr at the end.
TEST(ArgumentIterator, StepsThroughWordsAndReportsTheEnd) {
  char w0[] = "prog", w1[] = "1.5", w2[] = "x";
  char* argv[] = {w0, w1, w2, nullptr};
  CArgumentIterator it(3, argv);
  EXPECT_EQ(it.index, 0);
  float value = 9.0f;
  EXPECT_EQ(it.get_next_float(&value), 0);
  EXPECT_EQ(value, 1.5f);
  EXPECT_EQ(it.get_next_string(), w2);
  EXPECT_EQ(it.get_next_float(&value), -1);
  EXPECT_EQ(value, 1.5f) << "a missing word leaves the value alone";
  EXPECT_EQ(it.get_next_string(), nullptr);
}

}  // namespace
