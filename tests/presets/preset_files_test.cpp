// Preset files on disk: what the reader refuses at once, atomic saves, and
// numbers under a decimal-comma locale.
#include "preset_file_io.h"
#include "preset_test_util.h"
#include "program_presets.h"
#include "xml_preset_engine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const valid_body =
    "<preset><name>KD19_compressor</name><type>QuillmarDSP-JACK</type><plugin>KD19</plugin>"
    "<parameter><name>mode</name><value>0.5</value></parameter></preset>";

struct PresetFiles : ::testing::Test {
  PresetFiles() {
    kd19_configure_preset_engine(engine);
    // A file that blocks the reader would hang the test: fail it instead.
    alarm(60);
  }
  ~PresetFiles() override { alarm(0); }

  bool load(const std::string& path) {
    engine.clear_error();
    engine.load_preset(path.c_str());
    return !engine.get_error();
  }
  bool save(const std::string& path) {
    engine.clear_error();
    engine.save_preset(path.c_str());
    return !engine.get_error();
  }
  std::vector<std::string> folder_entries() {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.path().c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  XML_preset_engine engine;
  TempFolder folder;
};

// A valid preset padded with a trailing comment to exactly `size` bytes.
std::string padded_preset(std::size_t size) {
  std::string text = valid_body;
  text += "<!--";
  text.append(size - text.size() - 3, 'x');
  text += "-->";
  return text;
}

TEST_F(PresetFiles, ReaderRefusesWhatIsNotASmallRegularFile) {
  std::string fifo = folder.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string sub = folder.file("folder");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  std::string big = folder.file("big.xml");
  write_whole_file(big, padded_preset(70 * 1024));
  std::string just_over = folder.file("over.xml");
  write_whole_file(just_over, padded_preset(kd19_settings_file_max_bytes + 1));
  std::string at_limit = folder.file("limit.xml");
  write_whole_file(at_limit, padded_preset(kd19_settings_file_max_bytes));
  std::string deep = folder.file("deep.xml");
  std::string nesting;
  for (int i = 0; i < 8000; ++i) nesting += "<a>";
  for (int i = 0; i < 8000; ++i) nesting += "</a>";
  write_whole_file(deep, nesting + valid_body);
  std::string deep_inside = folder.file("deep_inside.xml");
  std::string inner = valid_body;
  inner.insert(inner.find("<parameter>"), nesting);
  write_whole_file(deep_inside, inner);

  engine.set_parameter("mode", 0.25f);
  for (const std::string& path : {fifo, sub, big, just_over, deep, deep_inside, folder.file("missing.xml")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(load(path));
    EXPECT_FLOAT_EQ(engine.get_parameter("mode"), 0.25f);
  }
  EXPECT_TRUE(load(at_limit));
  EXPECT_FLOAT_EQ(engine.get_parameter("mode"), 0.5f);
}

TEST_F(PresetFiles, SaveReplacesAtomicallyAndKeepsLinksAndPermissions) {
  std::string path = folder.file("preset.xml");
  write_whole_file(path, "old contents");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  std::string link = folder.file("link.xml");
  ASSERT_EQ(symlink("preset.xml", link.c_str()), 0);

  engine.set_parameter("mode", 0.5f);
  ASSERT_TRUE(save(link));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(read_whole_file(path).find("<value>0.50000</value>"), std::string::npos);
  EXPECT_EQ(folder_entries(), (std::vector<std::string>{"link.xml", "preset.xml"}));
}

TEST_F(PresetFiles, SaveRefusesToReplaceWhatIsNotARegularFile) {
  std::string fifo = folder.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string sub = folder.file("folder");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  std::string dangling = folder.file("dangling");
  ASSERT_EQ(symlink("nowhere/at/all", dangling.c_str()), 0);

  for (const std::string& path : {fifo, sub, dangling, folder.file("missing/preset.xml")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(save(path));
  }
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat(sub.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(folder_entries(), (std::vector<std::string>{"dangling", "fifo", "folder"}));
}

TEST_F(PresetFiles, FailedWriteLeavesTheOldFileAndReportsFailure) {
  std::string path = folder.file("state");
  ASSERT_TRUE(save(path));
  const std::string old = read_whole_file(path);

  // A child whose files may not grow past 100 bytes: the write fails midway.
  engine.set_parameter("mode", 0.75f);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    engine.clear_error();
    engine.save_preset(path.c_str());
    _exit(engine.get_error() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
  EXPECT_EQ(read_whole_file(path), old);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"state"});

  // A folder we may not write to (root writes anyway, so only for others).
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
    EXPECT_FALSE(save(path));
    chmod(folder.path().c_str(), 0755);
    EXPECT_EQ(read_whole_file(path), old);
  }

  // A value that cannot be written fails before the file is touched.
  engine.set_parameter("mode", std::nanf(""));
  EXPECT_FALSE(save(path));
  EXPECT_EQ(read_whole_file(path), old);
}

// A save killed before its rename leaves its temporary file, which nothing
// else would ever remove: the next save of the same path removes those whose
// process has ended. It keeps those of a live process (another instance
// saving right now) and of its own, and anything not named as its own
// temporary files are.
TEST_F(PresetFiles, SaveRemovesTemporaryFilesThatEndedProcessesLeft) {
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const pid_t alive = fork();
  ASSERT_GE(alive, 0);
  if (alive == 0) {
    pause();
    _exit(0);
  }
  const std::string gone = std::to_string(ended), live = std::to_string(alive), own = std::to_string(getpid());
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".preset.xml.tmp-" + gone + "-0", true},  {".preset.xml.tmp-" + gone + "-4294967295", true},
      {".preset.xml.tmp-" + live + "-3", false}, {".preset.xml.tmp-" + own + "-7", false},
      {".other.xml.tmp-" + gone + "-0", false},  {".preset.xml.tmp-" + gone + "-0x", false},
      {".preset.xml.tmp-" + gone, false},        {".preset.xml.tmp--" + gone + "-0", false},
      {"preset.xml.tmp-" + gone + "-1", false},
  };
  for (const auto& c : cases) write_whole_file(folder.file(c.name), "half a save");
  // Only files: a folder or a link of that name is nobody's temporary file.
  const std::string folder_name = ".preset.xml.tmp-" + gone + "-8", link_name = ".preset.xml.tmp-" + gone + "-9";
  ASSERT_EQ(mkdir(folder.file(folder_name).c_str(), 0700), 0);
  ASSERT_EQ(symlink("preset.xml", folder.file(link_name).c_str()), 0);

