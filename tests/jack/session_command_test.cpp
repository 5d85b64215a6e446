// The restart command of a JACK session reply.
#include "session_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Digits, letters and hyphens up to 64 characters pass; empty, 65 characters, spaces, shell
// metacharacters, a newline, a quote and non-ASCII bytes fail.
TEST(SessionCommand, AcceptsOnlyPlainIdentifiers) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1234", true},   {"a-B-9", true},        {std::string(64, '1'), true},  {"", false},
      {"12 34", false}, {"12;rm -rf x", false}, {"$(reboot)", false},          {"4711\n", false},
      {"x'y", false},   {"\xc3\xbc", false},    {std::string(65, '1'), false},
  };
  for (const auto& [uuid, valid] : cases) EXPECT_EQ(session_uuid_valid(uuid.c_str()), valid) << "'" << uuid << "'";
  EXPECT_FALSE(session_uuid_valid(nullptr));
}

TEST(SessionCommand, BuildsAMallocedCommandOrNothing) {
  // The command is the program, " -s ", then the identifier; an invalid identifier or a null
  // program yields nullptr instead.
  char* command = session_restart_command("/opt/kd19/kd19-x86-64", "4711");
  ASSERT_NE(command, nullptr);
  EXPECT_STREQ(command, "/opt/kd19/kd19-x86-64 -s 4711");
  std::free(command);  // JACK releases it this way
  EXPECT_EQ(session_restart_command("/opt/kd19/kd19-x86-64", "47 11; x"), nullptr);
  EXPECT_EQ(session_restart_command("/opt/kd19/kd19-x86-64", ""), nullptr);
  EXPECT_EQ(session_restart_command(nullptr, "4711"), nullptr);
}

TEST(SessionCommand, NamesTheProgramByItsAbsolutePathWhenThatIsSafe) {
  // One character longer than session_program_max, so it must fall back.
  const std::string too_long = "/" + std::string(session_program_max, 'a');
  // Only absolute paths made of letters, digits and characters such as '/', '_', '.', '+' and '-'
  // are kept; relative paths, spaces, a " (deleted)" suffix, '$', an over-long path and null all
  // give the fallback name.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"/usr/local/bin/kd19-x86-64", "/usr/local/bin/kd19-x86-64"},
      {"/home/u/kd19_v1.0+x/kd19-x86-64", "/home/u/kd19_v1.0+x/kd19-x86-64"},
      {"kd19-x86-64", "kd19-x86-64"},
      {"build/bin/kd19-x86-64", "kd19-x86-64"},
      {"/home/my music/kd19-x86-64", "kd19-x86-64"},
      {"/tmp/kd19-x86-64 (deleted)", "kd19-x86-64"},
      {"/tmp/$x/kd19-x86-64", "kd19-x86-64"},
      {too_long.c_str(), "kd19-x86-64"},
      {nullptr, "kd19-x86-64"},
  };
  for (const auto& [exe, expected] : cases) {
    char out[256];
    session_choose_program(exe, "kd19-x86-64", out, sizeof out);
    EXPECT_EQ(std::string(out), expected) << (exe ? exe : "(null)");
  }
  // The longest accepted path still leaves room for any valid identifier.
  const std::string longest = "/" + std::string(session_program_max - 1, 'a');
  char* command = session_restart_command(longest.c_str(), std::string(64, '9').c_str());
  ASSERT_NE(command, nullptr);
  // The length is session_program_max + 4 for " -s " + 64, which pins session_command_max at
  // session_program_max + 68.
  EXPECT_EQ(std::string(command).size(), session_command_max);
  std::free(command);
}

TEST(SessionCommand, FindsTheRunningExecutable) {
  char path[256];
  // The path must be absolute and name this test binary; a 4-byte buffer cannot hold it, and the
  // call must then report false.
  ASSERT_TRUE(session_running_executable(path, sizeof path));
  const std::string p(path);
  EXPECT_EQ(p.front(), '/');
  EXPECT_NE(p.find("jack_host_unit_test"), std::string::npos) << p;
  char tiny[4];
  EXPECT_FALSE(session_running_executable(tiny, sizeof tiny));
}

}  // namespace
