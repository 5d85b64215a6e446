// The copy program that root runs, run here as root straight onto small
// filesystems of its own: a tmpfs in a private mount namespace, with an older
// installation on it. A full or read-only target leaves the old files byte
// for byte, no partial file, no folder it made and no space taken; with room
// it replaces them whole; killed at any step, every file stays whole and the
// next run finishes or undoes the set. Other users (made by the test) at
// work in the folder never get root to write through their links. Needs root
// and a mount namespace; skipped otherwise.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "installer_copy.h"
#include "skip_report.h"
#include "temp_dir.h"
#include "test_users.h"

namespace {

unsigned mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every name below `folder`, hidden ones too, as "a", "a/b", sorted.
std::string listing(const std::string& folder) {
  return run_and_read("cd '" + folder + "' && find . -mindepth 1 | sed 's|^\\./||' | LC_ALL=C sort | tr '\\n' ' '");
}

using settings = std::vector<std::pair<std::string, std::string>>;

// The command as root, directly, with the test settings given: its exit
// status (-1 when a signal ended it, that signal in `signal`) and what it
// said. `in_child` runs in the new process just before the program.
int run(const installer_command& c, std::string* said, const settings& env = {}, int* signal = nullptr,
        const std::function<void()>& in_child = {}) {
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
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (in_child) in_child();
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
  if (signal) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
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
    return plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), 0);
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

// The icon's or the desktop entry's folder on a disk that is full (a full
// tmpfs mounted there), the program's with room: the last line names that
// folder and says the disk is full, and nothing is replaced.
TEST_F(CopyOntoSmallFilesystem, FullDiskForTheIconOrTheEntryNamesItsFolder) {
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  std::ofstream(tmp.at("app.desktop")) << "new entry";
  const std::string old_prog = file_contents(target + "/apps/prog");
  for (const char* full : {"icons", "applications"}) {
    SCOPED_TRACE(full);
    const std::string folder = target + "/" + full;
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mount("kd19-full", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0) << strerror(errno);
    std::system(("head -c 1048576 /dev/zero > '" + folder + "/filler' 2>/dev/null").c_str());
    installer_copy_plan plan;
    plan.add_folder(target);
    plan.add_member("./apps/prog", "0755", target + "/apps/prog");
    plan.add_file(tmp.at("icon.png"), "0644", target + "/icons/app.png");
    plan.add_file(tmp.at("app.desktop"), "0644", target + "/applications/app.desktop");
    std::string said;
    EXPECT_NE(run(plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), 0), &said), 0) << said;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    EXPECT_EQ(said.substr(said.rfind('\n') + 1), folder + ": the disk is full") << said;
    EXPECT_TRUE(file_contents(target + "/apps/prog") == old_prog) << "the old program, byte for byte";
    EXPECT_EQ(listing(folder), "filler ") << "nothing left in the full folder";
    ASSERT_EQ(umount2(folder.c_str(), MNT_DETACH), 0);
    ASSERT_EQ(rmdir(folder.c_str()), 0);
  }
}

// A folder whose name holds control characters (ESC, TAB, LF) is refused
// with its name escaped, so the reason is one line: the log and the panel
// take it whole.
TEST_F(CopyOntoSmallFilesystem, RefusedFolderWithControlCharactersIsOneLine) {
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  const std::string folder = target + "/sh\x1b[31mared\tx\ny";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  installer_copy_plan plan;
  plan.add_folder(folder);
  plan.add_member("./apps/prog", "0644", folder + "/KD19.so");
  std::string said;
  EXPECT_NE(run(plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), 0), &said), 0) << said;
  EXPECT_NE(said.find("\n" + target + "/sh\\x1B[31mared\\tx\\ny: other users may write here (no sticky bit)\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(listing(folder), "");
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
  const int status = run(plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), 0), &said);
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

// Root's copy starts from an environment of its own, whatever door it came
// through: started as root with a gzip of someone else's early on PATH, or
// TAR_OPTIONS naming a program, it runs neither and installs.
TEST_F(CopyOntoSmallFilesystem, RunsNothingOfTheCallersEnvironment) {
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(4096, false));
  const std::string bin = tmp.at("bin"), mark = tmp.at("mark");
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  for (const char* name : {"gzip", "evil"}) {
    std::ofstream(bin + "/" + name) << "#!/bin/sh\necho " << name << " >> " << mark << "\nexec /bin/gzip \"$@\"\n";
    ASSERT_EQ(chmod((bin + "/" + name).c_str(), 0755), 0);
  }
  const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  for (const settings& env :
       {settings{{"PATH", bin + ":" + path}}, settings{{"TAR_OPTIONS", "--use-compress-program=" + bin + "/evil"}}}) {
    SCOPED_TRACE(env[0].first);
    std::remove(mark.c_str());
    std::string said;
    EXPECT_EQ(run(copy(), &said, env), 0) << said;
    EXPECT_EQ(file_contents(mark), "") << "a program of the caller's ran as root";
    EXPECT_TRUE(file_contents(target + "/apps/prog") == file_contents(tmp.at("src/apps/prog")));
  }
}

