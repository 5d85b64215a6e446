#include "preset_file_io.h"

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

bool read_all(int fd, std::size_t max_bytes, std::string& out) {
  // One byte more than allowed tells a file that grew after fstat.
  std::string buffer(max_bytes + 1, '\0');
  std::size_t used = 0;
  while (used < buffer.size()) {
    ssize_t n = read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > max_bytes) {
    errno = EFBIG;
    return false;
  }
  buffer.resize(used);
  out.swap(buffer);
  return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Why the last save of this thread failed; empty after a success.
thread_local std::string failure_reason;

bool fail_with(const std::string& reason, int error) {
  failure_reason = reason;
  errno = error;
  return false;
}

bool fail_with_errno(const char* what) {
  const int error = errno;
  return fail_with(std::string(what) + ": " + std::strerror(error), error);
}

// The file that a save really replaces: path itself, or the end of its chain
// of symbolic links, so that a linked settings file stays linked.
bool resolve_target(const char* path, std::string& target, struct stat& st, bool& exists) {
  struct stat lst;
  if (lstat(path, &lst) != 0) {
    if (errno != ENOENT) return fail_with_errno("cannot look at it");
    target = path;
    exists = false;
    return true;
  }
  if (S_ISLNK(lst.st_mode)) {
    char* real = realpath(path, nullptr);
    if (real == nullptr) {
      if (errno == ENOENT) return fail_with("it is a link to a file that does not exist", ENOENT);
      return fail_with_errno("cannot follow the link");
    }
    target = real;
    std::free(real);
    if (stat(target.c_str(), &st) != 0) return fail_with_errno("cannot follow the link");
  } else {
    target = path;
    st = lst;
  }
  exists = true;
  if (S_ISDIR(st.st_mode)) return fail_with("a folder is in its place", EISDIR);
  if (!S_ISREG(st.st_mode)) return fail_with("something that is not a plain file is in its place", EEXIST);
  return true;
}

// A temporary file is "<folder>/.<name>.tmp-<pid>-<n>". Its writer holds a
// lock on it from before the name can be seen as its own (below) until after
// the rename, so a file nobody holds a lock on was left by a writer that is
// gone, whichever machine or PID namespace it ran in (its pid says nothing
// there).
struct TempNames {
  std::string dir;     // with its trailing slash, or empty for the current folder
  std::string prefix;  // ".<name>.tmp-"
};

TempNames temp_names_of(const std::string& target) {
  std::string::size_type slash = target.rfind('/');
  TempNames names;
  names.dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Keep the temporary name within NAME_MAX whatever the target's length.
  if (base.size() > 100) base.resize(100);
  names.prefix = "." + base + ".tmp-";
  return names;
}

// True when the rest of a name after the prefix is "<pid>-<n>", as ours are:
// a file named otherwise is someone else's, whatever its lock.
bool temp_suffix(const char* rest) {
  const char* end = rest + std::strlen(rest);
  unsigned long pid = 0;
  unsigned n = 0;
  auto [after_pid, pid_error] = std::from_chars(rest, end, pid);
  if (pid_error != std::errc() || after_pid == rest || *after_pid != '-' || pid == 0) return false;
  const char* counter = after_pid + 1;
  auto [after_counter, counter_error] = std::from_chars(counter, end, n);
  return counter_error == std::errc() && after_counter != counter && after_counter == end;
}

bool still_named(int fd, const std::string& path) {
  struct stat by_fd, by_name;
  return fstat(fd, &by_fd) == 0 && lstat(path.c_str(), &by_name) == 0 && by_fd.st_dev == by_name.st_dev &&
         by_fd.st_ino == by_name.st_ino;
}

// Creates the temporary file and takes its lock. A clean-up by another saver may lock and remove the new file in the
// moment before our lock: then the lock is refused, or the name has gone
// once it is ours, and the next name is tried.
int open_temp_beside(const std::string& target, std::string& temp_path) {
  static std::atomic<unsigned> counter{0};
  const TempNames names = temp_names_of(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%ld-%u", static_cast<long>(getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
    temp_path = names.dir + names.prefix + suffix;
    int fd = open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fd;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, temp_path)) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// A save killed between creating its temporary file and the rename leaves
// that file behind, and nothing else would ever remove it. Only a file that
// nobody holds a lock on goes, removed while we hold its lock ourselves, so
// that a writer taking it in that moment sees the name gone and moves on. A
// file we may not open (another user's, not yet readable) stays.
void remove_abandoned_temps(const std::string& target) {
  const TempNames names = temp_names_of(target);
  DIR* dir = opendir(names.dir.empty() ? "." : names.dir.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(dir))
    if (std::strncmp(entry->d_name, names.prefix.c_str(), names.prefix.size()) == 0 &&
        temp_suffix(entry->d_name + names.prefix.size()))
      candidates.push_back(names.dir + entry->d_name);
  closedir(dir);
  for (const std::string& path : candidates) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, path))
      (void)unlink(path.c_str());
    close(fd);
  }
}

// The rename needs only the folder's permission; the user's own say on the
// file is its write permission.
bool may_write(const std::string& target) { return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0; }

