// kd19-install-copy: what the installer runs as root to put its files in
// place (the plan and its arguments: installer_copy.h).
//
// Root never looks a path up again once it has opened a folder. Each folder
// is opened once, walking its components from / with openat and
// O_NOFOLLOW; everything after goes through descriptors: the staging folder
// is made with mkdirat under a name nobody can guess and used through its
// own descriptor (checked to be root's, 0700), the files are created in it
// with O_EXCL|O_NOFOLLOW, given their mode with fchmod and synced, and each
// is swapped with the file it replaces in one step (RENAME_EXCHANGE; where
// the filesystem lacks it, the old file is linked into the staging folder
// and the new one renamed over it). Whatever another user does to names in
// a folder, root only ever writes into files it has just created and moves
// names between two descriptors it holds. Folders other users may write are
// still refused, but nothing rests on that list being complete.
//
// A run killed at any point leaves every replaced file whole, old or new,
// and a staging folder whose journal says what was done: the next run into
// that folder finishes the set (it had been committed) or undoes it, and
// removes the staging folders.
#include <assert.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installer_copy.h"
#include "installer_log.h"

#ifndef RENAME_EXCHANGE
#define RENAME_NOREPLACE (1 << 0)
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace {

constexpr char kJournal[] = "journal";
constexpr char kRootPath[] = "/usr/sbin:/usr/bin:/sbin:/bin";
constexpr char kCommitted[] = "committed";

#if defined(KD19_COPY_TEST_HOOKS)
// Test build only: KD19_COPY_STOP_AT=N kills the run at its Nth change to
// the filesystem, so a test can stop it at every one in turn;
// KD19_COPY_TRUST_ALL=1 refuses no folder, so a test can show that the
// writes are safe without the refusal.
long g_stop_at = 0, g_steps = 0;
bool g_trust_all = false;
void step() {
  if (g_stop_at > 0 && ++g_steps == g_stop_at) raise(SIGKILL);
}
#else
constexpr bool g_trust_all = false;
inline void step() {}
#endif

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  fflush(stdout);
}

std::string shown(const std::string& path) { return installer_log_escaped(path.c_str()); }

// The reason a write failed, as the user needs it: a full disk names the
// folder and says so.
void say_write_failure(const std::string& folder, const std::string& what, int error) {
  if (error == ENOSPC || error == EDQUOT)
    say("%s: the disk is full\n", shown(folder).c_str());
  else
    say("%s: %s\n", shown(what).c_str(), strerror(error));
}

// ---------------------------------------------------------------------------
// Who may change a folder.

struct trust {
  uid_t invoker;  // the user who runs the installer: root's rights are theirs anyway
  bool user(uid_t uid) const { return uid == 0 || uid == geteuid() || uid == invoker; }
  // A group whose every member (listed, or by their login group) is trusted.
  bool group(gid_t gid) const {
    if (const struct group* g = getgrgid(gid))
      for (char** m = g->gr_mem; m && *m; ++m) {
        const passwd* pw = getpwnam(*m);
        if (!pw || !user(pw->pw_uid)) return false;
      }
    bool all = true;
    setpwent();
    while (const passwd* pw = getpwent())
      if (pw->pw_gid == gid && !user(pw->pw_uid)) all = false;
    endpwent();
    return all;
  }
};

std::string user_name(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  const struct group* g = getgrgid(gid);
  return g ? g->gr_name : std::to_string(gid);
}

// Write access an access ACL gives beyond the mode bits: a named user or a
// group (named, or the owning group, whose bits the mode then shows only as
// the mask). Empty when none that matters. An ACL that cannot be read whole
// (it grew between the size asked and the read, or any other error) is
// refused: what it would have said is unknown.
std::string acl_writer(int fd, const trust& t, gid_t owning_group) {
  std::vector<unsigned char> buf;
  ssize_t n = -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = fgetxattr(fd, "system.posix_acl_access", nullptr, 0);
    if (size < 0) break;
    buf.resize(static_cast<std::size_t>(size) + 1);
    n = fgetxattr(fd, "system.posix_acl_access", buf.data(), buf.size());
    if (n >= 0 || errno != ERANGE) break;
  }
  if (n < 0) {
    // No ACL, or a filesystem without them: the mode bits say it all.
    if (errno == ENODATA || errno == ENOTSUP) return std::string();
    return std::string("its ACL cannot be read: ") + strerror(errno);
  }
  if (n == 0) return std::string();
  if (n < 4 || (n - 4) % 8 != 0) return "its ACL cannot be read";
  struct entry {
    unsigned tag, perm, id;
  };
  std::vector<entry> entries;
  unsigned mask = 7;
  for (ssize_t at = 4; at + 8 <= n; at += 8) {
    auto le = [&](ssize_t from, int bytes) {
      unsigned v = 0;
      for (int i = bytes - 1; i >= 0; --i) v = v << 8 | buf[static_cast<std::size_t>(from + i)];
      return v;
    };
    const entry e{le(at, 2), le(at + 2, 2), le(at + 4, 4)};
    if (e.tag == 0x10) mask = e.perm;
    entries.push_back(e);
  }
  for (const entry& e : entries) {
    if (!(e.perm & mask & 2)) continue;
    if (e.tag == 0x02 && !t.user(e.id)) return "ACL entry for " + user_name(e.id);
    if (e.tag == 0x08 && !t.group(e.id)) return "ACL entry for group " + group_name(e.id);
    if (e.tag == 0x04 && !t.group(owning_group)) return "ACL entry for group " + group_name(owning_group);
  }
  return std::string();
}