// An ACL that lets another user write is refused however long it is: as
// one of 11 entries, and as one of 601 (more than 4,096 bytes, more than a
// fixed buffer takes). Nothing is made below the refused folder.
TEST_F(CopyOntoSmallFilesystem, LongAclGivingAnotherUserWriteIsRefused) {
  if (access("/usr/bin/setfacl", X_OK) != 0) KD19_SKIP_UNLESS_CI("setfacl (acl) is not installed");
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  const unsigned writer = 3900000;  // ids nobody has: the reason names the number
  ASSERT_EQ(getpwuid(writer), nullptr);
  for (const int readers : {10, 600}) {
    SCOPED_TRACE(std::to_string(readers + 1) + " entries");
    const std::string folder = target + "/acl" + std::to_string(readers);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string entries;
    for (int i = 1; i <= readers; ++i) entries += "u:" + std::to_string(writer + i) + ":r-x,";
    entries += "u:" + std::to_string(writer) + ":rwx";
    ASSERT_EQ(std::system(("setfacl -m " + entries + " '" + folder + "'").c_str()), 0);
    installer_copy_plan plan;
    plan.add_folder(folder + "/sub");
    plan.add_member("./apps/prog", "0644", folder + "/sub/KD19.so");
    std::string said;
    EXPECT_EQ(run(plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), 0), &said), 1) << said;
    EXPECT_NE(said.find(folder + ": other users may write here (ACL entry for " + std::to_string(writer) + ")\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(listing(folder), "") << "nothing made in the refused folder";
  }
}

// Paths the copy cannot take as they are: each refused with its reason
// (status 2) before anything is made, or, where only "." and ".." stand in
// the way, taken as the folder they name, and no folder made on the way
// stays behind.
TEST_F(CopyOntoSmallFilesystem, PathsAreAbsoluteAndResolvedBeforeAnythingIsMade) {
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  ASSERT_EQ(chdir(target.c_str()), 0);  // a relative path must not mean "from here"
  struct path_case {
    const char* name;
    std::vector<std::string> args;  // after the archive and the user's id
    int status;
    std::string said;     // in what it says
    std::string listing;  // the filesystem's after the run
  };
  const std::string before = "apps apps/prog ", n = target + "/apps/n.so";
  const path_case cases[] = {
      {"relative folder",
       {"folder", "rel/x", "member", "0644", "./apps/prog", n},
       2,
       "kd19-copy: rel/x: not an absolute path\n",
       before},
      {"relative target",
       {"member", "0644", "./apps/prog", "rel/n.so"},
       2,
       "kd19-copy: rel/n.so: not an absolute path\n",
       before},
      {"the root folder as the target",
       {"member", "0644", "./apps/prog", "/"},
       2,
       "kd19-copy: /: names no file\n",
       before},
      {"a folder as the target",
       {"member", "0644", "./apps/prog", target + "/apps/.."},
       2,
       "kd19-copy: " + target + "/apps/..: names no file\n",
       before},
      {"a bad mode", {"member", "9", "./apps/prog", n}, 2, "kd19-copy: 9: not a file mode\n", before},
      {"through a folder not there yet and back",
       {"folder", target + "/d/../d2/../d", "member", "0644", "./apps/prog", target + "/d/../d2/../d/n.so"},
       0,
       "",
       "apps apps/prog d d/n.so "},
  };
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_and_read("rm -rf '" + target + "/d' '" + target + "/d2' '" + target + "/rel' '" + n + "'");
    installer_command command{KD19_COPY_PROGRAM, {tmp.at("p.tar.gz"), "0"}};
    command.args.insert(command.args.end(), c.args.begin(), c.args.end());
    std::string said;
    EXPECT_EQ(run(command, &said), c.status) << said;
    if (!c.said.empty()) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    EXPECT_EQ(listing(target), c.listing) << said;
    EXPECT_NE(access("/rel", F_OK), 0) << "nothing made from /";
  }
  ASSERT_EQ(chdir("/"), 0);
}