// A file's access list, as the kernel keeps it in this attribute (empty when
// it has none, or its filesystem keeps none). It is carried over as it is.
const char* const acl_access_name = "system.posix_acl_access";
constexpr std::size_t acl_max_bytes = 64 * 1024;  // the largest attribute value Linux keeps

bool read_access_list(const std::string& path, std::string& raw) {
  raw.assign(acl_max_bytes, '\0');
  const ssize_t n = getxattr(path.c_str(), acl_access_name, raw.data(), raw.size());
  if (n < 0 && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP)
    return fail_with_errno("cannot read who else may use it");
  raw.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return true;
}

std::string user_name(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  const group* g = getgrgid(gid);
  return g != nullptr ? std::string(g->gr_name) : std::to_string(gid);
}

// The replacement is the old file under new contents: the same owner and
// group, permission bits and access list. Whether the old owner or group
// would still reach a file given to someone else is not for a saver to
// judge (their later chmod, a changed group, the access they meant to keep),
// so where the owner and group cannot both be set on the new file the save
// is refused. Without privilege that is whenever the file is another user's,
// or its group one the saver is not in. A list that cannot be carried over
// refuses the save too; a folder's default list, which the new file takes,
// goes where the old file had none.
bool keep_owner_and_access(int fd, const std::string& target, const struct stat& old) {
  std::string list;
  if (!read_access_list(target, list)) return false;
  struct stat now;
  if (fchown(fd, old.st_uid, old.st_gid) != 0 || fstat(fd, &now) != 0 || now.st_uid != old.st_uid ||
      now.st_gid != old.st_gid) {
    if (old.st_uid != geteuid())
      return fail_with("it belongs to " + user_name(old.st_uid) + ": only they may replace it", EPERM);
    return fail_with("its group " + group_name(old.st_gid) + " cannot be kept: only a member of it may replace it",
                     EPERM);
  }
  if (fchmod(fd, old.st_mode & 07777) != 0) return fail_with_errno("cannot set its permissions");
  const bool kept = list.empty() ? fremovexattr(fd, acl_access_name) == 0 || errno == ENODATA || errno == ENOTSUP ||
                                       errno == EOPNOTSUPP
                                 : fsetxattr(fd, acl_access_name, list.data(), list.size(), 0) == 0;
  if (!kept) return fail_with_errno("cannot keep who else may use it");
  return true;
}

void sync_folder_of(const std::string& target) {
  std::string::size_type slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".")
                    : slash == 0               ? std::string("/")
                                               : target.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    // The rename is done; a folder that cannot be synced does not undo it.
    (void)fsync(fd);
    close(fd);
  }
}

}  // namespace

bool kd19_read_regular_file(const char* path, std::size_t max_bytes, std::string& out) {
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return false;
  }
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    ok = false;
  }
  if (ok && static_cast<unsigned long long>(st.st_size) > max_bytes) {
    errno = EFBIG;
    ok = false;
  }
  if (ok) ok = read_all(fd, max_bytes, out);
  int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

bool kd19_write_file_atomic(const char* path, const char* data, std::size_t size) {
  failure_reason.clear();
  if (path == nullptr || path[0] == '\0' || (data == nullptr && size > 0)) return fail_with("no path", EINVAL);
  std::string target;
  struct stat st {};
  bool exists = false;
  if (!resolve_target(path, target, st, exists)) return false;
  if (exists && !may_write(target)) return fail_with_errno("it is read-only");
  remove_abandoned_temps(target);

  std::string temp_path;
  int fd = open_temp_beside(target, temp_path);
  if (fd < 0) return fail_with_errno("cannot create a file beside it");
  bool ok = write_all(fd, data, size) || fail_with_errno("cannot write");
  ok = ok && (fsync(fd) == 0 || fail_with_errno("cannot write"));
  // A new file gets the permissions a new file gets; a replaced one keeps
  // the old one's.
  if (ok && exists) ok = keep_owner_and_access(fd, target, st);
  if (!ok) {
    const int saved = errno;
    unlink(temp_path.c_str());
    close(fd);
    errno = saved;
    return false;
  }
  // The lock goes with the last descriptor of the file, so a copy keeps it
  // over the rename while the close is checked.
  const int held = dup(fd);
  if (close(fd) != 0) ok = fail_with_errno("cannot write");
  if (ok && held < 0) ok = fail_with_errno("cannot keep its lock");
  if (ok && rename(temp_path.c_str(), target.c_str()) != 0) ok = fail_with_errno("cannot replace it");
  if (!ok) {
    const int saved = errno;
    unlink(temp_path.c_str());
    if (held >= 0) close(held);
    errno = saved;
    return false;
  }
  close(held);
  sync_folder_of(target);
  return true;
}

const char* kd19_write_failure_reason() { return failure_reason.c_str(); }

void kd19_set_write_failure_reason(const char* reason) { failure_reason = reason != nullptr ? reason : ""; }

bool kd19_file_write_refused(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::string target;
  struct stat st {};
  bool exists = false;
  return resolve_target(path, target, st, exists) && exists && !may_write(target);
}
