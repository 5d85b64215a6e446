// Preset files on disk: what the reader refuses at once, atomic saves, and
// numbers under a decimal-comma locale.
#include "preset_file_io.h"
#include "preset_test_util.h"
#include "test_users.h"
#include "program_presets.h"
#include "xml_preset_engine.h"
#include "skip_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
// else would ever remove: the next save of the same path removes those that
// nobody holds a lock on (a writer holds one on its own until its rename). It
// keeps one that a live writer holds, in whichever process (this one too),
// and anything not named as its own temporary files are.
TEST_F(PresetFiles, SaveRemovesTemporaryFilesThatEndedProcessesLeft) {
  const std::string held_elsewhere = ".preset.xml.tmp-5-3", held_here = ".preset.xml.tmp-6-7";
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".preset.xml.tmp-1-0", true}, {".preset.xml.tmp-99999999-4294967295", true},
      {held_elsewhere, false},       {held_here, false},
      {".other.xml.tmp-1-0", false}, {".preset.xml.tmp-1-0x", false},
      {".preset.xml.tmp-1", false},  {".preset.xml.tmp--1-0", false},
      {"preset.xml.tmp-1-1", false},
  };
  for (const auto& c : cases) write_whole_file(folder.file(c.name), "half a save");
  // Only files: a folder or a link of that name is nobody's temporary file.
  const std::string folder_name = ".preset.xml.tmp-1-8", link_name = ".preset.xml.tmp-1-9";
  ASSERT_EQ(mkdir(folder.file(folder_name).c_str(), 0700), 0);
  ASSERT_EQ(symlink("preset.xml", folder.file(link_name).c_str()), 0);

  const int here = open(folder.file(held_here).c_str(), O_RDONLY);
  ASSERT_GE(here, 0);
  ASSERT_EQ(flock(here, LOCK_EX), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = open(folder.file(held_elsewhere).c_str(), O_RDONLY);
    if (fd >= 0 && flock(fd, LOCK_EX) == 0) (void)!write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);

  ASSERT_TRUE(save(folder.file("preset.xml")));
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  close(here);
  std::vector<std::string> want{"preset.xml", folder_name, link_name};
  for (const auto& c : cases)
    if (!c.removed) want.push_back(c.name);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(folder_entries(), want);
}

namespace {

// Saves path count times; how many failed.
int failed_saves(const std::string& path, int count) {
  const std::string text = "a whole save\n";
  int failed = 0;
  for (int i = 0; i < count; ++i) failed += !kd19_write_file_atomic(path.c_str(), text.data(), text.size());
  return failed;
}

pid_t free_pid_here(pid_t from) {
  for (pid_t pid = from; pid > 300; --pid)
    if (kill(pid, 0) != 0 && errno == ESRCH) return pid;
  return 0;
}

}  // namespace