// Recovery acts only on what a run of this program staged in that folder.
// Here root's own 0700 staging folders (as one on a stick prepared
// elsewhere would be) hold journals that name a root-only file in another
// folder, by a name with "..", by a path from /, through a folder path with
// "..", or through another folder's staging folder (with a journal of its
// own, or none), or name a folder other users may write, no stage of their
// own folder, or sit on a filesystem mounted there. The next run into the
// folder installs its own file and leaves each such stage as it is, saying
// so; the root-only file is never touched.
TEST_F(CopyOntoSmallFilesystem, RecoveryTouchesOnlyWhatThisProgramStagedThere) {
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  const std::string folder = target + "/plug", vdir = target + "/vdir", victim = vdir + "/victim",
                    shared = target + "/shared";
  const std::string prefix = installer_copy_plan::kStagePrefix;
  const std::string planted = prefix + std::string(24, 'a'), theirs = prefix + std::string(24, 'b');
  auto journal = [](const std::vector<std::string>& fields) {
    std::string j;
    for (const std::string& f : fields) j.append(f).push_back('\0');
    return j;
  };
  // A stage of root's (0700) holding a staged file and, unless empty, a journal.
  auto make_stage = [&](const std::string& at, const std::string& text) {
    mkdir(at.c_str(), 0700);
    ASSERT_EQ(chmod(at.c_str(), 0700), 0);
    { std::ofstream(at + "/new.1") << "staged elsewhere"; }
    if (!text.empty()) std::ofstream(at + "/journal", std::ios::binary) << text;
  };
  struct stat st {};
  struct journal_case {
    const char* name;
    std::function<std::string(const std::string& ino)> set_up;  // the planted stage's journal
    std::string why;  // the reason said; empty: the set is undone, the other stage removed
  };
  const journal_case cases[] = {
      {"a file name with ..",
       [&](const std::string& ino) {
         return journal({"S", folder, planted, "F", "0", "1", "../vdir/victim", ino});
       },
       "its journal names the file ../vdir/victim"},
      {"a file name from /",
       [&](const std::string& ino) {
         return journal({"S", folder, planted, "F", "0", "1", victim, ino});
       },
       "its journal names the file " + victim},
      {"a folder path with ..",
       [&](const std::string& ino) {
         make_stage(vdir + "/" + theirs, journal({"S", vdir, theirs}));
         return journal({"S", folder, planted, "S", folder + "/../vdir", theirs, "F", "1", "1", "victim", ino});
       },
       "its journal names the folder " + folder + "/../vdir"},
      {"another folder's stage, with its own journal",
       [&](const std::string& ino) {
         make_stage(vdir + "/" + theirs, journal({"S", vdir, theirs}));
         return journal({"S", folder, planted, "S", vdir, theirs, "F", "1", "1", "victim", ino});
       },
       "its journal and that of " + vdir + "/" + theirs + " differ"},
      {"another folder's stage without a journal",
       [&](const std::string& ino) {
         make_stage(vdir + "/" + theirs, "");
         return journal({"S", folder, planted, "S", vdir, theirs, "F", "1", "1", "victim", ino});
       },
       ""},
      {"not its own folder's stage",
       [&](const std::string& ino) {
         make_stage(vdir + "/" + theirs, "");
         return journal({"S", vdir, theirs, "F", "0", "1", "victim", ino});
       },
       "its journal names other staging folders"},
      {"a folder other users may write",
       [&](const std::string& ino) {
         mkdir(shared.c_str(), 0755);
         EXPECT_EQ(chown(shared.c_str(), 3900000, 3900000), 0);
         make_stage(shared + "/" + theirs, journal({"S", shared, theirs}));
         return journal({"S", folder, planted, "S", shared, theirs, "F", "1", "1", "victim", ino});
       },
       "its journal names " + shared + ", which this run may not write"},
      {"a filesystem mounted on the stage",
       [&](const std::string& ino) {
         mkdir((folder + "/" + planted).c_str(), 0700);
         EXPECT_EQ(mount("kd19-stage", (folder + "/" + planted).c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0);
         return journal({"S", folder, planted, "F", "0", "1", "KD19.so", ino});
       },
       "not a staging folder of this program's"},
  };
  for (const journal_case& c : cases) {
    SCOPED_TRACE(c.name);
    umount2((folder + "/" + planted).c_str(), MNT_DETACH);
    run_and_read("rm -rf '" + folder + "' '" + vdir + "' '" + shared + "'");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(vdir.c_str(), 0755), 0);
    { std::ofstream(victim) << "root only\n"; }
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    const std::string text = c.set_up(std::to_string(static_cast<unsigned long long>(st.st_ino)));
    make_stage(folder + "/" + planted, text);
    const std::string planted_before = listing(folder + "/" + planted), vdir_before = listing(vdir);
    installer_copy_plan plan;
    plan.add_folder(folder);
    plan.add_member("./apps/prog", "0644", folder + "/KD19.so");
    std::string said;
    EXPECT_EQ(run(plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), 0), &said), 0) << said;
    EXPECT_EQ(file_contents(victim), "root only\n") << said;
    EXPECT_EQ(mode_of(victim), 0600u) << said;
    EXPECT_TRUE(file_contents(folder + "/KD19.so") == file_contents(tmp.at("src/apps/prog"))) << said;
    if (c.why.empty()) {
      EXPECT_NE(said.find("kd19-copy: undid an interrupted installation\n"), std::string::npos) << said;
      EXPECT_EQ(listing(vdir), "victim ") << "the stage without a journal removed, its file never placed\n" << said;
      EXPECT_EQ(listing(folder), "KD19.so ") << said;
    } else {
      EXPECT_NE(said.find("kd19-copy: " + folder + "/" + planted + ": left alone: " + c.why + "\n"), std::string::npos)
          << said;
      EXPECT_EQ(said.find("an interrupted installation"), std::string::npos) << said;
      EXPECT_EQ(listing(folder + "/" + planted), planted_before) << said;
      EXPECT_EQ(listing(vdir), vdir_before) << said;
    }
  }
  umount2((folder + "/" + planted).c_str(), MNT_DETACH);
}

// Killed (SIGKILL) at every step that changes the filesystem, one step per
// run: a file being replaced is never missing, nor partly written, at any
// moment; the next run into those folders, before anything else, finishes
// the set (once it was committed) or undoes it, whole, and leaves no staging
// folder; a run after that installs the new set.
//
// Each step costs three runs of the copy program, which a sanitizer build
// on a busy machine makes minutes in all: the steps are dealt out to
// KD19_KILL_SLICES slices, each a test (and a ctest entry) of its own.
// Slice s kills at steps s + 1, s + 1 + KD19_KILL_SLICES, ... until a run
// goes through to the end.
class KilledAtEveryStep : public CopyOntoSmallFilesystem, public testing::WithParamInterface<int> {};

