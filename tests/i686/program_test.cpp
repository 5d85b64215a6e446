// kd19-i686 without a JACK server: the command line is still parsed
// (including "-s"), and a missing server ends the program with the error
// line and status 255, with or without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jack_server.h"
#include "xvfb_server.h"

using kd19test::ChildProcess;
using kd19test::JackServer;

namespace {

const std::string program = KD19_I686_PROGRAM_PATH;
// Empty where the kernel runs i386 programs itself, else the emulator.
const std::string runner = KD19_I686_RUNNER;
const std::string no_jack = "** ERROR ** KD19: Failed to connect to JACK\n";

struct ProgramRun {
  int status = -1;
  std::string out;
};

ProgramRun run_program(const std::vector<std::string>& args, const std::string& display) {
  std::vector<std::string> argv{program};
  if (!runner.empty()) argv.insert(argv.begin(), runner);
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess child;
  ProgramRun r;
  if (!child.start(
          argv, {"JACK_DEFAULT_SERVER=" + JackServer::unused_name(), "JACK_NO_START_SERVER=1", "DISPLAY=" + display}))
    return r;
  if (!child.wait(30000, &r.status)) return r;
  r.out = child.output();
  return r;
}

TEST(I686Program, NoServerWithoutADisplay) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{}, 255, no_jack},
      // The session option is parsed and used to open the client even
      // though this build answers no session events.
      {{"-s", "99", "-z", "1.5"}, 255, "\n** INFO ** RMX-5D: Using JACK Session ID :  99\n" + no_jack},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run_program(c.args, "");
    EXPECT_EQ(r.status, c.status) << c.args.size();
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(I686Program, NoServerUnderXvfb) {
  XvfbServer xvfb;
  ASSERT_TRUE(xvfb.start());
  const ProgramRun r = run_program({}, xvfb.display_name());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, no_jack);
}

TEST(I686Program, UsageNamesTheI686Program) {
  const ProgramRun help = run_program({"-?"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("rmx-5d-i686 -s 1234 -z 1.25"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("x86-64"), std::string::npos) << help.out;

  const ProgramRun bad = run_program({"-s"}, "");
  EXPECT_EQ(bad.status, 255);
  EXPECT_EQ(bad.out.rfind("\n** ERROR ** RMX-5D: Error parsing some command line options.\n\n", 0), 0u) << bad.out;
}

}  // namespace
