/*
 * Drives Ardour's headless Lua interpreter from C++ tests: each entry point builds a shell command
 * from quoted paths and plug-in fields, runs it inside an ArdourSandbox whose private HOME and XDG
 * directories keep Ardour's caches apart, and parses the merged output for lines starting "KD19".
 * Recordings are judged by the RMS that sox reports for each take's WAV files; round trips and
 * automation runs by tagged value lines. Sessions are made under the sandbox's root and are
 * deleted with it. The fault and difference checkers only read the maps the runners return.
 */
#include "ardour_host.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace kd19_test {

namespace {
// ardour_available requires this interpreter to be executable; the three script paths come from
// build-time macros.
const char* kLua = "/usr/bin/ardour7-lua";
const char* kScript = KD19_ARDOUR_SESSION_SCRIPT;
const char* kRoundTripScript = KD19_ARDOUR_ROUNDTRIP_SCRIPT;
const char* kAutomationScript = KD19_ARDOUR_AUTOMATION_SCRIPT;

// Stderr is folded into the same pipe by the appended 2>&1, so callers get one stream; the
// command's exit status is not returned, so success is judged from the text, and a failed popen
// gives an empty string.
std::string run_shell(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}
// The session's own options start with a dash, so "no meter" is a word.
std::string meter_arg(int index) { return index < 0 ? "none" : std::to_string(index); }
}  // namespace

bool ardour_available() {
  return access("/usr/lib/ardour7/ardour-vst-scanner", X_OK) == 0 &&
         access("/usr/lib/ardour7/ardour-vst3-scanner", X_OK) == 0 && access(kLua, X_OK) == 0 &&
         access("/usr/bin/sox", X_OK) == 0;
}

// Wraps in single quotes without escaping, so s must not itself contain a single quote.
std::string quote(const std::string& s) { return "'" + s + "'"; }

ArdourSandbox::ArdourSandbox() {
  char tmpl[] = "/tmp/kd19-ardour-XXXXXX";
  // mkdtemp fills in the XXXXXX in place; on failure the fixed fallback path still gets created by
  // create_directories below.
  const char* made = mkdtemp(tmpl);
  root = made != nullptr ? made : "/tmp/kd19-ardour-failed";
  home = root / "home";
  fs::create_directories(home);
}

ArdourSandbox::~ArdourSandbox() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when the tree is gone or cannot be
  // fully removed.
  fs::remove_all(root, ec);
}

fs::path ArdourSandbox::install(const std::string& relative, const std::string& target) {
  const fs::path link = home / relative;
  fs::create_directories(link.parent_path());
  // Throws if the link already exists, so each relative path can be installed only once per
  // sandbox.
  fs::create_symlink(target, link);
  return link;
}

std::string ArdourSandbox::run(const std::string& command, int seconds, const std::string& env) const {
  const std::string h = home.string();
  // env applies assignments left to right, so a name in the caller's env overrides the sandbox's;
  // timeout -k 5 follows its SIGTERM with SIGKILL five seconds later.
  return run_shell("env HOME=" + quote(h) + " XDG_CONFIG_HOME=" + quote(h + "/.config") +
                   " XDG_CACHE_HOME=" + quote(h + "/.cache") + " LD_LIBRARY_PATH=/usr/lib/ardour7 " + env +
                   " timeout -k 5 " + std::to_string(seconds) + " " + command);
}

std::string xml_attribute(const std::string& text, const std::string& name) {
  std::smatch m;
  // The leading space keeps name="uid" from matching inside "plugin_uid=..."; name is not
  // regex-escaped.
  std::regex re(" " + name + "=\"([^\"]*)\"");
  return std::regex_search(text, m, re) ? m[1].str() : std::string("(missing)");
}

double sox_rms(const fs::path& file) {
  // sox stat prints to stderr, which run_shell merges; -1 when no "RMS amplitude" line appears, as
  // for a missing file.
  std::string out = run_shell("sox " + quote(file.string()) + " -n stat");
  std::smatch m;
  std::regex re("RMS +amplitude: +([0-9.eE+-]+)");
  return std::regex_search(out, m, re) ? std::stod(m[1].str()) : -1.0;
}