// Another PID namespace (a sandboxed copy, a container, a second machine
// sharing the home) saves into the same folder: its process ids mean nothing
// here, so its temporary files must not be taken for abandoned ones. A writer
// in a namespace of its own, given a pid that no process has here, saves
// continuously while this process does too; neither save may fail.
TEST_F(PresetFiles, WritersInOtherPidNamespacesKeepTheirTemporaryFiles) {
  const std::string path = folder.file("shared.xml");
  const pid_t foreign_pid = free_pid_here(30000);
  ASSERT_NE(foreign_pid, 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t outer = fork();
  ASSERT_GE(outer, 0);
  if (outer == 0) {
    close(report[0]);
    if (unshare(CLONE_NEWPID) != 0) {
      dprintf(report[1], "skip unshare: %s", std::strerror(errno));
      _exit(0);
    }
    const pid_t init = fork();  // pid 1 of the new namespace
    if (init == 0) {
      // The writer's pid is one that no process has outside; where that
      // cannot be arranged it keeps whatever pid it gets.
      if (FILE* last = std::fopen("/proc/sys/kernel/ns_last_pid", "w")) {
        std::fprintf(last, "%d", static_cast<int>(foreign_pid) - 1);
        std::fclose(last);
      }
      const pid_t writer = fork();
      if (writer == 0) {
        (void)!write(report[1], "r", 1);
        const int failed = failed_saves(path, 600);
        dprintf(report[1], "pid %d failed %d", static_cast<int>(getpid()), failed);
        _exit(0);
      }
      waitpid(writer, nullptr, 0);
      _exit(0);
    }
    waitpid(init, nullptr, 0);
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char buffer[128];
  ssize_t n = read(report[0], buffer, 1);
  if (n == 1 && buffer[0] == 'r') {
    // Save here for as long as the writer there saves.
    int failed_here = 0;
    pollfd done{report[0], POLLIN, 0};
    while (poll(&done, 1, 0) == 0) failed_here += failed_saves(path, 10);
    EXPECT_EQ(failed_here, 0);
  } else if (n == 1) {
    said.push_back(buffer[0]);
  }
  while ((n = read(report[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<std::size_t>(n));
  close(report[0]);
  waitpid(outer, nullptr, 0);
  if (said.rfind("skip", 0) == 0) GTEST_SKIP() << "no PID namespace of our own here (" << said << ")";
  std::printf("writer in its own namespace: %s (pid %d outside was free)\n", said.c_str(),
              static_cast<int>(foreign_pid));
  EXPECT_NE(said.find(" failed 0"), std::string::npos) << said;
  EXPECT_EQ(read_whole_file(path), "a whole save\n");
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"shared.xml"});
}

namespace {

std::string save_text(const std::string& path) {
  const std::string text = "the saver's preset\n";
  return kd19_write_file_atomic(path.c_str(), text.data(), text.size()) ? "saved"
                                                                        : std::string(kd19_write_failure_reason());
}

// Access lists in the kernel's attribute form: version 2, then a 16-bit tag,
// 16-bit permissions and 32-bit id per entry, little-endian.
const char* const access_list = "system.posix_acl_access";
const char* const default_list = "system.posix_acl_default";

void put_acl_entry(std::string& list, unsigned tag, unsigned perm, std::uint32_t id) {
  const unsigned char bytes[8] = {static_cast<unsigned char>(tag),      static_cast<unsigned char>(tag >> 8),
                                  static_cast<unsigned char>(perm),     0,
                                  static_cast<unsigned char>(id),       static_cast<unsigned char>(id >> 8),
                                  static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
  list.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A list for mode (the group bits becoming its mask) with the owning group's
// entry group_obj and one named entry: a user (tag 2) or a group (tag 8).
std::string acl_of(mode_t mode, unsigned group_obj, unsigned named_tag, std::uint32_t named_id, unsigned named_perm) {
  std::string list("\x02\x00\x00\x00", 4);
  const std::uint32_t none = 0xffffffffu;
  put_acl_entry(list, 0x01, (mode >> 6) & 7, none);
  if (named_tag == 0x02) put_acl_entry(list, 0x02, named_perm, named_id);
  put_acl_entry(list, 0x04, group_obj, none);
  if (named_tag == 0x08) put_acl_entry(list, 0x08, named_perm, named_id);
  put_acl_entry(list, 0x10, (mode >> 3) & 7, none);
  put_acl_entry(list, 0x20, mode & 7, none);
  return list;
}

// A file's list as raw bytes, or "none".
std::string acl_bytes(const std::string& path) {
  char buffer[1024];
  const ssize_t n = getxattr(path.c_str(), access_list, buffer, sizeof buffer);
  return n < 0 ? std::string("none") : std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

// A preset in a folder everyone may write (0777), its file saved over by
// another user. The replacement keeps the file's owner and group, mode and
// access list, or is not made: a saver who may not set that owner and group
// (root may; a user only on a file of their own whose group they are in) is
// refused with a reason and the file stays as it was, whole, even where the
// owner would still reach a new file of the saver's through the group or the
// others' bits. Users and groups named in the file's access list keep what it
// gave them, and a folder's default list does not replace the file's own
// (or its having none).
TEST_F(PresetFiles, SavingOverAnotherUsersPresetKeepsTheirAccess) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to create the test's users and group";
  TestUsers users;
  ASSERT_TRUE(users.make_group()) << "groupadd failed";
  ASSERT_TRUE(users.make_user("a", true) && users.make_user("b", true) && users.make_user("c", false, true))
      << "useradd failed";
  const group* team = getgrnam(users.group().c_str());
  ASSERT_NE(team, nullptr);
  const gid_t team_gid = team->gr_gid;
  const uid_t a = getpwnam(users.name("a").c_str())->pw_uid, b = getpwnam(users.name("b").c_str())->pw_uid,
              c = getpwnam(users.name("c").c_str())->pw_uid;
  const gid_t c_gid = getpwnam(users.name("c").c_str())->pw_gid;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  const std::string shared = folder.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  const auto open_to_all = [&] { return chown(shared.c_str(), 0, team_gid) == 0 && chmod(shared.c_str(), 0777) == 0; };
  ASSERT_TRUE(open_to_all());
  const std::string path = shared + "/team.xml";
  // The lists need a filesystem that keeps them; where the test folder's does
  // not, a tmpfs (which does) in a mount namespace of this program's own.
  const std::string probe = acl_of(0775, 7, 0, 0, 0);
  bool mounted = false;
  if (setxattr(shared.c_str(), default_list, probe.data(), probe.size(), 0) != 0) {
    ASSERT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << std::strerror(errno);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("kd19-acl", shared.c_str(), "tmpfs", 0, "mode=0777") != 0)
      GTEST_SKIP() << "no access lists on " << folder.path() << " and no tmpfs of our own: " << std::strerror(errno);
    mounted = true;
    ASSERT_TRUE(open_to_all());
  }
  struct Unmount {
    const std::string& at;
    bool mounted;
    ~Unmount() {
      if (mounted) umount2(at.c_str(), MNT_DETACH);
    }
  } unmount{shared, mounted};

  const char* const theirs = "belongs to ";
  const char* const group_not_kept = "cannot be kept: only a member of it may replace it";
  const struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    const char* saver;    // a user's tag, or "" for root
    const char* refused;  // the reason, or null when saved
    const char* named;    // the file's list gives rw to "u:<user>" or "g:<user's group>"; "": it has none
    unsigned group_obj;   // the owning group's entry in that list
    bool folder_default;  // the folder's default list gives c rw
  } cases[] = {
      {"the owner saves", a, team_gid, 0664, "a", nullptr, "", 0, false},
      {"root keeps owner and group", c, team_gid, 0640, "", nullptr, "", 0, false},
      // The owner would still reach a file of b's through the group or the
      // others' bits, but could no longer change its mode or give it away.
      {"group member over a group member's 0664 file", a, team_gid, 0664, "b", theirs, "", 0, false},
      {"group member over a group member's 0660 file", a, team_gid, 0660, "b", theirs, "", 0, false},
      {"owner outside the group", c, team_gid, 0664, "b", theirs, "", 0, false},
      {"file open to everyone, group not the saver's", c, c_gid, 0666, "b", theirs, "", 0, false},
      {"others may write, the group only read", c, c_gid, 0646, "b", theirs, "", 0, false},
      {"the owner's own file of a group they are not in", b, c_gid, 0664, "b", group_not_kept, "", 0, false},
      {"list names c, the owner saves", a, team_gid, 0660, "a", nullptr, "u:c", 6, false},
      {"list names c, a group member saves", a, team_gid, 0660, "b", theirs, "u:c", 6, false},
      {"list names c, root saves", a, team_gid, 0660, "", nullptr, "u:c", 6, false},
      {"list names c's group", a, team_gid, 0660, "a", nullptr, "g:c", 6, false},
      {"no list, the folder's default names c", a, team_gid, 0664, "a", nullptr, "", 0, true},
      {"list names c's group, the folder's default c", a, team_gid, 0660, "a", nullptr, "g:c", 6, true},
      {"owning group's entry narrower than the mask", a, team_gid, 0660, "b", theirs, "u:b", 4, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    (void)unlink(path.c_str());
    (void)removexattr(shared.c_str(), default_list);
    write_whole_file(path, "the owner's preset\n");
    ASSERT_EQ(chown(path.c_str(), k.owner, k.group), 0);
    ASSERT_EQ(chmod(path.c_str(), k.mode), 0);
    if (k.named[0] != '\0') {
      const passwd* named = getpwnam(users.name(k.named + 2).c_str());
      ASSERT_NE(named, nullptr);
      const std::string list = k.named[0] == 'u' ? acl_of(k.mode, k.group_obj, 0x02, named->pw_uid, 6)
                                                 : acl_of(k.mode, k.group_obj, 0x08, named->pw_gid, 6);
      ASSERT_EQ(setxattr(path.c_str(), access_list, list.data(), list.size(), 0), 0) << std::strerror(errno);
    }
    if (k.folder_default) {
      std::string list = acl_of(0775, 7, 0x02, c, 6);
      ASSERT_EQ(setxattr(shared.c_str(), default_list, list.data(), list.size(), 0), 0) << std::strerror(errno);
    }
    const std::string list_before = acl_bytes(path);
    const auto what_c_may = [&] {
      return as_user(users.name("c"), [&] {
        return std::string(access(path.c_str(), R_OK) == 0 ? "r" : "-") + (access(path.c_str(), W_OK) == 0 ? "w" : "-");
      });
    };
    const std::string c_before = what_c_may();
    const std::string said =
        k.saver[0] == '\0' ? save_text(path) : as_user(users.name(k.saver), [&] { return save_text(path); });
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, k.mode);
    EXPECT_EQ(st.st_uid, k.owner);
    EXPECT_EQ(st.st_gid, k.group);
    EXPECT_EQ(acl_bytes(path), list_before);
    EXPECT_EQ(what_c_may(), c_before);
    if (k.refused == nullptr) {
      EXPECT_EQ(said, "saved");
      EXPECT_EQ(read_whole_file(path), "the saver's preset\n");
    } else {
      EXPECT_NE(said.find(k.refused), std::string::npos) << said;
      EXPECT_EQ(read_whole_file(path), "the owner's preset\n");
    }
    // Whoever owned it may still write it, and change its mode.
    const passwd* owner = getpwuid(k.owner);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(as_user(owner->pw_name,
                      [&] {
                        return access(path.c_str(), W_OK) == 0 && chmod(path.c_str(), k.mode) == 0 ? "theirs" : "taken";
                      }),
              "theirs");
    std::vector<std::string> entries;
    if (DIR* d = opendir(shared.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) entries.push_back(e->d_name);
      closedir(d);
    }
    EXPECT_EQ(entries, std::vector<std::string>{"team.xml"});
  }
}

class CommaLocale : public PresetFiles {
protected:
  void SetUp() override {
    if (!enter_comma_locale(folder.path())) {
      leave_comma_locale();
      KD19_SKIP_UNLESS_CI("cannot set up the de_DE.UTF-8 locale");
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