// Why users other than root and the installing user could rename names in
// the folder open at `fd`; empty when they cannot.
std::string who_else_may_write(int fd, const trust& t) {
  if (g_trust_all) return std::string();
  struct stat st {};
  if (fstat(fd, &st) != 0) return strerror(errno);
  if (!t.user(st.st_uid)) return "owned by " + user_name(st.st_uid);
  if (st.st_mode & S_ISVTX) return std::string();  // others may add names, not move root's
  if (st.st_mode & S_IWOTH) return "no sticky bit";
  const std::string acl = acl_writer(fd, t, st.st_gid);
  if (!acl.empty()) return acl;
  if ((st.st_mode & S_IWGRP) && !t.group(st.st_gid)) return "group " + group_name(st.st_gid) + " has other members";
  return std::string();
}

// ---------------------------------------------------------------------------
// Folders, opened once.

struct made_folder {
  int parent;  // owned
  std::string name;
};

struct folder_walk {
  std::vector<made_folder> made;  // newest last
};

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) out.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Whether the folder open at `fd` (at path `at`) is refused, with the reason
// said.
bool refused(int fd, const std::string& at, const trust& t, bool quiet = false) {
  const std::string why = who_else_may_write(fd, t);
  if (why.empty()) return false;
  if (!quiet) say("%s: other users may write here (%s)\n", shown(at).c_str(), why.c_str());
  return true;
}

