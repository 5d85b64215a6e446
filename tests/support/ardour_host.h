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

}  // namespace kd19_test
