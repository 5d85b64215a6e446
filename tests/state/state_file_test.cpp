// State file: where it goes, the warnings, and what loading it does to the
// current program.
#include "program_state.h"
#include "program_presets.h"
#include "normal_user.h"
#include "state_file.h"
#include "xml_preset_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <csignal>
#include <random>
#include <set>
#include <sstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <fcntl.h>

namespace fs = std::filesystem;

namespace {

class RecordingTarget final : public CStateFileTarget {
public:
  bool save_preset_file(const char* path) override {
    saved.push_back(path);
    return true;
  }
  bool load_preset_file(const char* path) override {
    loaded.push_back(path);
    return true;
  }
  std::vector<std::string> saved, loaded;
};

// A private HOME for each test; the previous one comes back afterwards.
class StateFile : public testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("HOME");
    had_home_ = old != nullptr;
    old_home_ = had_home_ ? old : "";
    // Under /tmp, not TMPDIR: a private TMPDIR (0700) would keep out the
    // normal user that the file-mode tests run as.
    home_ = fs::path("/tmp") / ("kd19-state-unit-" + std::to_string(getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    if (had_home_)
      setenv("HOME", old_home_.c_str(), 1);
    else
      unsetenv("HOME");
    fs::remove_all(home_);
  }
  std::string home() const { return home_.string(); }
  std::string settings_dir() const { return home() + "/.QuillmarDSP"; }

private:
  fs::path home_;
  bool had_home_ = false;
  std::string old_home_;
};

std::string captured(void (*run)(CStateFileTarget*), CStateFileTarget* target) {
  testing::internal::CaptureStdout();
  run(target);
  return testing::internal::GetCapturedStdout();
}

void load_kd19(CStateFileTarget* t) { load_last_state("KD19", t); }
void save_kd19(CStateFileTarget* t) { save_last_state("KD19", t); }
void create_dir(CStateFileTarget*) { create_settings_dir(); }

}  // namespace

TEST(StateFilePaths, ClientNamesAreSanitisedAndPathsKeptWhole) {
  const std::pair<const char*, const char*> names[] = {
      {"KD19", "KD19"},         {"KD19-01", "KD19-01"},
      {"kd19.a_b", "kd19.a_b"}, {"../../etc/x", ".._.._etc_x"},
      {"KD 19:1", "KD_19_1"},   {"", ""},
  };
  for (const auto& [name, file] : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(state_file_path("/h", name, true), std::string("/h/.QuillmarDSP/state_kd19_") + file);
    EXPECT_EQ(state_file_path("/h", name, false), std::string("/h/.state_kd19_") + file);
  }
  // A deep home is not cut at any fixed length.
  const std::string deep = "/" + std::string(300, 'd');
  const std::string long_name(120, 'n');
  EXPECT_EQ(state_file_path(deep.c_str(), long_name.c_str(), true), deep + "/.QuillmarDSP/state_kd19_" + long_name);
}