TEST_P(KilledAtEveryStep, TheNextRunFinishesOrUndoes) {
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  const std::string prog = target + "/apps/prog", icon = target + "/icons/app.png",
                    entry = target + "/applications/app.desktop";
  ASSERT_EQ(mkdir((target + "/icons").c_str(), 0755), 0);
  { std::ofstream(icon) << "old icon"; }
  std::ofstream(tmp.at("app.desktop")) << "new entry";
  const std::string old_prog = file_contents(prog), new_prog = file_contents(tmp.at("src/apps/prog"));
  // The program and the icon replace older ones; the entry is new, in a
  // folder made for it.
  installer_copy_plan plan;
  plan.add_folder(target);
  plan.add_member("./apps/prog", "0755", prog);
  plan.add_file(tmp.at("icon.png"), "0644", icon);
  plan.add_file(tmp.at("app.desktop"), "0644", entry);
  const installer_command copy = plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), 0);
  auto restore_old = [&] {
    run_and_read("rm -rf '" + target + "'/* '" + target + "'/.[!.]* 2>&1");
    mkdir((target + "/apps").c_str(), 0755);
    mkdir((target + "/icons").c_str(), 0755);
    { std::ofstream(prog, std::ios::binary) << old_prog; }
    chmod(prog.c_str(), 0755);
    std::ofstream(icon) << "old icon";
  };
  enum { kOld, kNew, kOther };
  auto state_of = [&](const std::string& path, const std::string& old_text, const std::string& new_text) {
    const std::string now = file_contents(path);
    struct stat st {};
    if (old_text.empty() && lstat(path.c_str(), &st) != 0) return kOld;  // not there before, not there now
    return now == old_text && lstat(path.c_str(), &st) == 0 ? kOld : now == new_text ? kNew : kOther;
  };
  int steps = 0;
  for (int n = GetParam() + 1; n < 400; n += KD19_KILL_SLICES) {
    SCOPED_TRACE("killed at step " + std::to_string(n));
    restore_old();
    std::string said;
    int signal = 0;
    const int status = run(copy, &said, {{"KD19_COPY_STOP_AT", std::to_string(n)}}, &signal);
    if (signal == 0) {
      ASSERT_EQ(status, 0) << said;
      steps = n - 1;
      break;
    }
    ASSERT_EQ(signal, SIGKILL) << said;
    // Right after the kill: each file old or new, whole.
    const int p = state_of(prog, old_prog, new_prog), i = state_of(icon, "old icon", "new icon"),
              e = state_of(entry, "", "new entry");
    EXPECT_NE(p, kOther) << "the program is missing or partial";
    EXPECT_NE(i, kOther) << "the icon is missing or partial";
    EXPECT_NE(e, kOther) << "the entry is partial";
    // The next run into those folders (here one that copies nothing) sets
    // the whole set one way.
    installer_copy_plan next;
    for (const char* sub : {"/apps", "/icons", "/applications"}) {
      struct stat st {};
      if (stat((target + sub).c_str(), &st) == 0) next.add_folder(target + sub);
    }
    std::string next_said;
    ASSERT_EQ(run(next.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), 0), &next_said), 0) << next_said;
    const int after[] = {state_of(prog, old_prog, new_prog), state_of(icon, "old icon", "new icon"),
                         state_of(entry, "", "new entry")};
    EXPECT_TRUE((after[0] == kOld && after[1] == kOld && after[2] == kOld) ||
                (after[0] == kNew && after[1] == kNew && after[2] == kNew))
        << "program " << after[0] << ", icon " << after[1] << ", entry " << after[2] << " (0 old, 1 new)\n"
        << next_said;
    EXPECT_EQ(run_and_read("find '" + target + "' -name '.kd19-*' | wc -l"), "0\n") << "no staging folder left";
    // And a whole run then installs the new set.
    std::string last_said;
    ASSERT_EQ(run(copy, &last_said), 0) << last_said;
    EXPECT_TRUE(file_contents(prog) == new_prog);
    EXPECT_EQ(file_contents(icon), "new icon");
    EXPECT_EQ(file_contents(entry), "new entry");
    EXPECT_EQ(listing(target), "applications applications/app.desktop apps apps/prog icons icons/app.png ");
  }
  EXPECT_GT(steps, 20) << "the run went through all its steps without being stopped";
}

INSTANTIATE_TEST_SUITE_P(Slice, KilledAtEveryStep, testing::Range(0, KD19_KILL_SLICES));

