// Ardour 7 as a real host for plug-in tests: a private home for its caches,
// its plug-in scanners, and a headless Lua session (ardour_record_session.lua)
// that records the dummy backend's sine through a plug-in. Every command runs
// under `timeout`, which ends only what it started.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kd19_test {

bool ardour_available();  // scanners, ardour7-lua and sox are installed

// A temporary home; plug-ins are linked into it where Ardour looks for them.
struct ArdourSandbox {
  ArdourSandbox();
  ~ArdourSandbox();
  ArdourSandbox(const ArdourSandbox&) = delete;
  ArdourSandbox& operator=(const ArdourSandbox&) = delete;

  // Links target as <home>/<relative>; returns the link's path.
  std::filesystem::path install(const std::string& relative, const std::string& target);
  // Runs a command line with the sandbox's environment and extra `env`
  // assignments ("NAME=value ..."), bounded by seconds; merged output.
  std::string run(const std::string& command, int seconds, const std::string& env = "") const;

  std::filesystem::path root;
  std::filesystem::path home;
};

std::string quote(const std::string& s);
// Value of name="..." in a scanner's XML line; "(missing)" when absent.
std::string xml_attribute(const std::string& text, const std::string& name);
// RMS amplitude of a sound file by sox; -1 when sox could not read it.
double sox_rms(const std::filesystem::path& file);

struct PluginSession {
  std::string name;                       // as Ardour lists it
  std::string type;                       // "VST3" or "LXVST"
  int effect_index;                       // the plug-in's effect-in parameter
  int meter_left = -1, meter_right = -1;  // meter output parameters, if any
};

struct RecordedSession {
  std::string log;
  std::map<std::string, std::pair<double, double>> rms;     // take name -> L, R
  std::map<std::string, std::pair<double, double>> meters;  // phase -> L, R
};

// Records takes "heavy", "effect_out", "host_bypass" and "raw" (and meter
// readings "heavy" and "light" when the plug-in has meter parameters).
RecordedSession record_through_plugin(const ArdourSandbox& box, const PluginSession& plugin,
                                      const std::string& env = "", int seconds = 150);

struct SessionRoundTrip {
  std::string log;
  // phase ("preset", "edited", "reopened") -> parameter index -> value
  std::map<std::string, std::map<int, double>> values;
  std::string reopened_session;  // the session file as saved again after reopening
};

// Makes a session with the plug-in, loads the factory preset called
// `preset`, sets the edits (parameter index, value), saves and closes the
// session, then opens it again (ardour_session_roundtrip.lua).
SessionRoundTrip session_round_trip(const ArdourSandbox& box, const PluginSession& plugin, const std::string& preset,
                                    const std::vector<std::pair<int, double>>& edits, const std::string& env = "",
                                    int seconds = 120);

struct AutomatedParameter {
  double control = -1, plugin = -1;  // Ardour's control and the plug-in's own value
  std::vector<double> events;        // the values on its automation lane
};

// Chooses the factory program `preset` while the transport rolls with every
// parameter in automation mode `mode` ("Touch", "Latch" or "Write"), then
// plays the lanes back in a second pass (ardour_program_automation.lua).
// phase ("before", "pass1", "pass2") -> parameter index -> what it holds.
using AutomationPasses = std::map<std::string, std::map<int, AutomatedParameter>>;
AutomationPasses program_automation(const ArdourSandbox& box, const PluginSession& plugin, const std::string& mode,
                                    const std::string& preset, std::string* log, const std::string& env = "",
                                    int seconds = 150);
// The same passes, but in the first Ardour itself touches each parameter of
// `values` and sets it, as its own control does, instead of choosing the
// program: the lanes Ardour writes for a touch that is none of the plug-in's.
AutomationPasses host_touch_automation(const ArdourSandbox& box, const PluginSession& plugin, const std::string& mode,
                                       const std::string& preset, const std::map<int, double>& values, std::string* log,
                                       const std::string& env = "", int seconds = 150);

// What in program_automation's passes falls short of a program chosen
// while automation is written; one line per fault, empty when none.
// `program`: parameter index -> the program's value; `others` keep their
// values. Write: both passes end with the whole program on Ardour's
// controls and in the plug-in, each lane ending at its value. Touch and
// Latch: each lane holds the program's value (written inside its edit), and
// the program ends applied whole or not at all, never in part.
std::string program_automation_faults(const AutomationPasses& passes, const std::string& mode,
                                      const std::map<int, double>& program, const std::vector<int>& others);

// Where the lanes of `passes` differ from those of `reference` (values in
// order; times are not compared); one line per lane, empty when none.
std::string lane_differences(const AutomationPasses& passes, const AutomationPasses& reference,
                             const std::vector<int>& indices);

}  // namespace kd19_test