TEST_F(StateFile, FirstRunCreatesTheFolderAndUsesItSilently) {
  EXPECT_FALSE(state_settings_dir_exists(home().c_str()));
  EXPECT_EQ(captured(create_dir, nullptr), "");
  struct stat info {};
  ASSERT_EQ(stat(settings_dir().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(
      info.st_mode & 0777, 0777u & ~[] {
        mode_t m = umask(0);
        umask(m);
        return m;
      }());

  RecordingTarget target;
  EXPECT_EQ(captured(load_kd19, &target), "");
  EXPECT_EQ(captured(save_kd19, &target), "");
  const std::vector<std::string> want{settings_dir() + "/state_kd19_KD19"};
  EXPECT_EQ(target.loaded, want);
  EXPECT_EQ(target.saved, want);
  // Without an editor nothing is read or written, and nothing said.
  EXPECT_EQ(captured(save_kd19, nullptr), "");
}

TEST_F(StateFile, WithoutTheFolderTheHomeFileIsUsedAndSavingWarns) {
  // A plain file where the folder should be is not the folder.
  for (bool plain_file : {false, true}) {
    SCOPED_TRACE(plain_file ? "plain file" : "no folder");
    if (plain_file) std::ofstream(settings_dir()) << "x";
    EXPECT_FALSE(state_settings_dir_exists(home().c_str()));
    RecordingTarget target;
    EXPECT_EQ(captured(load_kd19, &target), "");
    EXPECT_EQ(captured(save_kd19, &target),
              "*** WARNING *** KD19: save_last_state - .QuillmarDSP dir does not exist using $HOME\n");
    const std::vector<std::string> want{home() + "/.state_kd19_KD19"};
    EXPECT_EQ(target.loaded, want);
    EXPECT_EQ(target.saved, want);
  }
}

// HOME set but empty names no folder either: taken as one, it put the
// settings folder and the state file at the root of the file system.
TEST_F(StateFile, WithoutHomeEachStepWarnsAndTouchesNothing) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "HOME empty" : "HOME unset");
    if (empty)
      setenv("HOME", "", 1);
    else
      unsetenv("HOME");
    struct stat before {};
    const bool root_dir_before = stat("/.QuillmarDSP", &before) == 0;
    RecordingTarget target;
    EXPECT_EQ(captured(create_dir, nullptr),
              "*** WARNING *** KD19: create_settings_dir - $HOME appears not to be set cannot create dir\n");
    EXPECT_EQ(captured(load_kd19, &target),
              "*** WARNING *** KD19: load_last_state - $HOME does not appear to be set - cannot load last state\n");
    EXPECT_EQ(captured(save_kd19, &target),
              "*** WARNING *** KD19: save_last_state - $HOME does not appear to be set - cannot save last state\n");
    EXPECT_TRUE(target.loaded.empty());
    EXPECT_TRUE(target.saved.empty());
    struct stat after {};
    if (!root_dir_before) {
      EXPECT_NE(stat("/.QuillmarDSP", &after), 0) << "settings folder made at the root";
    }
  }
}

namespace {

struct SentValue {
  int index;
  float value;
};
std::vector<SentValue> sent;
void record_parameter(void*, int index, int size, int reserved, float* value) {
  EXPECT_EQ(size, 4);
  EXPECT_EQ(reserved, 0);
  sent.push_back({index, *value});
}

}  // namespace