// A file for the root folder itself: the copy runs in a root of its own (a
// full tmpfs, the system's programs, libraries and /proc mounted in it), and the
// reason names / as the folder whose disk is full.
TEST_F(CopyOntoSmallFilesystem, FullDiskAtTheRootFolderNamesIt) {
  const std::string root = tmp.at("root");
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  ASSERT_EQ(mount("kd19-root", root.c_str(), "tmpfs", 0, "size=4m,mode=0755"), 0) << strerror(errno);
  // Whatever happens, the root goes with everything mounted in it before the
  // temporary folder is removed (that removal would go into them), and the
  // system's folders are mounted read-only.
  struct detach_at_end {
    std::string path;
    ~detach_at_end() { umount2(path.c_str(), MNT_DETACH); }
  } detach{root};
  std::vector<std::string> binds;
  // /proc too: a copy program built with the leak checker reads it at exit.
  for (const char* d : {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/bin", "/sbin", "/proc"}) {
    struct stat st {};
    if (lstat(d, &st) != 0) continue;
    const std::string at = root + d;
    if (S_ISLNK(st.st_mode)) {
      char to[256] = {};
      ASSERT_GT(readlink(d, to, sizeof to - 1), 0);
      ASSERT_EQ(symlink(to, at.c_str()), 0);
    } else if (S_ISDIR(st.st_mode)) {
      ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
      ASSERT_EQ(mount(d, at.c_str(), nullptr, MS_BIND | MS_REC, nullptr), 0) << d << ": " << strerror(errno);
      binds.push_back(at);
      ASSERT_EQ(mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0) << strerror(errno);
    }
  }
  { std::ofstream(root + "/kd19-copy", std::ios::binary) << file_contents(KD19_COPY_PROGRAM); }
  ASSERT_EQ(chmod((root + "/kd19-copy").c_str(), 0700), 0);
  { std::ofstream(root + "/icon.png") << "new icon"; }
  std::system(("head -c 8388608 /dev/zero > '" + root + "/filler' 2>/dev/null").c_str());
  installer_copy_plan plan;
  plan.add_file("/icon.png", "0644", "/app.png");
  std::string said;
  const int status = run(plan.command("/kd19-copy", "/none.tar.gz", 0), &said, {}, nullptr, [&] {
    if (chroot(root.c_str()) != 0 || chdir("/") != 0) _exit(126);
  });
  for (auto it = binds.rbegin(); it != binds.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  const std::string listed = listing(root);
  EXPECT_EQ(status, 1) << said;
  while (!said.empty() && said.back() == '\n') said.pop_back();
  EXPECT_EQ(said.substr(said.rfind('\n') + 1), "/: the disk is full") << said;
  EXPECT_EQ(listed.find(".kd19-stage-"), std::string::npos) << "no staging folder left";
  EXPECT_EQ(listed.find("app.png"), std::string::npos);
}

// Other local users (two made by the test: `a` runs the installer, `b` is
// someone else) and the ways `b` may come to write a folder root copies
// into. `b` watches the folder (inotify, so it wins every race it can) and
// swaps every name that appears: a folder is renamed away and replaced by a
// folder of b's own full of links to a file only root may read, a file by
// such a link, and the folder itself, once root opens it, by a link to a
// folder of root's; beforehand, b planted links and folders under the names an
// installer might use. Each way is refused with its reason; and with the
// refusal switched off (the copy program's test hook) root still never
// writes through b's links: the writes are safe by themselves.
class OtherUserInTheFolder : public CopyOntoSmallFilesystem {
protected:
  static void SetUpTestSuite() {
    CopyOntoSmallFilesystem::SetUpTestSuite();
    if (!why_not.empty()) return;
    if (access("/usr/sbin/useradd", X_OK) != 0 || access("/usr/bin/setfacl", X_OK) != 0) {
      missing = "useradd or setfacl (acl) is not installed";
      return;
    }
    sweep_orphaned_test_users();
    for (const char* role : {"a", "b"}) {
      const std::string name = test_name(std::string("c") + role);
      if (getpwnam(name.c_str()) ||
          std::system(("/usr/sbin/useradd -M -U -s /bin/false " + name + " >/dev/null 2>&1").c_str()))
        return;
      made.push_back(name);
    }
    // b is a member of a's own group.
    if (std::system(("/usr/sbin/usermod -a -G " + made[0] + " " + made[1]).c_str()) != 0) return;
    const passwd* a = getpwnam(made[0].c_str());  // getpwnam's record is overwritten by the next call
    if (!a) return;
    a_uid = a->pw_uid;
    a_gid = a->pw_gid;
    const passwd* b = getpwnam(made[1].c_str());
    if (!b) return;
    b_uid = b->pw_uid;
    b_gid = b->pw_gid;
    missing.clear();
  }
  static void TearDownTestSuite() {
    // b first: a's group, of which b is a member, goes with a.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      std::system(("/usr/sbin/userdel " + *it + " >/dev/null 2>&1").c_str());
    made.clear();
  }
  void SetUp() override {
    CopyOntoSmallFilesystem::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!missing.empty()) KD19_SKIP_UNLESS_CI(missing);
  }
  void TearDown() override {
    stop_swapper();
    for (auto it = binds.rbegin(); it != binds.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    CopyOntoSmallFilesystem::TearDown();
  }
  // b's folder in place of one of root's (`name` in the folder open at
  // `dir`): full of links to `secret` under every name a copy might use in it.
  static void plant_folder(int dir, const std::string& name, const std::string& secret) {
    if (mkdirat(dir, name.c_str(), 0777) != 0) return;
    const int planted = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (planted < 0) return;
    fchmod(planted, 0777);
    std::vector<std::string> names = {"KD19.so", "prog", "journal", "journal.new", "committed"};
    for (const char* kind : {"new.", "old.", "swap."})
      for (int i = 1; i <= 16; ++i) names.push_back(kind + std::to_string(i));
    for (const std::string& n : names) symlinkat(secret.c_str(), planted, n.c_str());
    close(planted);
  }
  // As b: every name created in `folder` is swapped (see above), and the
  // folder itself, once it is opened, where b may rename it: a link to
  // `root_folder`, a folder of root's, takes its place.
  void start_swapper(const std::string& folder, const std::string& secret, const std::string& root_folder) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      close(ready[0]);
      const gid_t groups[] = {b_gid, a_gid};
      if (setgroups(2, groups) != 0 || setresgid(b_gid, b_gid, b_gid) != 0 || setresuid(b_uid, b_uid, b_uid) != 0)
        _exit(2);
      umask(0);
      // The folder as it is now, wherever it is moved: names in it are
      // swapped through this descriptor.
      const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY);
      const int in = inotify_init();
      if (dir < 0 || in < 0 || inotify_add_watch(in, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_OPEN) < 0) _exit(3);
      if (write(ready[1], "r", 1) != 1) _exit(4);
      alignas(inotify_event) char buf[4096];
      std::vector<std::string> mine;
      int moved = 0;
      bool folder_moved = false;
      for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n <= 0) _exit(0);
        for (char* at = buf; at < buf + n;) {
          const inotify_event* e = reinterpret_cast<const inotify_event*>(at);
          at += sizeof(inotify_event) + e->len;
          if (!e->len) {
            if ((e->mask & IN_OPEN) && !folder_moved && rename(folder.c_str(), (folder + ".b0").c_str()) == 0) {
              folder_moved = true;
              symlink(root_folder.c_str(), folder.c_str());
            }
            continue;
          }
          if (!(e->mask & (IN_CREATE | IN_MOVED_TO))) continue;
          const std::string name = e->name;
          bool own = false;
          for (const std::string& m : mine) own = own || m == name;
          if (own) continue;
          const std::string away = name + ".b" + std::to_string(++moved);
          mine.push_back(away);
          struct stat st {};
          if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
              renameat(dir, name.c_str(), dir, away.c_str()))
            continue;
          mine.push_back(name);
          if (S_ISDIR(st.st_mode))
            plant_folder(dir, name, secret);
          else
            symlinkat(secret.c_str(), dir, name.c_str());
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
  static inline std::string missing = "the test users could not be made";
  static inline std::vector<std::string> made;
  static inline uid_t a_uid = 0, b_uid = 0;
  static inline gid_t a_gid = 0, b_gid = 0;
  pid_t swapper = -1;
  std::vector<std::string> binds;
};

