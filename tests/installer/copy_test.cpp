// The copy command that root runs, run here as root straight onto small
// filesystems of its own: a tmpfs in a private mount namespace, with an older
// installation on it. A full or read-only target leaves the old files byte
// for byte, no partial file, no folder it made and no space taken; with room
// it replaces them whole. Needs root and a mount namespace; skipped otherwise.
#include <gtest/gtest.h>
#include <grp.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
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
    setpgid(0, 0);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  setpgid(pid, pid);
  // A copy that blocks (opening a FIFO, say) fails the test instead of
  // hanging it: after a minute its whole process group is ended.
  char buf[512];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) {
      said->append("\n[blocked: ended after a minute]");
      kill(-pid, SIGKILL);
      break;
    }
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    said->append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) said->append("\n[ended by signal " + std::to_string(WTERMSIG(status)) + "]");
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
  for (const target_case& c : {target_case{"full", false, "/fs/apps: the disk is full\n"},
                               target_case{"read-only", true, "Read-only file system"}}) {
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

// Another local user (nobody) at work in the folder while root copies: it
// watches the folder and swaps every name that appears for a link to a file
// only root may read, and it has planted, beforehand, links under the names
// root would use. Root must never write through one of them: where that user
// could swap names (a folder others may write without the sticky bit, or one
// below such a folder) the copy is refused with the reason, and writes
// nothing; in a sticky folder it installs, replacing a planted link with the
// file itself.
class OtherUserInTheFolder : public CopyOntoSmallFilesystem {
protected:
  void TearDown() override {
    stop_swapper();
    CopyOntoSmallFilesystem::TearDown();
  }
  // Every name created in `folder` is at once replaced by a link to `secret`.
  void start_swapper(const std::string& folder, const std::string& secret) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      close(ready[0]);
      if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
        _exit(2);
      const int in = inotify_init();
      if (in < 0 || inotify_add_watch(in, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) _exit(3);
      if (write(ready[1], "r", 1) != 1) _exit(4);
      alignas(inotify_event) char buf[4096];
      std::string mine;
      for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n <= 0) _exit(0);
        for (char* at = buf; at < buf + n;) {
          const inotify_event* e = reinterpret_cast<const inotify_event*>(at);
          at += sizeof(inotify_event) + e->len;
          if (!e->len || e->name == mine) continue;
          const std::string path = folder + "/" + e->name;
          if (unlink(path.c_str()) == 0 && symlink(secret.c_str(), path.c_str()) == 0) mine = e->name;
        }
      }
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the other user's watch did not start";
    close(ready[0]);
  }
  void stop_swapper() {
    if (swapper <= 0) return;
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    swapper = -1;
  }
  pid_t swapper = -1;
};

TEST_F(OtherUserInTheFolder, RootNeverWritesThroughTheirLinks) {
  struct folder_case {
    const char* name;
    const char* parent_mode;  // the folder above the plug-ins folder
    mode_t mode;              // the plug-ins folder
    gid_t group;
    bool refused;
  };
  const folder_case cases[] = {
      {"shared 0777", "0755", 0777, 0, true},
      {"writable by another group", "0755", 0775, 65534, true},
      {"below a folder others may write", "0777", 0755, 0, true},
      {"sticky 1777", "0755", 01777, 0, false},
  };
  chmod(tmp.path().c_str(), 0755);
  const std::string secret = tmp.at("secret");
  const std::string secret_text = "root only\n";
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  const std::string fifo = target + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const std::string parent = target + "/studio", folder = parent + "/vst";
  for (const folder_case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(secret) << secret_text; }
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(std::system(("rm -rf '" + parent + "'").c_str()), 0);
    ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(parent.c_str(), std::strtoul(c.parent_mode, nullptr, 8)), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    ASSERT_EQ(chown(folder.c_str(), 0, c.group), 0);
    // Planted before the run: the plug-in's name as a link to root's file,
    // and the names root used to write first as links to a FIFO.
    ASSERT_EQ(symlink(secret.c_str(), (folder + "/KD19.so").c_str()), 0);
    for (const char* next : {"/.KD19.so.kd19-test", "/.prog.kd19-test"})
      ASSERT_EQ(symlink(fifo.c_str(), (folder + next).c_str()), 0);
    ASSERT_EQ(lchown((folder + "/KD19.so").c_str(), 65534, 65534), 0);
    ASSERT_NO_FATAL_FAILURE(start_swapper(folder, secret));
    installer_copy_plan plan;
    plan.add_folder(folder);
    plan.add_member("./apps/prog", "0644", folder + "/KD19.so");
    std::string said;
    const int status = run(plan.command(tmp.at("p.tar.gz"), "kd19-test"), &said);
    stop_swapper();
    EXPECT_EQ(file_contents(secret), secret_text) << said;
    EXPECT_EQ(mode_of(secret), 0600u);
    struct stat st {};
    ASSERT_EQ(lstat((folder + "/KD19.so").c_str(), &st), 0);
    if (c.refused) {
      EXPECT_NE(status, 0) << said;
      EXPECT_NE(said.find("other users may write here (no sticky bit)"), std::string::npos) << said;
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "nothing replaced";
    } else {
      EXPECT_EQ(status, 0) << said;
      EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0) << "the link itself replaced by root's file";
      EXPECT_TRUE(file_contents(folder + "/KD19.so") == file_contents(tmp.at("src/apps/prog")));
      EXPECT_EQ(mode_of(folder + "/KD19.so"), 0644u);
    }
    EXPECT_EQ(run_and_read("ls -A '" + folder + "' | grep -c '^\\.kd19-'"), "0\n") << "no staging folder left";
  }
}

// The renames are one step: with the last target immutable, none of the
// files goes in, the ones replaced first come back byte for byte, and the
// last line said is the refusal's own reason.
TEST_F(CopyOntoSmallFilesystem, ImmutableTargetUndoesEveryRename) {
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  ASSERT_EQ(mkdir((target + "/icons").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((target + "/applications").c_str(), 0755), 0);
  { std::ofstream(target + "/icons/app.png") << "old icon"; }
  { std::ofstream(target + "/applications/app.desktop") << "old entry"; }
  const std::string entry = target + "/applications/app.desktop";
  if (std::system(("chattr +i '" + entry + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "this kernel's tmpfs has no immutable flag (chattr +i)";
  const std::string old_prog = file_contents(target + "/apps/prog");
  std::ofstream(tmp.at("app.desktop")) << "new entry";
  installer_copy_plan plan;
  plan.add_folder(target);
  plan.add_member("./apps/prog", "0755", target + "/apps/prog");
  plan.add_file(tmp.at("icon.png"), "0644", target + "/icons/app.png");
  plan.add_file(tmp.at("app.desktop"), "0644", entry);
  std::string said;
  const int status = run(plan.command(tmp.at("p.tar.gz"), "kd19-test"), &said);
  std::system(("chattr -i '" + entry + "'").c_str());
  EXPECT_NE(status, 0) << said;
  EXPECT_TRUE(file_contents(target + "/apps/prog") == old_prog) << "the old program, byte for byte";
  EXPECT_EQ(file_contents(target + "/icons/app.png"), "old icon");
  EXPECT_EQ(file_contents(entry), "old entry");
  EXPECT_EQ(listing(target), "applications applications/app.desktop apps apps/prog icons icons/app.png ");
  while (!said.empty() && said.back() == '\n') said.pop_back();
  const std::string last = said.substr(said.rfind('\n') + 1);
  EXPECT_NE(last.find("Operation not permitted"), std::string::npos) << said;
}

}  // namespace