// Opens the folder, making the missing ones (0755) when `make` (recorded in
// `walk`); -1 with the reason said and errno EACCES when a folder on the way
// was refused, or the errno of what failed. Every folder on the way is
// checked for writers other than root and the installing user. `real` had
// its links resolved once, from the arguments (or when a journal was
// written): a link found on it now is not followed. Resolving it again would
// let whoever may replace a folder on the way with a link send the files
// into any folder of root's.
int open_folder(const std::string& real, bool make, folder_walk* walk, const trust& t, bool quiet = false) {
  int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string at = "/";
  if (fd < 0) return -1;
  auto fail = [&](int error) {
    close(fd);
    errno = error;
    return -1;
  };
  for (const std::string& c : components(real)) {
    if (refused(fd, at, t, quiet)) return fail(EACCES);
    const std::string next = (at == "/" ? "" : at) + "/" + c;
    int child = openat(fd, c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0 && errno == ENOENT && make) {
      step();
      if (mkdirat(fd, c.c_str(), 0700) != 0) {
        const int error = errno;
        say_write_failure(at, next, error);
        return fail(error);
      }
      walk->made.push_back({dup(fd), c});
      child = openat(fd, c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat st {};
      step();
      if (child >= 0 && (fstat(child, &st) != 0 || st.st_uid != geteuid() || fchmod(child, 0755) != 0)) {
        close(child);
        child = -1;
        errno = EPERM;
      }
    }
    if (child < 0) {
      const int error = errno;
      if (!quiet)
        say("%s: %s\n", shown(next).c_str(),
            error == ELOOP || error == ENOTDIR ? "not a folder (a link?)" : strerror(error));
      return fail(error);
    }
    close(fd);
    fd = child;
    at = next;
  }
  if (refused(fd, at, t, quiet)) return fail(EACCES);
  return fd;
}

// `path` (absolute) with its links and its "." and ".." resolved, one
// component at a time: what exists is resolved through the filesystem, what
// does not yet by the name alone, so "d/../d2/../d" is d and no d2 is ever
// made (what the user chose is where the files go, even if a link on the way
// is swapped later). A link is followed only where no one else may have put
// it (its folder and every one above pass the checks): from the first other
// link on, the rest stays as it was named, and the walk refuses the folder
// that holds it.
std::string resolved(const std::string& path, const trust& t) {
  std::vector<std::string> rest = components(path);  // the next component last
  std::reverse(rest.begin(), rest.end());
  std::string at = "/";
  auto below = [](const std::string& folder, const std::string& name) {
    return (folder == "/" ? "" : folder) + "/" + name;
  };
  for (int links = 0; !rest.empty();) {
    const std::string c = rest.back();
    rest.pop_back();
    if (c == ".") continue;
    if (c == "..") {
      const std::size_t slash = at.find_last_of('/');
      at = slash == 0 ? std::string("/") : at.substr(0, slash);
      continue;
    }
    const std::string next = below(at, c);
    struct stat st {};
    char target[PATH_MAX];
    ssize_t n = -1;
    if (lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ++links <= 40) {
      const int folder = open_folder(at, false, nullptr, t, true);
      if (folder >= 0) {
        close(folder);
        n = readlink(next.c_str(), target, sizeof target - 1);
      }
    }
    if (n <= 0) {
      // Not a link, or one that is not followed: named as it is, with the
      // rest as it was named.
      at = next;
      if (S_ISLNK(st.st_mode)) {
        for (auto r = rest.rbegin(); r != rest.rend(); ++r) at = below(at, *r);
        rest.clear();
      }
      continue;
    }
    target[n] = 0;
    if (target[0] == '/') at = "/";
    std::vector<std::string> more = components(target);
    rest.insert(rest.end(), more.rbegin(), more.rend());
  }
  return at;
}

bool exists_in(int dir, const char* name, struct stat* st = nullptr) {
  struct stat s {};
  const bool there = fstatat(dir, name, &s, AT_SYMLINK_NOFOLLOW) == 0;
  if (st) *st = s;
  return there;
}

// A staging folder of a run, opened: root's own, 0700, a real folder on the
// folder's own filesystem (nothing mounted there). -1 with errno ENOENT when
// there is none, EPERM when the folder there is not such a one.
int open_stage(int folder, const char* name) {
  const int fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {
  }, in{};
  if (fstat(fd, &st) == 0 && fstat(folder, &in) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & 07777) == 0700 && st.st_dev == in.st_dev)
    return fd;
  close(fd);
  errno = EPERM;
  return -1;
}

