// scripts/run-kd19, which `make run` uses: it joins a running JACK server,
// or brings up a private dummy server for the program and stops it after.
#include "jack_server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

using kd19test::ChildProcess;
using kd19test::JackServer;

namespace {

// The script takes the program's path as its only argument in both tests below.
const std::string program = KD19_JACK_PROGRAM_PATH;
const std::string run_script = KD19_RUN_SCRIPT;

// Waits until the program the script started watches for SIGTERM, so that
// the signal the script passes on ends it the orderly way.
bool program_ready(const ChildProcess& script) {
  // Polls every 20 ms for up to 10000 ms, about 500 rounds, and re-reads the script's children
  // each round because the script may not have started the program yet.
  for (int waited = 0; waited < 10000; waited += 20) {
    // The first child found watching both SIGINT and SIGTERM ends the wait; a child watching only
    // one of them, or neither, is passed over.
    for (pid_t child : kd19test::child_pids(script.pid()))
      if (kd19test::wait_until_watching(child, SIGINT, 0) && kd19test::wait_until_watching(child, SIGTERM, 0))
        return true;
    kd19test::sleep_ms(20);
  }
  return false;
}

// True only when all four ports exist; any one missing makes it false.
bool has_program_ports(jack_client_t* client) {
  for (const char* port : {"KD19:in-L", "KD19:in-R", "KD19:out-L", "KD19:out-R"})
    if (jack_port_by_name(client, port) == nullptr) return false;
  return true;
}

TEST(RunScript, StartsAPrivateServerWhenNoneAnswersAndStopsItAfterwards) {
  ChildProcess script;
  // JACK_DEFAULT_SERVER names a server nothing answers, and JACK_NO_START_SERVER=1 stops libjack
  // from starting one on its own, so the script has to take its private-server path.
  ASSERT_TRUE(script.start({run_script, program},
                           {"JACK_DEFAULT_SERVER=" + JackServer::unused_name(), "JACK_NO_START_SERVER=1"}));
  const std::string mark = "started private server '";
  ASSERT_TRUE(script.wait_for_output(mark, 20000)) << script.output() << script.error_output();
  const std::string out = script.output();
  // Parses a line like "started private server 'kd19-ab' (pid 4321)": the name runs from after the
  // mark to the next quote (kd19-ab), and std::stol reads 4321 and stops at the closing
  // parenthesis.
  const size_t at = out.find(mark) + mark.size();
  const std::string name = out.substr(at, out.find('\'', at) - at);
  const size_t pid_at = out.find("(pid ", at) + 5;
  const pid_t jackd_pid = static_cast<pid_t>(std::stol(out.substr(pid_at)));
  ASSERT_GT(jackd_pid, 0);

  jack_status_t status;
  // With JackNoStartServer the open fails instead of starting yet another server, so a non-null
  // client shows the private server itself answers.
  jack_client_t* client = jack_client_open("kd19look", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                           &status, name.c_str());
  ASSERT_NE(client, nullptr) << "the private server " << name << " answers";
  // Waiting for one port gives the program time to register; the check after it expects all four
  // at once.
  EXPECT_TRUE(kd19test::wait_for_port(client, "KD19:out-R", 10000));
  EXPECT_TRUE(has_program_ports(client));
  jack_client_close(client);

  // Signalling earlier could let SIGTERM's default action end the script before it stops the
  // private server, and the stop message and jackd check below would then fail.
  ASSERT_TRUE(script.wait_until_catching(SIGTERM, 5000));
  ASSERT_TRUE(program_ready(script));
  script.send_signal(SIGTERM);
  int exit_status = -1;
  ASSERT_TRUE(script.wait(20000, &exit_status));
  EXPECT_EQ(exit_status, 0) << script.output();
  EXPECT_NE(script.output().find("private JACK server stopped"), std::string::npos);
  // Signal 0 only probes the pid; a failure with ESRCH means no such process exists any more.
  EXPECT_TRUE(kill(jackd_pid, 0) != 0 && errno == ESRCH) << "jackd is gone";
}

TEST(RunScript, JoinsARunningServer) {
  // The test's own server is running here, so the script must join it through the client
  // environment and never print "private".
  JackServer server;
  ASSERT_TRUE(server.start());
  jack_client_t* client = server.open_client("kd19look");
  ASSERT_NE(client, nullptr);
  ChildProcess script;
  ASSERT_TRUE(script.start({run_script, program}, server.client_environment()));
  EXPECT_TRUE(kd19test::wait_for_port(client, "KD19:out-R", 10000)) << script.error_output();
  EXPECT_TRUE(has_program_ports(client));
  ASSERT_TRUE(script.wait_until_catching(SIGTERM, 5000));
  ASSERT_TRUE(program_ready(script));
  script.send_signal(SIGTERM);
  int exit_status = -1;
  ASSERT_TRUE(script.wait(20000, &exit_status));
  EXPECT_EQ(exit_status, 0);
  EXPECT_EQ(script.output().find("private"), std::string::npos) << script.output();
  jack_client_close(client);
}

}  // namespace