RecordedSession record_through_plugin(const ArdourSandbox& box, const PluginSession& plugin, const std::string& env,
                                      int seconds) {
  RecordedSession result;
  const fs::path session = box.root / "sess";
  // Script arguments in order: session dir, plug-in name, type, effect index, left and right meter
  // (meter_arg turns -1 into "none").
  result.log = box.run(std::string(kLua) + " " + quote(kScript) + " " + quote(session.string()) + " " +
                           quote(plugin.name) + " " + plugin.type + " " + std::to_string(plugin.effect_index) + " " +
                           meter_arg(plugin.meter_left) + " " + meter_arg(plugin.meter_right),
                       seconds, env);
  std::map<std::string, int> take_number;
  std::istringstream lines(result.log);
  // Only "KD19 take <n> <name>" and "KD19 meter <name> <l> <r>" lines count; a repeated name
  // overwrites the earlier entry.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream w(line);
    std::string tag, kind, name;
    w >> tag >> kind;
    if (tag != "KD19") continue;
    if (kind == "take") {
      int n = 0;
      w >> n >> name;
      take_number[name] = n;
    } else if (kind == "meter") {
      double l = 0, r = 0;
      w >> name >> l >> r;
      result.meters[name] = {l, r};
    }
  }
  fs::path files;
  std::error_code ec;
  if (fs::exists(session / "interchange", ec))
    for (const auto& entry : fs::recursive_directory_iterator(session / "interchange", ec))
      if (entry.path().filename() == "audiofiles") files = entry.path();
  if (files.empty()) return result;
  for (const auto& [name, n] : take_number) {
    // Take 3, for example, is read from Take3_rec-1%L.wav and Take3_rec-1%R.wav; a missing side
    // reads as -1.
    const std::string stem = "Take" + std::to_string(n) + "_rec-1%";
    result.rms[name] = {sox_rms(files / (stem + "L.wav")), sox_rms(files / (stem + "R.wav"))};
  }
  return result;
}

SessionRoundTrip session_round_trip(const ArdourSandbox& box, const PluginSession& plugin, const std::string& preset,
                                    const std::vector<std::pair<int, double>>& edits, const std::string& env,
                                    int seconds) {
  SessionRoundTrip result;
  const fs::path session = box.root / "roundtrip";
  std::string edit_args;
  // std::to_string prints six decimals, so the edit (4, 0.5) becomes " 4=0.500000".
  for (const auto& [index, value] : edits) edit_args += " " + std::to_string(index) + "=" + std::to_string(value);
  const std::string lua = std::string(kLua) + " " + quote(kRoundTripScript) + " ";
  result.log = box.run(lua + "save " + quote(session.string()) + " " + quote(plugin.name) + " " + plugin.type + " " +
                           quote(preset) + edit_args,
                       seconds, env);
  // Save and reopen are separate runs, each bounded by seconds; the logs are joined so one parse
  // sees every phase.
  result.log += box.run(lua + "reopen " + quote(session.string()), seconds, env);
  std::istringstream lines(result.log);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream w(line);
    std::string tag, phase;
    int index = -1;
    double value = 0;
    // Lines of the form "KD19 <phase> <index> <value>"; a later line for the same phase and index
    // overwrites.
    if (w >> tag >> phase >> index >> value && tag == "KD19") result.values[phase][index] = value;
  }
  // Read after reopening; empty text when the session file is absent.
  std::ifstream file(session / "kd19.ardour");
  std::ostringstream text;
  text << file.rdbuf();
  result.reopened_session = text.str();
  return result;
}

namespace {
// host_values empty: the plug-in's program is chosen; else "<id>=<value>,..."
// that Ardour touches and sets itself.
AutomationPasses run_automation_passes(const ArdourSandbox& box, const PluginSession& plugin, const std::string& mode,
                                       const std::string& preset, const std::string& host_values, std::string* log,
                                       const std::string& env, int seconds) {
  AutomationPasses passes;
  // The directory name differs per mode and per host-touch variant (e.g. "automation-Latch-host"),
  // so runs in one sandbox do not share a session.
  const fs::path session = box.root / ("automation-" + mode + (host_values.empty() ? "" : "-host"));
  *log = box.run(std::string(kLua) + " " + quote(kAutomationScript) + " " + quote(session.string()) + " " +
                     quote(plugin.name) + " " + plugin.type + " " + mode + " " + quote(preset) + " " +
                     std::to_string(plugin.effect_index) + (host_values.empty() ? "" : " " + quote(host_values)),
                 seconds, env);
  std::istringstream lines(*log);
  for (std::string line; std::getline(lines, line);) {
    // Ardour's own messages may end without a line break before ours.
    const size_t at = line.find("KD19 ");
    if (at == std::string::npos) continue;
    std::istringstream w(line.substr(at));
    std::string tag, phase;
    long index = -1;
    AutomatedParameter p;
    // Layout "KD19 <phase> <index> <control> <plugin> <events...>"; every number after the first
    // two values, up to the first that fails to parse, is a lane event.
    if (!(w >> tag >> phase >> index >> p.control >> p.plugin) || tag != "KD19") continue;
    for (double v; w >> v;) p.events.push_back(v);
    passes[phase][static_cast<int>(index)] = p;
  }
  return passes;
}
}  // namespace