// Removes the files of a staging folder (never a folder in it, whatever
// was moved there), then the folder itself.
void remove_stage(int folder, int stage, const std::string& name) {
  if (const int d = dup(stage); d >= 0) {
    if (DIR* dir = fdopendir(d)) {
      std::vector<std::string> names;
      while (const dirent* e = readdir(dir))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
      closedir(dir);
      // The journal and the commit mark go last, the mark after the
      // journal: until then the folder still says what it is and whether
      // its set was committed.
      for (const char* last : {"", kJournal, kCommitted})
        for (const std::string& n : names)
          if (last[0] ? n == last : n != kJournal && n != kCommitted) {
            step();
            unlinkat(stage, n.c_str(), 0);
          }
    } else {
      close(d);
    }
  }
  step();
  unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// ---------------------------------------------------------------------------
// Placing one file, and taking it back.
//
// The order of a run and what a run killed at each step leaves: the next run
// into any folder of the set (recover_set) reads the journal of a stage it
// finds and acts on the whole set. What makes that safe: nothing is placed
// before every stage holds the journal, and the commit mark is made only
// once every name holds its new file.
//
//   step                          on disk                          recovery
//   1 folders opened, made        missing folders made (0755)      none: they stay, empty
//   2 stage made (0700, locked)   an empty stage                   no journal: stage removed
//   3 new.N written, synced       new.N in its stage               no journal: stage removed
//   4 journal in each stage       some stages have the journal     not committed: undo (nothing
//                                                                  placed yet), stages removed
//   5 place each file             name = new file, old.N (or       not committed: unplace each
//                                 new.N, mid-exchange) = old one   file whose name holds its new
//                                                                  file, stages removed
//   6 commit mark in stage 0      every name holds its new file    committed: place what is not
//                                                                  in place yet, stages removed
//   7 stages removed, stage 0     placed set; stages going, the    committed (or stage 0 without
//     last, its mark last         mark last                        journal): stages removed

struct staged_file {
  std::size_t stage;  // index into the run's stages
  int number;
  std::string name;  // in the target folder
  ino_t ino = 0;     // the new file's
  std::string target_path;
};

std::string numbered(const char* kind, int number) { return std::string(kind) + "." + std::to_string(number); }

bool is_new_file(int dir, const char* name, ino_t ino) {
  struct stat st {};
  return exists_in(dir, name, &st) && st.st_ino == ino && S_ISREG(st.st_mode);
}

// The new file (new.N in the stage) takes the name in the folder in one
// step; what it replaces stays in the stage as old.N. 0, or an errno.
int place(int folder, int stage, const staged_file& f) {
  const std::string fresh = numbered("new", f.number), old = numbered("old", f.number);
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct stat st {};
    if (!exists_in(folder, f.name.c_str(), &st)) {
      step();
      if (renameat2(stage, fresh.c_str(), folder, f.name.c_str(), RENAME_NOREPLACE) == 0) return 0;
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS) return errno;
      step();
      return renameat(stage, fresh.c_str(), folder, f.name.c_str()) == 0 ? 0 : errno;
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    step();
    if (renameat2(stage, fresh.c_str(), folder, f.name.c_str(), RENAME_EXCHANGE) == 0) {
      step();
      renameat(stage, fresh.c_str(), stage, old.c_str());
      return 0;
    }
    if (errno == ENOENT) continue;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // No exchange here: keep the old file by a second link, then rename the
    // new one over it (the name never goes missing either way).
    step();
    if (linkat(folder, f.name.c_str(), stage, old.c_str(), 0) != 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    step();
    return renameat(stage, fresh.c_str(), folder, f.name.c_str()) == 0 ? 0 : errno;
  }
  return EAGAIN;
}

// Puts back what `place` replaced (or takes the new file away where there
// was none), if the new file is in place.
void unplace(int folder, int stage, const staged_file& f) {
  if (!is_new_file(folder, f.name.c_str(), f.ino)) return;
  // With the new file in place, what the stage holds under either name is
  // the old one (an exchange leaves it as new.N until it is renamed).
  for (const char* kind : {"old", "new"}) {
    const std::string back = numbered(kind, f.number);
    if (exists_in(stage, back.c_str())) {
      step();
      renameat(stage, back.c_str(), folder, f.name.c_str());
      return;
    }
  }
  step();
  renameat(folder, f.name.c_str(), stage, numbered("new", f.number).c_str());
}

// ---------------------------------------------------------------------------
// The journal: the run's stages (folder and name) and files, with the new
// files' inode numbers, NUL-separated; the same in every stage.

struct stage_record {
  std::string folder, name;
  int folder_fd = -1, fd = -1;
};

std::string journal_text(const std::vector<stage_record>& stages, const std::vector<staged_file>& files) {
  std::string j;
  auto field = [&](const std::string& s) { j.append(s).push_back('\0'); };
  for (const stage_record& s : stages) {
    field("S");
    field(s.folder);
    field(s.name);
  }
  for (const staged_file& f : files) {
    field("F");
    field(std::to_string(f.stage));
    field(std::to_string(f.number));
    field(f.name);
    field(std::to_string(static_cast<unsigned long long>(f.ino)));
  }
  return j;
}

// Written whole under another name, then renamed: a journal is complete or
// absent.
bool write_journal(int stage, const std::string& text) {
  step();
  const int fd = openat(stage, "journal.new", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  step();
  bool ok = installer_write_all(fd, text.data(), text.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  step();
  ok = ok && renameat(stage, "journal.new", stage, kJournal) == 0;
  step();
  return ok && fsync(stage) == 0;
}

// A journal's whole text; false when the stage has none.
bool journal_of(int stage, std::string* text) {
  const int fd = openat(stage, kJournal, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  text->clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 && text->size() < (1u << 20))
    text->append(buf, static_cast<std::size_t>(n));
  close(fd);
  return true;
}

// Names as this program makes them: one component of a folder, and a
// staging folder's name (the prefix and 24 lowercase hex digits).
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool stage_name(const std::string& name) {
  const std::string prefix = installer_copy_plan::kStagePrefix;
  if (name.size() != prefix.size() + 24 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
  return true;
}

// An absolute path as resolved() gives it: "/", or plain names each after
// one slash.
bool resolved_path(const std::string& path) {
  if (path == "/") return true;
  if (path.empty() || path[0] != '/' || path.back() == '/') return false;
  for (std::size_t at = 1, end; at <= path.size(); at = end + 1) {
    end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (!plain_name(path.substr(at, end - at))) return false;
  }
  return true;
}

bool whole_number(const std::string& text, unsigned long long* value) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

// The set a journal describes, if it is one this program writes; otherwise
// the reason it is not.
std::string parse_journal(const std::string& text, std::vector<stage_record>* stages, std::vector<staged_file>* files) {
  std::vector<std::string> f;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\0', at)) != std::string::npos; at = end + 1)
    f.push_back(text.substr(at, end - at));
  if (at != text.size()) return "its journal is cut short";
  for (std::size_t i = 0; i < f.size();) {
    if (f[i] == "S" && i + 2 < f.size() && files->empty()) {
      if (!resolved_path(f[i + 1])) return "its journal names the folder " + shown(f[i + 1]);
      if (!stage_name(f[i + 2])) return "its journal names the staging folder " + shown(f[i + 2]);
      stages->push_back({f[i + 1], f[i + 2]});
      i += 3;
    } else if (f[i] == "F" && i + 4 < f.size()) {
      unsigned long long stage = 0, number = 0, ino = 0;
      if (!whole_number(f[i + 1], &stage) || stage >= stages->size() || !whole_number(f[i + 2], &number) ||
          number == 0 || number > 1000000 || !whole_number(f[i + 4], &ino))
        return "its journal is not one of this program's";
      if (!plain_name(f[i + 3])) return "its journal names the file " + shown(f[i + 3]);
      files->push_back(
          {static_cast<std::size_t>(stage), static_cast<int>(number), f[i + 3], static_cast<ino_t>(ino), {}});
      i += 5;
    } else {
      return "its journal is not one of this program's";
    }
  }
  if (stages->empty()) return "its journal names no staging folder";
  return std::string();
}

void left_alone(const std::string& what, const std::string& why) {
  say("kd19-copy: %s: left alone: %s\n", shown(what).c_str(), why.c_str());
}

// ---------------------------------------------------------------------------
// A killed run's staging folders, found in a folder this run opened.

// The whole set a stale stage's journal names: finished when the first
// stage says it was committed, otherwise undone; then every stage removed.
// `found` is the stage the journal was read in, in the folder open at
// `folder`. Only a set this program could have written is touched: every
// folder it names passes the checks the run's own folders pass, every stage
// is root's own on its folder's filesystem and holds the same journal (or
// none: a run killed before it wrote them all had placed nothing yet, one
// killed while clearing its stages had placed everything).
// Anything else is left as it is, and said.
void recover_set(int folder, const std::string& found, std::vector<stage_record>& stages,
                 std::vector<staged_file>& files, const std::string& journal, const trust& t) {
  std::vector<bool> journalled(stages.size(), false);
  auto release = [&] {
    for (stage_record& r : stages) {
      if (r.fd >= 0) close(r.fd);
      if (r.folder_fd >= 0) close(r.folder_fd);
      r.fd = r.folder_fd = -1;
    }
  };
  struct stat here {};
  bool named_here = false;
  if (fstat(folder, &here) != 0) return;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    stage_record& s = stages[i];
    const std::string path = (s.folder == "/" ? "" : s.folder) + "/" + s.name;
    s.folder_fd = open_folder(s.folder, false, nullptr, t);
    if (s.folder_fd < 0 && errno != ENOENT) {
      left_alone(found, "its journal names " + s.folder + ", which this run may not write");
      return release();
    }
    struct stat st {};
    if (s.folder_fd >= 0 && fstat(s.folder_fd, &st) == 0 && st.st_dev == here.st_dev && st.st_ino == here.st_ino &&
        path == found)
      named_here = true;
    s.fd = s.folder_fd >= 0 ? open_stage(s.folder_fd, s.name.c_str()) : -1;
    if (s.fd < 0 && s.folder_fd >= 0 && errno != ENOENT) {
      left_alone(found, "its journal names " + path + ", which is not a staging folder of this program's");
      return release();
    }
    // Another run still at work holds its stages locked.
    if (s.fd >= 0 && flock(s.fd, LOCK_EX | LOCK_NB) != 0) return release();
    std::string text;
    if (s.fd >= 0 && journal_of(s.fd, &text)) {
      if (text != journal) {
        left_alone(found, "its journal and that of " + path + " differ");
        return release();
      }
      journalled[i] = true;
    }
  }
  if (!named_here) {
    left_alone(found, "its journal names other staging folders");
    return release();
  }
  const bool committed = stages[0].fd >= 0 && journalled[0] && exists_in(stages[0].fd, kCommitted);
  for (const staged_file& f : files) {
    const stage_record& s = stages[f.stage];
    // A stage without its journal had placed nothing yet (it is written
    // before the first file is placed), or has been cleared after the
    // commit: there is nothing to do for its files either way.
    if (s.fd < 0 || !journalled[f.stage]) continue;
    if (!committed)
      unplace(s.folder_fd, s.fd, f);
    else if (!is_new_file(s.folder_fd, f.name.c_str(), f.ino) &&
             is_new_file(s.fd, numbered("new", f.number).c_str(), f.ino))
      place(s.folder_fd, s.fd, f);
  }
  say("kd19-copy: %s an interrupted installation\n", committed ? "finished" : "undid");
  for (std::size_t i = stages.size(); i-- > 0;) {
    stage_record& s = stages[i];
    if (s.fd >= 0) {
      fsync(s.folder_fd);
      remove_stage(s.folder_fd, s.fd, s.name);
    }
  }
  release();
}

// The killed runs' stages in the folder open at `folder` (at `path`):
// finished or undone with their sets. Names with the prefix that are not
// this program's stages are left alone, and said.
void recover_stale_stages(int folder, const std::string& path, const trust& t) {
  const int d = dup(folder);
  DIR* dir = d >= 0 ? fdopendir(d) : nullptr;
  if (!dir) {
    if (d >= 0) close(d);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir))
    if (strncmp(e->d_name, installer_copy_plan::kStagePrefix, strlen(installer_copy_plan::kStagePrefix)) == 0)
      names.push_back(e->d_name);
  closedir(dir);
  for (const std::string& name : names) {
    const std::string where = (path == "/" ? "" : path) + "/" + name;
    const int stage = stage_name(name) ? open_stage(folder, name.c_str()) : -1;
    if (stage < 0) {
      left_alone(where, "not a staging folder of this program's");
      continue;
    }
    if (flock(stage, LOCK_EX | LOCK_NB) != 0) {
      close(stage);
      continue;
    }
    std::string journal;
    if (!journal_of(stage, &journal)) {
      // Stopped before anything was placed: only its own files are in it.
      remove_stage(folder, stage, name);
      close(stage);
      continue;
    }
    close(stage);  // recover_set opens every stage of the set itself
    std::vector<stage_record> stages;
    std::vector<staged_file> files;
    const std::string why = parse_journal(journal, &stages, &files);
    if (!why.empty()) {
      left_alone(where, why);
      continue;
    }
    recover_set(folder, where, stages, files, journal, t);
  }
}

// ---------------------------------------------------------------------------
// Writing a file into the stage.

// Copies `in` to `out`; 0, or the errno of the write (-1: the read failed).
int copy_stream(int in, int out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    step();
    if (!installer_write_all(out, buf, static_cast<std::size_t>(n))) return errno;
  }
}

// A system program by its path (the first of /usr/bin, /bin that has it):
// nothing root runs is found by a search.
std::string system_tool(const char* name) {
  for (const char* folder : {"/usr/bin/", "/bin/"}) {
    const std::string path = std::string(folder) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string("/usr/bin/") + name;
}

// tar's output of one member through a pipe: the write is this program's
// own, so a full disk is seen as such.
int unpack_member(const std::string& archive, const std::string& member, int out, int* tar_status) {
  // tar by its path; the gzip it starts for the archive it finds in root's
  // own PATH (main), system folders only.
  const std::string tar = system_tool("tar");
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return errno;
  const pid_t pid = fork();
  if (pid < 0) return errno;
  if (pid == 0) {
    for (int s : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGPIPE}) signal(s, SIG_DFL);
    dup2(p[1], STDOUT_FILENO);
    execle(tar.c_str(), "tar", "-xOf", archive.c_str(), "--", member.c_str(), static_cast<char*>(nullptr), environ);
    _exit(127);
  }
  close(p[1]);
  const int result = copy_stream(p[0], out);
  close(p[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  *tar_status = status;
  return result;
}

struct request {
  enum { kMember, kFile } kind;
  mode_t mode;
  std::string source, target, folder;
};

// The new file in the stage: created (never through a name that exists),
// filled, given its mode, synced. False with the reason said.
bool stage_file(const std::string& archive, const request& r, int stage, staged_file* f) {
  const std::string name = numbered("new", f->number);
  step();
  const int fd = openat(stage, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    say_write_failure(r.folder, r.target, errno);
    return false;
  }
  int error = 0, tar_status = 0;
  if (r.kind == request::kMember) {
    error = unpack_member(archive, r.source, fd, &tar_status);
  } else {
    const int in = open(r.source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      say("%s: %s\n", shown(r.source).c_str(), in < 0 ? strerror(errno) : "not a file");
      if (in >= 0) close(in);
      close(fd);
      return false;
    }
    error = copy_stream(in, fd);
    close(in);
  }
  struct stat st {};
  if (error == 0) {
    step();
    if (fchmod(fd, r.mode) != 0) error = errno;
  }
  if (error == 0) {
    step();
    if (fsync(fd) != 0) error = errno;
  }
  if (error == 0 && fstat(fd, &st) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == -1) {
    say("%s: %s\n", shown(r.source).c_str(), strerror(errno));
    return false;
  }
  if (error != 0) {
    say_write_failure(r.folder, r.target, error);
    return false;
  }
  if (r.kind == request::kMember && !(WIFEXITED(tar_status) && WEXITSTATUS(tar_status) == 0)) {
    say("%s: the installer's data could not be unpacked\n", shown(r.target).c_str());
    return false;
  }
  f->ino = st.st_ino;
  return true;
}

// ---------------------------------------------------------------------------
// The run.

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

struct run_state {
  folder_walk walk;
  std::vector<stage_record> stages;
  std::vector<staged_file> files;
  std::size_t placed = 0;

  // Undoes everything and reports failure.
  int fail() {
    for (std::size_t i = placed; i-- > 0;)
      unplace(stages[files[i].stage].folder_fd, stages[files[i].stage].fd, files[i]);
    for (std::size_t i = stages.size(); i-- > 0;) remove_stage(stages[i].folder_fd, stages[i].fd, stages[i].name);
    for (std::size_t i = walk.made.size(); i-- > 0;) {
      step();
      unlinkat(walk.made[i].parent, walk.made[i].name.c_str(), AT_REMOVEDIR);
    }
    return 1;
  }

  // The stage for a folder, made on first use after a killed run's are
  // cleared; its index, or -1 with the reason said.
  int stage_for(const std::string& folder, const trust& t) {
    for (std::size_t i = 0; i < stages.size(); ++i)
      if (stages[i].folder == folder) return static_cast<int>(i);
    const int fd = open_folder(folder, true, &walk, t);
    if (fd < 0) return -1;
    recover_stale_stages(fd, folder, t);
    unsigned char bytes[12];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return -1;
    std::string name = installer_copy_plan::kStagePrefix;
    for (unsigned char b : bytes) {
      static const char hex[] = "0123456789abcdef";
      name.push_back(hex[b >> 4]);
      name.push_back(hex[b & 15]);
    }
    step();
    if (mkdirat(fd, name.c_str(), 0700) != 0) {
      say_write_failure(folder, (folder == "/" ? "" : folder) + "/" + name, errno);
      close(fd);
      return -1;
    }
    const int stage = open_stage(fd, name.c_str());
    if (stage < 0 || flock(stage, LOCK_EX) != 0) {
      say("%s: the staging folder was taken away\n", shown(folder).c_str());
      close(fd);
      return -1;
    }
    // A default ACL of the folder gives nobody anything in root's stage.
    fremovexattr(stage, "system.posix_acl_access");
    fremovexattr(stage, "system.posix_acl_default");
    stages.push_back({folder, name, fd, stage});
    return static_cast<int>(stages.size() - 1);
  }
};

int parse_mode(const char* text, mode_t* mode) {
  char* end = nullptr;
  const unsigned long m = strtoul(text, &end, 8);
  if (!*text || *end || m > 07777) return -1;
  *mode = static_cast<mode_t>(m);
  return 0;
}

// Why the command line cannot be run, said; status 2. Nothing is touched.
int refuse_arguments(const char* why, const std::string& what) {
  say("kd19-copy: %s: %s\n", shown(what).c_str(), why);
  return 2;
}

int run(int argc, char** argv) {
  // An abort must not stop the run half way: it finishes or fails whole.
  for (int s : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGPIPE}) signal(s, SIG_IGN);
  umask(077);
  say("%s\n", installer_copy_plan::kRunningMarker);
  if (argc < 3) return refuse_arguments("the archive and the user's id are missing", "arguments");
  const std::string archive = argv[1];
  const trust t{static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10))};
  std::vector<std::string> folders;
  std::vector<request> requests;
  // Every path must be absolute: root's current folder is whatever su or
  // sudo left, not anything the user chose.
  static constexpr char kRelative[] = "not an absolute path";
  for (int i = 3; i < argc;) {
    const std::string kind = argv[i];
    if (kind == "folder" && i + 1 < argc) {
      const std::string folder = argv[i + 1];
      if (folder.empty() || folder[0] != '/') return refuse_arguments(kRelative, folder);
      folders.push_back(resolved(folder, t));
      i += 2;
    } else if ((kind == "member" || kind == "file") && i + 3 < argc) {
      // The folder's links are resolved, never the file's own name: a link
      // there is replaced, not followed.
      const std::string target = argv[i + 3];
      if (target.empty() || target[0] != '/') return refuse_arguments(kRelative, target);
      const std::string name = target.substr(target.find_last_of('/') + 1);
      if (name.empty() || name == "." || name == "..") return refuse_arguments("names no file", target);
      request r{
          kind == "member" ? request::kMember : request::kFile, 0, argv[i + 2], {}, resolved(parent_of(target), t)};
      if (parse_mode(argv[i + 1], &r.mode) != 0) return refuse_arguments("not a file mode", argv[i + 1]);
      r.target = (r.folder == "/" ? "" : r.folder) + "/" + name;
      requests.push_back(r);
      i += 4;
    } else {
      say("kd19-copy: unknown argument %s\n", shown(kind).c_str());
      return 2;
    }
  }
  run_state state;
  // The folders first (made where missing), each checked; a killed run's
  // stages in them are finished or undone even when no file goes there.
  for (const std::string& f : folders) {
    const int fd = open_folder(f, true, &state.walk, t);
    if (fd < 0) return state.fail();
    recover_stale_stages(fd, f, t);
    close(fd);
  }
  int number = 0;
  for (const request& r : requests) {
    const int s = state.stage_for(r.folder, t);
    if (s < 0) return state.fail();
    staged_file f{static_cast<std::size_t>(s), ++number, r.target.substr(r.target.find_last_of('/') + 1), 0, r.target};
    if (!stage_file(archive, r, state.stages[static_cast<std::size_t>(s)].fd, &f)) return state.fail();
    state.files.push_back(f);
  }
  if (state.stages.empty()) return 0;
  const std::string journal = journal_text(state.stages, state.files);
  for (const stage_record& s : state.stages)
    if (!write_journal(s.fd, journal)) {
      say_write_failure(s.folder, s.folder, errno);
      return state.fail();
    }
  // Step 4 done: every stage says what is about to happen.
  for (const stage_record& s : state.stages) {
    assert(exists_in(s.fd, kJournal));
    (void)s;
  }
  for (const staged_file& f : state.files) {
    const stage_record& s = state.stages[f.stage];
    const int error = place(s.folder_fd, s.fd, f);
    if (error != 0) {
      say("%s: %s\n", shown(f.target_path).c_str(), error == EISDIR ? "a folder is in the way" : strerror(error));
      return state.fail();
    }
    ++state.placed;
  }
  for (const stage_record& s : state.stages) {
    step();
    fsync(s.folder_fd);
  }
  // Step 5 done: only now may the set be committed. (A test that lets other
  // users move names in the folders switches the check off.)
  for (const staged_file& f : state.files) {
    assert(g_trust_all || is_new_file(state.stages[f.stage].folder_fd, f.name.c_str(), f.ino));
    (void)f;
  }
  // From here on the set stands: a killed run is finished, not undone.
  step();
  const int mark = openat(state.stages[0].fd, kCommitted, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (mark < 0) {
    say_write_failure(state.stages[0].folder, state.stages[0].folder, errno);
    return state.fail();
  }
  close(mark);
  step();
  fsync(state.stages[0].fd);
  // The first stage, which says the set was committed, goes last.
  for (std::size_t i = state.stages.size(); i-- > 0;)
    remove_stage(state.stages[i].folder_fd, state.stages[i].fd, state.stages[i].name);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(KD19_COPY_TEST_HOOKS)
  if (const char* n = getenv("KD19_COPY_STOP_AT")) g_stop_at = atol(n);
  g_trust_all = getenv("KD19_COPY_TRUST_ALL") != nullptr;
#endif
  // Nothing of the caller's environment reaches root's work: su hands on
  // whatever the user had (a PATH with their folders first, TAR_OPTIONS
  // naming a program to run, ...). Root's own, fixed, replaces all of it.
  clearenv();
  setenv("PATH", kRootPath, 1);
  setenv("LC_ALL", "C", 1);
  // The password check runs this program too: sudo rules that allow other
  // commands only refuse it then, before anything is unpacked.
  if (argc == 2 && strcmp(argv[1], installer_copy_plan::kCheckArgument) == 0) return 0;
  return run(argc, argv);
}
