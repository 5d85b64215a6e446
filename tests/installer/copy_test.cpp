// The copy command that root runs, run here as root straight onto small
// filesystems of its own: a tmpfs in a private mount namespace, with an older
// installation on it. A full or read-only target leaves the old files byte
// for byte, no partial file, no folder it made and no space taken; with room
// it replaces them whole. Needs root and a mount namespace; skipped otherwise.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "installer_copy.h"
#include "temp_dir.h"

namespace {

unsigned mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every name below `folder`, hidden ones too, as "a", "a/b", sorted.
std::string listing(const std::string& folder) {
  return run_and_read("cd '" + folder + "' && find . -mindepth 1 | sed 's|^\\./||' | LC_ALL=C sort | tr '\\n' ' '");
}

// The command as root, directly: its exit status and what it said.
int run(const installer_command& c, std::string* said) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(c.program.c_str())};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    umask(077);  // sudo hands the user's umask on
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) said->append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CopyOntoSmallFilesystem : public testing::Test {
protected:
  static void SetUpTestSuite() { why_not = enter_private_mount_namespace(); }
  void SetUp() override {
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    ASSERT_FALSE(tmp.path().empty());
    // The new program: 1 MiB that does not compress, packed as the payload is.
    ASSERT_EQ(mkdir(tmp.at("src").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tmp.at("src/apps").c_str(), 0755), 0);
    ASSERT_EQ(std::system(("head -c 1048576 /dev/urandom > '" + tmp.at("src/apps/prog") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("tar -czf '" + tmp.at("p.tar.gz") + "' -C '" + tmp.at("src") + "' ./apps").c_str()), 0);
    std::ofstream(tmp.at("icon.png")) << "new icon";
    target = tmp.at("fs");
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  }
  void TearDown() override {
    if (mounted) umount2(target.c_str(), MNT_DETACH);
  }
  // A tmpfs of `kib` KiB holding the older installation: the program (64 KiB)
  // in its folder; no icon folder yet.
  void mount_old_installation(int kib, bool read_only) {
    const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
    ASSERT_EQ(mount("kd19-test", target.c_str(), "tmpfs", 0, options.c_str()), 0) << strerror(errno);
    mounted = true;
    ASSERT_EQ(mkdir((target + "/apps").c_str(), 0755), 0);
    ASSERT_EQ(std::system(("head -c 65536 /dev/urandom > '" + target + "/apps/prog'").c_str()), 0);
    chmod((target + "/apps/prog").c_str(), 0755);
    if (read_only) {
      ASSERT_EQ(mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    }
  }
  // The icon (into a folder that does not exist yet) first, then the program:
  // what the failure has to undo is a folder made and a file complete.
  installer_command copy() {
    installer_copy_plan plan;
    plan.add_folder(target);
    plan.add_file(tmp.at("icon.png"), "0644", target + "/icons/app.png");
    plan.add_member("./apps/prog", "0755", target + "/apps/prog");
    return plan.command(tmp.at("p.tar.gz"), "kd19-test");
  }
  unsigned long long free_blocks() {
    struct statvfs v {};
    return statvfs(target.c_str(), &v) == 0 ? v.f_bfree : 0;
  }

  static inline std::string why_not;
  TempDir tmp;
  std::string target;
  bool mounted = false;
};

TEST_F(CopyOntoSmallFilesystem, FullOrReadOnlyTargetKeepsTheOldInstallation) {
  struct target_case {
    const char* name;
    bool read_only;
    const char* cause;  // in the last line said
  };
  for (const target_case& c :
       {target_case{"full", false, "Wrote only"}, target_case{"read-only", true, "Read-only file system"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(mount_old_installation(512, c.read_only));
    const std::string old = file_contents(target + "/apps/prog");
    const std::string before = listing(target);
    const unsigned long long room = free_blocks();
    std::string said;
    EXPECT_NE(run(copy(), &said), 0) << said;
    EXPECT_TRUE(file_contents(target + "/apps/prog") == old) << "the old program, byte for byte";
    EXPECT_EQ(mode_of(target + "/apps/prog"), 0755u);
    EXPECT_EQ(listing(target), before) << "no partial file, no temporary name, no folder made";
    EXPECT_EQ(free_blocks(), room) << "the space it took is given back";
    EXPECT_NE(said.find(c.cause), std::string::npos) << said;
    ASSERT_EQ(umount2(target.c_str(), MNT_DETACH), 0);
    mounted = false;
  }
}

// With room: both files replaced whole, with their modes whatever the umask,
// the icon folder made, nothing else left.
TEST_F(CopyOntoSmallFilesystem, WithRoomEveryFileIsReplacedWhole) {
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(4096, false));
  std::string said;
  EXPECT_EQ(run(copy(), &said), 0) << said;
  EXPECT_TRUE(file_contents(target + "/apps/prog") == file_contents(tmp.at("src/apps/prog")));
  EXPECT_EQ(file_contents(target + "/icons/app.png"), "new icon");
  EXPECT_EQ(mode_of(target + "/apps/prog"), 0755u);
  EXPECT_EQ(mode_of(target + "/icons"), 0755u);
  EXPECT_EQ(mode_of(target + "/icons/app.png"), 0644u);
  EXPECT_EQ(listing(target), "apps apps/prog icons icons/app.png ");
}

}  // namespace