// The ways below are dealt out to KD19_WAY_SLICES slices, each a test (and
// a ctest entry) of its own: with the other user's watch at work, each way
// costs several runs of the copy program.
class OtherUserEachWay : public OtherUserInTheFolder, public testing::WithParamInterface<int> {};

TEST_P(OtherUserEachWay, RootNeverWritesThroughTheirLinks) {
  const std::string parent = target + "/studio", folder = parent + "/vst", elsewhere = target + "/b-home";
  // Each way b may write: what it does to the folder (and its parent), and
  // the reason the copy gives.
  struct way {
    const char* name;
    std::function<void()> set_up;
    std::string reason;  // empty: installed
  };
  auto sh = [](const std::string& command) { return std::system(command.c_str()) == 0; };
  const std::string b = made.empty() ? "" : made[1], a = made.empty() ? "" : made[0];
  const way ways[] = {
      {"shared 0777", [&] { chmod(folder.c_str(), 0777); }, folder + ": other users may write here (no sticky bit)"},
      {"ACL entry for the user", [&] { ASSERT_TRUE(sh("setfacl -m u:" + b + ":rwx '" + folder + "'")); },
       folder + ": other users may write here (ACL entry for " + b + ")"},
      {"ACL entry for a group", [&] { ASSERT_TRUE(sh("setfacl -m g:" + b + ":rwx '" + folder + "'")); },
       folder + ": other users may write here (ACL entry for group " + b + ")"},
      {"owned by another user", [&] { ASSERT_EQ(chown(folder.c_str(), b_uid, b_gid), 0); },
       folder + ": other users may write here (owned by " + b + ")"},
      {"below another user's folder", [&] { ASSERT_EQ(chown(parent.c_str(), b_uid, b_gid), 0); },
       parent + ": other users may write here (owned by " + b + ")"},
      {"the installing user's group, with another member",
       [&] {
         ASSERT_EQ(chown(folder.c_str(), a_uid, a_gid), 0);
         chmod(folder.c_str(), 0775);
       },
       folder + ": other users may write here (group " + a + " has other members)"},
      {"another user's folder mounted there",
       [&] {
         ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
         ASSERT_EQ(chown(elsewhere.c_str(), b_uid, b_gid), 0);
         ASSERT_EQ(mount(elsewhere.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
         binds.push_back(folder);
       },
       folder + ": other users may write here (owned by " + b + ")"},
      {"sticky 1777, root's", [&] { chmod(folder.c_str(), 01777); }, ""},
      {"sticky 1777, another user's",
       [&] {
         chmod(folder.c_str(), 01777);
         ASSERT_EQ(chown(folder.c_str(), b_uid, b_gid), 0);
       },
       folder + ": other users may write here (owned by " + b + ")"},
  };
  chmod(tmp.path().c_str(), 0755);
  const std::string secret = tmp.at("secret"), secret_text = "root only\n";
  const std::string root_folder = tmp.at("root-only");  // a folder of root's that links point at
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < std::size(ways); i += KD19_WAY_SLICES) {
    const way& w = ways[i];
    for (const bool refusal : {true, false}) {
      SCOPED_TRACE(std::string(w.name) + (refusal ? "" : ", refusal switched off"));
      for (const std::string& m : binds) umount2(m.c_str(), MNT_DETACH);
      binds.clear();
      ASSERT_TRUE(sh("rm -rf '" + parent + "' '" + elsewhere + "' '" + root_folder + "' '" + folder + ".b0'"));
      { std::ofstream(secret) << secret_text; }
      ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
      ASSERT_EQ(mkdir(root_folder.c_str(), 0700), 0);
      { std::ofstream(root_folder + "/keep") << "kept"; }
      ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      ASSERT_NO_FATAL_FAILURE(w.set_up());
      // Planted beforehand, as b: the plug-in's name as a link to root's
      // file; links and folders of b's under the names installers use for
      // staging, journal and all; staging names linking to a folder of root's.
      ASSERT_EQ(symlink(secret.c_str(), (folder + "/KD19.so").c_str()), 0);
      for (const char* name : {"/.KD19.so.kd19-test", "/.kd19-stage-0"}) plant_folder(AT_FDCWD, folder + name, secret);
      for (const char* name : {"/.kd19-stage-1", "/.kd19-kd19-test.stage"})
        ASSERT_EQ(symlink(root_folder.c_str(), (folder + name).c_str()), 0);
      ASSERT_EQ(symlink(secret.c_str(), (folder + "/new.1").c_str()), 0);
      ASSERT_TRUE(sh("chown -h -R " + std::to_string(b_uid) + ":" + std::to_string(b_gid) + " '" + folder +
                     "'/KD19.so '" + folder + "'/.[!.]* '" + folder + "'/new.1"));
      ASSERT_NO_FATAL_FAILURE(start_swapper(folder, secret, root_folder));
      installer_copy_plan plan;
      plan.add_folder(folder);
      plan.add_member("./apps/prog", "0644", folder + "/KD19.so");
      std::string said;
      settings env;
      if (!refusal) env.emplace_back("KD19_COPY_TRUST_ALL", "1");
      const int status = run(plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), a_uid), &said, env);
      stop_swapper();
      EXPECT_TRUE(file_contents(secret) == secret_text) << said;
      EXPECT_EQ(mode_of(secret), 0600u) << said;
      struct stat st {};
      ASSERT_EQ(stat(secret.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 0u);
      EXPECT_EQ(listing(root_folder), "keep ") << "nothing written into root's folder through b's link\n" << said;
      EXPECT_EQ(file_contents(root_folder + "/keep"), "kept") << said;
      EXPECT_EQ(mode_of(root_folder), 0700u);
      if (!refusal && w.name == std::string("below another user's folder")) {
        EXPECT_EQ(access((folder + ".b0").c_str(), F_OK), 0) << "b moved the folder itself while root had it open";
      }
      if (!refusal) continue;
      ASSERT_EQ(lstat((folder + "/KD19.so").c_str(), &st), 0);
      if (!w.reason.empty()) {
        EXPECT_NE(status, 0) << said;
        EXPECT_NE(said.find(w.reason + "\n"), std::string::npos) << said;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "nothing replaced";
        EXPECT_EQ(run_and_read("find '" + folder + "' -maxdepth 1 -user root -name '.kd19*' | wc -l"), "0\n")
            << "no staging folder made";
      } else {
        EXPECT_EQ(status, 0) << said;
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0) << "the link itself replaced by root's file";
        EXPECT_TRUE(file_contents(folder + "/KD19.so") == file_contents(tmp.at("src/apps/prog")));
        EXPECT_EQ(mode_of(folder + "/KD19.so"), 0644u);
        EXPECT_EQ(run_and_read("find '" + folder + "' -maxdepth 1 -user root -name '.kd19*' | wc -l"), "0\n")
            << "no staging folder left";
      }
    }
  }
}