TEST_F(StateFile, ProgramStateRoundTripsAndMissingKeysKeepTheirValues) {
  const std::string path = home() + "/state";
  CProgramState state(record_parameter, nullptr);
  // Nothing there: refused, nothing sent, the start-up program stays.
  sent.clear();
  EXPECT_FALSE(state.load_preset_file(path.c_str()));
  EXPECT_TRUE(sent.empty());

  // A file that names only the mode and the effect switch.
  std::ofstream(path) << "<!-- Plugin Preset File -->\n<preset>\n"
                         "    <name>KD19_compressor</name>\n    <type>QuillmarDSP-JACK</type>\n"
                         "    <plugin>KD19</plugin>\n"
                         "    <parameter>\n        <name>mode</name>\n        <value>0.9</value>\n"
                         "    </parameter>\n"
                         "    <parameter>\n        <name>bypass_switch</name>\n        <value>0</value>\n"
                         "    </parameter>\n</preset>\n";
  ASSERT_TRUE(state.load_preset_file(path.c_str()));
  const CPlugProgram defaults;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(state.program().get_value(i), defaults.get_value(i)) << i;
  EXPECT_FLOAT_EQ(state.program().mode, 0.9f);
  EXPECT_EQ(state.program().bypass_switch, 0.0f);
  // Every value reaches the host as the editor sends it, effect last.
  ASSERT_EQ(sent.size(), 10u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(sent[i].index, i);
  EXPECT_FLOAT_EQ(sent[2].value, 20.0f * 0.3f);
  EXPECT_FLOAT_EQ(sent[8].value, 1.8f);
  EXPECT_EQ(sent[9].index, 11);
  EXPECT_EQ(sent[9].value, 0.0f);

  // What is saved loads back into a fresh record unchanged.
  const std::string copy = home() + "/copy";
  ASSERT_TRUE(state.save_preset_file(copy.c_str()));
  CProgramState second(nullptr, nullptr);
  ASSERT_TRUE(second.load_preset_file(copy.c_str()));
  for (int i = 0; i < CPlugProgram::value_count; ++i)
    EXPECT_NEAR(second.program().get_value(i), state.program().get_value(i), 1e-5) << i;  // five decimals

  // A foreign file is refused whole.
  std::ofstream(path) << "<preset><name>other</name></preset>\n";
  sent.clear();
  EXPECT_FALSE(state.load_preset_file(path.c_str()));
  EXPECT_TRUE(sent.empty());
  EXPECT_FLOAT_EQ(state.program().mode, 0.9f);
}

namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_temporary_state_file(const std::string& name) { return name.rfind(".state_kd19_KD19.tmp-", 0) == 0; }

std::set<std::string> temporary_state_files(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (is_temporary_state_file(entry.path().filename().string())) names.insert(entry.path().filename().string());
  return names;
}

// Stops the saving child at scattered moments until it is caught with a
// temporary file open that was not there before (a save in progress), and
// leaves it stopped there; false when no stop caught one.
bool catch_a_save_in_progress(pid_t child, const std::string& dir, const std::set<std::string>& before,
                              std::mt19937& random) {
  std::uniform_int_distribution<int> pause_us(0, 300);
  for (int attempt = 0; attempt < 5000; ++attempt) {
    kill(child, SIGSTOP);
    int status = 0;
    if (waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) return false;
    for (const std::string& name : temporary_state_files(dir))
      if (before.count(name) == 0) return true;
    kill(child, SIGCONT);
    usleep(static_cast<useconds_t>(pause_us(random)));
  }
  return false;
}

}  // namespace