AutomationPasses program_automation(const ArdourSandbox& box, const PluginSession& plugin, const std::string& mode,
                                    const std::string& preset, std::string* log, const std::string& env, int seconds) {
  return run_automation_passes(box, plugin, mode, preset, "", log, env, seconds);
}

AutomationPasses host_touch_automation(const ArdourSandbox& box, const PluginSession& plugin, const std::string& mode,
                                       const std::string& preset, const std::map<int, double>& values, std::string* log,
                                       const std::string& env, int seconds) {
  std::ostringstream list;
  // The classic locale forces a '.' decimal point, and nine digits keep floats exact: {3: 0.25, 7:
  // 1} gives "3=0.25,7=1,".
  list.imbue(std::locale::classic());
  list.precision(9);
  for (const auto& [index, value] : values) list << index << "=" << value << ",";
  return run_automation_passes(box, plugin, mode, preset, list.str(), log, env, seconds);
}

std::string program_automation_faults(const AutomationPasses& passes, const std::string& mode,
                                      const std::map<int, double>& program, const std::vector<int>& others) {
  std::ostringstream out;
  auto near = [](double a, double b) { return std::abs(a - b) <= 1e-6; };
  for (const char* phase : {"before", "pass1", "pass2"})
    if (!passes.count(phase)) out << "no " << phase << "\n";
  // Missing phases are reported alone, since the checks below index them with at().
  if (!out.str().empty()) return out.str();
  const auto& before = passes.at("before");
  for (const char* phase : {"pass1", "pass2"}) {
    const auto& held = passes.at(phase);
    // whole counts controls at the program's value, old counts those still at their "before"
    // value; one parameter can count in both when the two values match.
    int whole = 0, old = 0;
    for (const auto& [index, value] : program) {
      if (!held.count(index) || !before.count(index)) {
        out << phase << ": no parameter " << index << "\n";
        continue;
      }
      const AutomatedParameter& a = held.at(index);
      if (!near(a.control, a.plugin))
        out << phase << ": parameter " << index << " is " << a.control << " in Ardour, " << a.plugin
            << " in the plug-in\n";
      whole += near(a.control, value);
      old += near(a.control, before.at(index).control);
      bool recorded = false;
      for (double v : a.events) recorded |= near(v, value);
      if (!recorded) out << phase << ": the lane of parameter " << index << " never holds " << value << "\n";
      if (mode == "Write" && (a.events.empty() || !near(a.events.back(), value)))
        out << phase << ": the lane of parameter " << index << " does not end at " << value << "\n";
    }
    const int n = static_cast<int>(program.size());
    // With 10 parameters, Write needs whole == 10; Touch and Latch also accept old == 10, but
    // whole 4 with old 6 is a partial program and is reported.
    if (mode == "Write" ? whole != n : (whole != n && old != n))
      out << phase << ": " << whole << " of " << n << " parameters hold the program, " << old << " their old value\n";
    // Each other parameter must appear in both phases and keep its "before" control value.
    for (int index : others)
      if (!held.count(index) || !before.count(index) || !near(held.at(index).control, before.at(index).control))
        out << phase << ": parameter " << index << " changed\n";
  }
  return out.str();
}

std::string lane_differences(const AutomationPasses& passes, const AutomationPasses& reference,
                             const std::vector<int>& indices) {
  std::ostringstream out;
  for (const char* phase : {"pass1", "pass2"})
    for (int index : indices) {
      // A phase or index missing from either side is reported rather than compared.
      if (!passes.count(phase) || !reference.count(phase) || !passes.at(phase).count(index) ||
          !reference.at(phase).count(index)) {
        out << phase << ": no parameter " << index << "\n";
        continue;
      }
      const std::vector<double>& a = passes.at(phase).at(index).events;
      const std::vector<double>& b = reference.at(phase).at(index).events;
      bool same = a.size() == b.size();
      // Lanes match only with equal length and every event within 1e-6 at the same position.
      for (size_t i = 0; same && i < a.size(); ++i) same = std::abs(a[i] - b[i]) <= 1e-6;
      if (same) continue;
      out << phase << ": parameter " << index << " lane";
      for (double v : a) out << " " << v;
      out << ", Ardour's own:";
      for (double v : b) out << " " << v;
      out << "\n";
    }
  return out.str();
}

}  // namespace kd19_test