// The folder chosen is, or leads through, a link that b put in a folder b may
// write: it names a folder of root's. Root never follows it there, whoever's
// link led to it; the folder b may write is refused.
TEST_F(OtherUserInTheFolder, TheirLinkOnTheWayIsNotFollowed) {
  const std::string parent = target + "/studio", link = parent + "/vst", root_folder = tmp.at("root-only");
  const std::string chosen_ways[] = {link, target + "/a-link", target + "/a-link/sub/.."};
  chmod(tmp.path().c_str(), 0755);
  for (const std::string& chosen : chosen_ways) {
    SCOPED_TRACE(chosen);
    ASSERT_EQ(std::system(("rm -rf '" + parent + "' '" + root_folder + "' '" + target + "/a-link'").c_str()), 0);
    ASSERT_EQ(mkdir(root_folder.c_str(), 0700), 0);
    { std::ofstream(root_folder + "/keep") << "kept"; }
    ASSERT_EQ(mkdir(parent.c_str(), 0777), 0);
    ASSERT_EQ(chmod(parent.c_str(), 0777), 0);
    ASSERT_EQ(symlink(root_folder.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), b_uid, b_gid), 0);
    // The installing user's own link to b's.
    ASSERT_EQ(symlink(link.c_str(), (target + "/a-link").c_str()), 0);
    ASSERT_EQ(lchown((target + "/a-link").c_str(), a_uid, a_gid), 0);
    installer_copy_plan plan;
    plan.add_folder(chosen);
    plan.add_member("./apps/prog", "0644", chosen + "/KD19.so");
    std::string said;
    const int status = run(plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), a_uid), &said);
    EXPECT_NE(status, 0) << said;
    EXPECT_NE(said.find(parent + ": other users may write here (no sticky bit)\n"), std::string::npos) << said;
    EXPECT_EQ(listing(root_folder), "keep ") << "nothing written into root's folder through b's link\n" << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Slice, OtherUserEachWay, testing::Range(0, KD19_WAY_SLICES));

// The staging folder's name is new each run: b, in a shared (sticky) folder
// of root's, has seen the names an earlier run used and put folders of their
// own full of links under them; the next run goes in all the same.
TEST_F(OtherUserInTheFolder, StagingNamesOfAnEarlierRunAreNoUseToThem) {
  const std::string folder = target + "/shared", secret = tmp.at("secret");
  chmod(tmp.path().c_str(), 0755);
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  { std::ofstream(secret) << "root only\n"; }
  installer_copy_plan plan;
  plan.add_folder(folder);
  plan.add_member("./apps/prog", "0644", folder + "/KD19.so");
  const installer_command copy = plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), a_uid);
  // The staging names a run made in the folder.
  auto staging_names_of_a_run = [&](std::string* said) {
    std::vector<std::string> names;
    const int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (in < 0 || inotify_add_watch(in, folder.c_str(), IN_CREATE) < 0) {
      ADD_FAILURE() << "no watch on the folder";
      return names;
    }
    EXPECT_EQ(run(copy, said), 0) << *said;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;)
      for (char* at = buf; at < buf + n;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + e->len;
        if (e->len && std::string(e->name).rfind(installer_copy_plan::kStagePrefix, 0) == 0) names.push_back(e->name);
      }
    close(in);
    return names;
  };
  std::string said;
  const std::vector<std::string> first = staging_names_of_a_run(&said);
  ASSERT_EQ(first.size(), 1u) << said;
  plant_folder(AT_FDCWD, folder + "/" + first[0], secret);
  ASSERT_EQ(std::system(("chown -h -R " + std::to_string(b_uid) + ":" + std::to_string(b_gid) + " '" + folder + "/" +
                         first[0] + "'")
                            .c_str()),
            0);
  said.clear();
  const std::vector<std::string> second = staging_names_of_a_run(&said);
  ASSERT_EQ(second.size(), 1u) << said;
  EXPECT_NE(second[0], first[0]);
  EXPECT_TRUE(file_contents(folder + "/KD19.so") == file_contents(tmp.at("src/apps/prog")));
  EXPECT_EQ(file_contents(secret), "root only\n");
}