// A program killed outright while it saves leaves the old state file or the
// new one, whole, never a torn one. A child saves two different programs in
// turn as fast as it can and is killed at scattered moments; after each kill
// the file must read back as one of the two, and saving and loading go on
// working beside whatever temporary file the kill left behind, until the next
// save clears it away. Every other
// round aims at the middle of a save (a random moment alone may never hit one
// where the temporary folder is a RAM disk and a save takes microseconds).
TEST_F(StateFile, KilledWhileSavingLeavesTheOldOrTheNewFileWhole) {
  create_settings_dir();
  const std::string path = settings_dir() + "/state_kd19_KD19";
  CProgramState first(nullptr, nullptr);
  CProgramState second(nullptr, nullptr);
  const std::string source = home() + "/source";
  std::ofstream(source) << "<!-- Plugin Preset File -->\n<preset>\n"
                           "    <name>KD19_compressor</name>\n    <type>QuillmarDSP-JACK</type>\n"
                           "    <plugin>KD19</plugin>\n"
                           "    <parameter>\n        <name>threshold_left</name>\n"
                           "        <value>0.75</value>\n    </parameter>\n</preset>\n";
  ASSERT_TRUE(second.load_preset_file(source.c_str()));
  ASSERT_TRUE(second.save_preset_file(path.c_str()));
  const std::string second_text = file_text(path);
  ASSERT_TRUE(first.save_preset_file(path.c_str()));
  const std::string first_text = file_text(path);
  ASSERT_NE(first_text, second_text);

  std::mt19937 random(19);
  std::uniform_int_distribution<int> saves_first(1, 2), delay_us(0, 2000);
  const int rounds = 60;
  int kills = 0, changes = 0, aimed = 0, caught = 0;
  std::string last = first_text;
  for (int round = 0; round < rounds; ++round) {
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // One byte after each finished save, so the parent can let a
      // save or two complete before it kills, however slow the disk.
      close(done[0]);
      for (unsigned n = 0;; ++n) {
        save_last_state("KD19", n % 2 == 0 ? static_cast<CStateFileTarget*>(&second) : &first);
        (void)!write(done[1], "s", 1);
      }
    }
    close(done[1]);
    pollfd wait_for{done[0], POLLIN, 0};
    for (int saved = saves_first(random), got = 0; got < saved;) {
      char bytes[8];
      ssize_t n = poll(&wait_for, 1, 10000) == 1 ? read(done[0], bytes, 1) : 0;
      if (n <= 0) break;  // the child is stuck or gone; the kill below ends it either way
      got += static_cast<int>(n);
    }
    bool caught_this = false;
    if (round % 2 == 1) {
      ++aimed;
      caught_this = catch_a_save_in_progress(child, settings_dir(), temporary_state_files(settings_dir()), random);
      caught += caught_this;
    } else {
      usleep(static_cast<useconds_t>(delay_us(random)));
    }
    kill(child, SIGKILL);
    close(done[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // A kill in the middle of a save leaves its temporary file behind; the
    // next child's first save must clear it away, since its process is gone.
    int of_this_child = 0;
    for (const std::string& name : temporary_state_files(settings_dir()))
      of_this_child += name.find(".tmp-" + std::to_string(child) + "-") != std::string::npos;
    if (caught_this) {
      EXPECT_EQ(of_this_child, 1) << "round " << round << ": a save caught in the middle left none";
    }
    const std::string now = file_text(path);
    ASSERT_TRUE(now == first_text || now == second_text) << "round " << round << ":\n" << now;
    changes += now != last;
    last = now;
    CProgramState reader(nullptr, nullptr);
    ASSERT_TRUE(reader.load_preset_file(path.c_str())) << "round " << round;
  }
  EXPECT_EQ(kills, rounds);
  EXPECT_GT(changes, rounds / 10);
  // Each save removed what the killed children before it had left, so at
  // most the last child's temporary file is there; the next save removes that
  // too and replaces the file all the same.
  int left_behind = 0;
  for (const auto& entry : fs::directory_iterator(settings_dir())) {
    if (entry.path() == path) continue;
    ++left_behind;
    EXPECT_TRUE(is_temporary_state_file(entry.path().filename().string())) << entry.path();
  }
  EXPECT_GE(caught, aimed / 2) << "the stops missed the saves";
  EXPECT_LE(left_behind, 1);
  ASSERT_TRUE(first.save_preset_file(path.c_str()));
  EXPECT_EQ(file_text(path), first_text);
  EXPECT_EQ(temporary_state_files(settings_dir()), std::set<std::string>{});
}

namespace {

// What run() wrote to standard error.
std::string stderr_of(const std::function<void()>& run) {
  int err[2];
  if (pipe(err) != 0) return "no pipe";
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(err[1], STDERR_FILENO);
  close(err[1]);
  run();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  char buffer[512];
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(err[0]);
  return text;
}

}  // namespace

// The state file is the user's: one they made read-only stays as it was at
// stop, and standard error says why the next start shows the old state. A
// writable one is saved without a word.
TEST_F(StateFile, ReadOnlyStateFileIsLeftAloneWithAWarning) {
  create_settings_dir();
  const std::string path = settings_dir() + "/state_kd19_KD19";
  const std::string warning =
      "*** WARNING *** KD19: save_last_state - " + path + " is read-only - last state not saved\n";
  // Another user's file that the user may not write is theirs, not read-only:
  // the warning says whose (root's, when the test runs as root).
  const std::string whose_warning = "*** WARNING *** KD19: save_last_state - " + path +
                                    " belongs to root, who has not let you write it - last state not saved\n";
  CProgramState state(nullptr, nullptr);
  const struct {
    mode_t mode;
    bool theirs;
    bool written;
  } cases[] = {
      {0444, false, false}, {0400, false, false}, {0644, false, true}, {0644, true, false}, {0600, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.theirs ? " theirs" : " mine"));
    if (c.theirs && geteuid() != 0) continue;  // only root can make a file another user's
    (void)chmod(path.c_str(), 0600);           // the case before may have left it read-only
    (void)chown(path.c_str(), 0, 0);
    std::ofstream(path, std::ios::trunc) << "kept\n";
    for (const std::string& mine : {home(), settings_dir(), path})
      if (!c.theirs || mine != path) {
        ASSERT_TRUE(give_to_normal_user(mine));
      }
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const std::string said = as_normal_user([&] { return stderr_of([&] { save_kd19(&state); }); });
    EXPECT_EQ(said, c.written ? "" : c.theirs ? whose_warning : warning);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (c.written) {
      CProgramState reader(nullptr, nullptr);
      EXPECT_TRUE(reader.load_preset_file(path.c_str()));
    } else {
      EXPECT_EQ(file_text(path), "kept\n");
    }
  }
}