  ASSERT_TRUE(save(folder.file("preset.xml")));
  kill(alive, SIGKILL);
  waitpid(alive, nullptr, 0);
  std::vector<std::string> want{"preset.xml", folder_name, link_name};
  for (const auto& c : cases)
    if (!c.removed) want.push_back(c.name);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(folder_entries(), want);
}

class CommaLocale : public PresetFiles {
protected:
  void SetUp() override {
    if (!enter_comma_locale(folder.path())) {
      leave_comma_locale();
      GTEST_SKIP() << "cannot set up the de_DE.UTF-8 locale";
    }
  }
  void TearDown() override { leave_comma_locale(); }
};

TEST_F(CommaLocale, NumbersAreWrittenAndReadInCNotation) {
  std::string path = folder.file("comma.xml");
  engine.set_parameter("mode", 0.5f);
  ASSERT_TRUE(save(path));
  EXPECT_NE(read_whole_file(path).find("<value>0.50000</value>"), std::string::npos);

  write_whole_file(path, std::string(valid_body).replace(std::string(valid_body).find("0.5"), 3, "0.64646"));
  ASSERT_TRUE(load(path));
  EXPECT_FLOAT_EQ(engine.get_parameter("mode"), 0.64646f);

  write_whole_file(path, std::string(valid_body).replace(std::string(valid_body).find("0.5"), 3, "0,5"));
  EXPECT_FALSE(load(path));
  EXPECT_FLOAT_EQ(engine.get_parameter("mode"), 0.64646f);
}

}  // namespace