// A staging folder is root's own (0700): b, in a shared (sticky) folder of
// root's where a plug-in is installed, makes a folder under a staging name
// with a journal that says a run was killed having put "its" file in place
// (the installed file's inode number) and kept the old one, which is b's.
// The next run into that folder does not take it for a killed run's: the
// installed file stays root's, and b's folder is left alone.
TEST_F(OtherUserInTheFolder, TheirFolderUnderAStagingNameIsNoKilledRun) {
  const std::string folder = target + "/shared", installed = folder + "/KD19.so";
  const std::string forged = folder + "/" + installer_copy_plan::kStagePrefix + "b";
  chmod(tmp.path().c_str(), 0755);
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  { std::ofstream(installed) << "root's plug-in"; }
  struct stat st {};
  ASSERT_EQ(stat(installed.c_str(), &st), 0);
  ASSERT_EQ(mkdir(forged.c_str(), 0700), 0);
  { std::ofstream(forged + "/old.1") << "b's plug-in"; }
  {
    std::ofstream journal(forged + "/journal", std::ios::binary);
    for (const std::string& field :
         {std::string("S"), folder, forged.substr(folder.size() + 1), std::string("F"), std::string("0"),
          std::string("1"), std::string("KD19.so"), std::to_string(static_cast<unsigned long long>(st.st_ino))})
      journal << field << '\0';
  }
  ASSERT_EQ(
      std::system(("chown -R " + std::to_string(b_uid) + ":" + std::to_string(b_gid) + " '" + forged + "'").c_str()),
      0);
  installer_copy_plan plan;
  plan.add_folder(folder);
  plan.add_member("./apps/prog", "0644", folder + "/other.so");
  std::string said;
  EXPECT_EQ(run(plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), a_uid), &said), 0) << said;
  EXPECT_EQ(file_contents(installed), "root's plug-in") << said;
  ASSERT_EQ(stat(installed.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(listing(forged), "journal old.1 ") << said;
}

// Root resolves a folder's links once, from its arguments. Here b, who owns
// the folder above, moves the target folder away at the moment root first
// opens it (the test holds that open with a fanotify permission event until
// b is done) and puts a link to a folder of root's in its place. Root,
// opening the folder again for its staging folder, must not follow that
// link: nothing of the copy may appear in root's folder, and the run says
// why it stopped. The refusal is switched off (it refuses b's folder above
// on its own), so this is the walk alone.
TEST_F(OtherUserInTheFolder, LinkPutInPlaceOfTheFolderOnceOpenedIsNotFollowed) {
  const std::string parent = target + "/studio", folder = parent + "/vst", root_folder = tmp.at("root-only");
  chmod(tmp.path().c_str(), 0755);  // b reaches the folder
  ASSERT_NO_FATAL_FAILURE(mount_old_installation(8192, false));
  ASSERT_EQ(mkdir(root_folder.c_str(), 0700), 0);
  { std::ofstream(root_folder + "/keep") << "kept"; }
  ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
  ASSERT_EQ(chown(parent.c_str(), b_uid, b_gid), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  { std::ofstream(folder + "/KD19.so") << "old"; }
  const int fan = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
  if (fan < 0 || fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD, folder.c_str()) != 0) {
    if (fan >= 0) close(fan);
    // A kernel without them is what the machine cannot do, not a missing package.
    GTEST_SKIP() << "this kernel gives no fanotify permission events";
  }
  // The holder: the first open of the folder waits until b has moved it
  // and put the link there; every open after that is let through.
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    bool swapped = false;
    alignas(fanotify_event_metadata) char buf[4096];
    for (;;) {
      const ssize_t n = read(fan, buf, sizeof buf);
      if (n <= 0) _exit(0);
      auto* e = reinterpret_cast<fanotify_event_metadata*>(buf);
      for (ssize_t left = n; FAN_EVENT_OK(e, left); e = FAN_EVENT_NEXT(e, left)) {
        if (!swapped) {
          swapped = true;
          const pid_t b = fork();
          if (b == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(b_gid, b_gid, b_gid) != 0 ||
                setresuid(b_uid, b_uid, b_uid) != 0)
              _exit(2);
            _exit(rename(folder.c_str(), (folder + ".b0").c_str()) == 0 &&
                          symlink(root_folder.c_str(), folder.c_str()) == 0
                      ? 0
                      : 3);
          }
          waitpid(b, nullptr, 0);
        }
        const fanotify_response allow{e->fd, FAN_ALLOW};
        (void)!write(fan, &allow, sizeof allow);
        if (e->fd >= 0) close(e->fd);
      }
    }
  }
  close(fan);
  installer_copy_plan plan;
  plan.add_folder(folder);
  plan.add_member("./apps/prog", "0644", folder + "/KD19.so");
  std::string said;
  const int status =
      run(plan.command(KD19_COPY_PROGRAM, tmp.at("p.tar.gz"), a_uid), &said, {{"KD19_COPY_TRUST_ALL", "1"}});
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  ASSERT_TRUE(S_ISLNK(st.st_mode)) << "b's link is in place of the folder\n" << said;
  EXPECT_EQ(listing(root_folder), "keep ") << "nothing written into root's folder through b's link\n" << said;
  EXPECT_EQ(mode_of(root_folder), 0700u);
  EXPECT_NE(status, 0) << said;
  EXPECT_NE(said.find(folder + ": not a folder (a link?)\n"), std::string::npos) << said;
  EXPECT_EQ(file_contents(folder + ".b0/KD19.so"), "old") << said;
}

}  // namespace