// Every other save that fails at stop is said too, with its reason, and
// leaves what was at the path as it was: a settings folder or a home the user
// may not write, another user's state file (which the save would take from
// them, though everyone may write it), and a folder, a FIFO or a dangling
// link where the state file should be.
TEST_F(StateFile, EveryFailedSaveIsSaidWithItsReason) {
  const std::string in_dir = settings_dir() + "/state_kd19_KD19";
  const std::string in_home = home() + "/.state_kd19_KD19";
  const std::string fallback = "*** WARNING *** KD19: save_last_state - .QuillmarDSP dir does not exist using $HOME\n";
  const struct Case {
    const char* name;
    std::function<void()> make;  // leaves the folders as the normal user's
    std::string path;            // where the save goes
    const char* reason;
    const char* said_on_stdout;
  } cases[] = {
      {"read-only settings folder",
       [&] {
         create_settings_dir();
         std::ofstream(in_dir) << "kept\n";
         give_to_normal_user(in_dir);
         give_to_normal_user(settings_dir());
         chmod(settings_dir().c_str(), 0555);
       },
       in_dir, "cannot create a file beside it: Permission denied", ""},
      {"read-only home",
       [&] {
         give_to_normal_user(home());
         chmod(home().c_str(), 0555);
       },
       in_home, "cannot create a file beside it: Permission denied", fallback.c_str()},
      {"folder at the path",
       [&] {
         create_settings_dir();
         fs::create_directory(in_dir);
         give_to_normal_user(settings_dir());
       },
       in_dir, "a folder is in its place", ""},
      {"FIFO at the path",
       [&] {
         create_settings_dir();
         mkfifo(in_dir.c_str(), 0666);
         give_to_normal_user(settings_dir());
       },
       in_dir, "something that is not a plain file is in its place", ""},
      {"another user's state file, open to everyone",
       [&] {
         create_settings_dir();
         std::ofstream(in_dir) << "kept\n";
         chmod(in_dir.c_str(), 0666);
         give_to_normal_user(settings_dir());
       },
       in_dir, geteuid() == 0 ? "it belongs to root: only they may replace it" : "", ""},
      {"dangling link at the path",
       [&] {
         create_settings_dir();
         fs::create_symlink(settings_dir() + "/gone", in_dir);
         give_to_normal_user(settings_dir());
       },
       in_dir, "it is a link to a file that does not exist", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reason[0] == '\0') continue;  // a case that needs another user than the one running it
    chmod(home().c_str(), 0755);
    fs::remove_all(settings_dir());
    ASSERT_TRUE(give_to_normal_user(home()));
    c.make();
    struct stat before {};
    ASSERT_EQ(lstat(c.path.c_str(), &before) == 0, c.path == in_dir);
    CProgramState state(nullptr, nullptr);
    const std::string said = as_normal_user([&] {
      std::string out;
      const std::string err = stderr_of([&] { out = captured(save_kd19, &state); });
      return out + "|" + err;
    });
    EXPECT_EQ(said, std::string(c.said_on_stdout) + "|*** WARNING *** KD19: save_last_state - cannot write " + c.path +
                        " (" + c.reason + ") - last state not saved\n");
    struct stat after {};
    EXPECT_EQ(lstat(c.path.c_str(), &after) == 0, c.path == in_dir);
    if (c.path == in_dir) {
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
      if (S_ISREG(after.st_mode)) {
        EXPECT_EQ(file_text(c.path), "kept\n");
      }
    }
    chmod(home().c_str(), 0755);
    if (fs::exists(settings_dir())) chmod(settings_dir().c_str(), 0755);
  }
}

namespace {

// What the panel hands the state save: a program record, a record holding a
// value no preset can hold, or nothing (no panel any more).
class ScriptedTarget final : public CStateFileTarget {
public:
  enum Kind { program, unwritable_value, no_program };
  explicit ScriptedTarget(Kind kind) : kind_(kind) {
    kd19_configure_preset_engine(engine_);
    if (kind == unwritable_value) record_.set_value(4, std::numeric_limits<float>::quiet_NaN());
  }
  bool save_preset_file(const char* path) override {
    return kind_ != no_program && kd19_save_program_preset(engine_, record_, path);
  }
  bool load_preset_file(const char*) override { return false; }

private:
  Kind kind_;
  XML_preset_engine engine_;
  CPlugProgram record_;
};

}  // namespace

// Each failed save at stop gives its own reason, never one an earlier save
// left behind: failing and succeeding saves of every kind in turn, in this
// one process, each followed by what standard error says.
TEST_F(StateFile, EachFailedSaveGivesItsOwnReasonInOneProcess) {
  create_settings_dir();
  const std::string path = settings_dir() + "/state_kd19_KD19";
  const auto warning = [&](const std::string& reason) {
    return "*** WARNING *** KD19: save_last_state - cannot write " + path + " (" + reason +
           ") - last state not saved\n";
  };
  const std::string no_program = warning("the panel had no program to save");
  const std::string unwritable = warning("a value cannot be written as a preset");
  const auto clear_path = [&] { fs::remove_all(path); };
  const struct Step {
    const char* name;
    std::function<void()> make;
    ScriptedTarget::Kind kind;
    std::string said;  // on standard error; "" when saved
  } steps[] = {
      {"FIFO at the path", [&] { mkfifo(path.c_str(), 0666); }, ScriptedTarget::program,
       warning("something that is not a plain file is in its place")},
      {"no program after a refused path", clear_path, ScriptedTarget::no_program, no_program},
      {"unwritable value after no program", clear_path, ScriptedTarget::unwritable_value, unwritable},
      {"saved after an unwritable value", clear_path, ScriptedTarget::program, ""},
      {"no program after an unwritable value", [] {}, ScriptedTarget::no_program, no_program},
      {"saved after no program", [] {}, ScriptedTarget::program, ""},
      {"folder at the path",
       [&] {
         fs::remove_all(path);
         fs::create_directory(path);
       },
       ScriptedTarget::program, warning("a folder is in its place")},
      {"unwritable value after a refused path", [] {}, ScriptedTarget::unwritable_value, unwritable},
      {"no program after a refused path and an unwritable value", [] {}, ScriptedTarget::no_program, no_program},
      {"saved after a folder was taken away", clear_path, ScriptedTarget::program, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.make();
    ScriptedTarget target(step.kind);
    EXPECT_EQ(stderr_of([&] { save_kd19(&target); }), step.said);
    if (step.said.empty()) {
      CProgramState reader(nullptr, nullptr);
      EXPECT_TRUE(reader.load_preset_file(path.c_str()));
    }
  }
}
