#include "preset_file_io.h"

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <climits>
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

// A save follows a link only when the saver made it, or root did (root may
// write any file anyway; the system's own links are root's). Another user's
// link could send the save onto any file the saver may write, a private
// preset in a folder that user cannot even enter among them. The kernel's
// rule for sticky folders also trusts the folder's owner; a save does not:
// a folder of theirs that the saver may write into holds their links as
// well.
bool link_followed(const struct stat& link) { return link.st_uid == geteuid() || link.st_uid == 0; }

std::string user_name(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  const group* g = getgrgid(gid);
  return g != nullptr ? std::string(g->gr_name) : std::to_string(gid);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The names of a path in order; an empty last name stands for a trailing
// slash (the path names a folder).
std::deque<std::string> names_of(const std::string& path) {
  std::deque<std::string> names;
  std::string::size_type at = 0;
  while (at <= path.size()) {
    std::string::size_type slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) names.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  if (!path.empty() && path.back() == '/') names.push_back("");
  return names;
}

// A temporary file is ".<name>.tmp-<pid>-<n>" beside the file. Its writer
// holds a lock on it from before the name can be seen as its own (below)
// until after the rename, so a file nobody holds a lock on was left by a
// writer that is gone, whichever machine or PID namespace it ran in (its pid
// says nothing there).
std::string temp_prefix_of(std::string name) {
  // Keep the temporary name within NAME_MAX whatever the target's length.
  if (name.size() > 100) name.resize(100);
  return "." + name + ".tmp-";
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

bool still_named(int folder, int fd, const std::string& name) {
  struct stat by_fd, by_name;
  return fstat(fd, &by_fd) == 0 && fstatat(folder, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(by_fd, by_name);
}

// Creates the temporary file and takes its lock. A clean-up by another saver
// may lock and remove the new file in the moment before our lock: then the
// lock is refused, or the name has gone once it is ours, and the next name is
// tried.
int open_temp_beside(int folder, const std::string& name, std::string& temp_name) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix = temp_prefix_of(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%ld-%u", static_cast<long>(getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
    temp_name = prefix + suffix;
    int fd = openat(folder, temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fd;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(folder, fd, temp_name)) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// A save killed between creating its temporary file and the rename leaves
// that file behind, and nothing else would ever remove it. Only a file of the
// saver's own that nobody holds a lock on goes, removed while we hold its
// lock ourselves, so that a writer taking it in that moment sees the name
// gone and moves on. Other users' files stay, whatever their names.
void remove_abandoned_temps(int folder, const std::string& name) {
  const std::string prefix = temp_prefix_of(name);
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(dir))
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0 && temp_suffix(entry->d_name + prefix.size()))
      candidates.push_back(entry->d_name);
  closedir(dir);
  for (const std::string& candidate : candidates) {
    int fd = openat(folder, candidate.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        still_named(folder, fd, candidate))
      (void)unlinkat(folder, candidate.c_str(), 0);
    close(fd);
  }
}

// A file's access list, as the kernel keeps it in this attribute (empty when
// it has none, or its filesystem keeps none). It is carried over as it is.
const char* const acl_access_name = "system.posix_acl_access";
constexpr std::size_t acl_max_bytes = 64 * 1024;  // the largest attribute value Linux keeps

bool read_access_list(int fd, std::string& raw) {
  raw.assign(acl_max_bytes, '\0');
  const ssize_t n = fgetxattr(fd, acl_access_name, raw.data(), raw.size());
  if (n < 0 && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP)
    return fail_with_errno("cannot read who else may use it");
  raw.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return true;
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
bool keep_owner_and_access(int fd, int old_fd, const struct stat& old) {
  std::string list;
  if (!read_access_list(old_fd, list)) return false;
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

void sync_folder(int folder) {
  int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    // The rename is done; a folder that cannot be synced does not undo it.
    (void)fsync(fd);
    close(fd);
  }
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// Puts the new file in under a name that held nothing: a name someone made
// meanwhile is not taken over here.
bool move_into_free_name(int folder, const std::string& temp_name, const std::string& name) {
  if (renameat2(folder, temp_name.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (!unsupported(errno)) return false;
  // A filesystem without the exclusive rename: a hard link is exclusive too.
  if (linkat(folder, temp_name.c_str(), folder, name.c_str(), 0) != 0) return false;
  (void)unlinkat(folder, temp_name.c_str(), 0);
  return true;
}

// What a save may take the place of: the file it checked, or (another save
// of the user's own finished first) a plain file of the user's own. A rename
// replaces only the name in this folder, never what a link there leads to;
// yet another user's link or file put there after the check is theirs.
bool may_displace(const struct stat& found, const struct stat* checked) {
  return (checked != nullptr && same_file(found, *checked)) || (S_ISREG(found.st_mode) && found.st_uid == geteuid());
}

// Renames the temporary file over the name, but only over what the save
// checked: the two are exchanged in one step and what came out is looked at;
// anything else goes back where it was and the save fails.
bool put_in_place(int folder, std::string& temp_name, const std::string& name, const struct stat* checked) {
  if (checked == nullptr && move_into_free_name(folder, temp_name, name)) return true;
  if (checked == nullptr && errno != EEXIST) return fail_with_errno("cannot replace it");
  if (renameat2(folder, temp_name.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
    const int error = errno;
    // Gone meanwhile: the name is free again.
    if (error == ENOENT && move_into_free_name(folder, temp_name, name)) return true;
    if (!unsupported(error)) return fail_with_errno("cannot replace it");
    // Without the exchange: asked just before the rename.
    struct stat found;
    if (fstatat(folder, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 && !may_displace(found, checked))
      return fail_with("it changed while it was being saved", EAGAIN);
    return renameat(folder, temp_name.c_str(), folder, name.c_str()) == 0 || fail_with_errno("cannot replace it");
  }
  struct stat out;
  if (fstatat(folder, temp_name.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 || may_displace(out, checked)) {
    (void)unlinkat(folder, temp_name.c_str(), 0);
    return true;
  }
  // Theirs goes back. Should that fail, the temporary name holds their file
  // now, and nothing may remove it.
  const bool back = renameat2(folder, temp_name.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0;
  fail_with("it changed while it was being saved", EAGAIN);
  if (!back) temp_name.clear();
  return false;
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

Kd19SaveTarget::~Kd19SaveTarget() { close_all(); }

void Kd19SaveTarget::close_all() {
  close_fd(folder_);
  close_fd(node_);
  close_fd(file_);
  name_.clear();
  readable_ = writable_ = false;
  write_error_ = 0;
}

bool Kd19SaveTarget::open(const char* path) {
  // A name another save replaces between the look and the open is looked at
  // again: the file opened is the one looked at.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const bool opened = open_once(path);
    if (opened || errno != EAGAIN) return opened;
  }
  return false;
}

bool Kd19SaveTarget::open_once(const char* path) {
  close_all();
  failure_reason.clear();
  if (path == nullptr || path[0] == '\0') return fail_with("no path", EINVAL);
  folder_ = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return fail_with_errno("cannot open its folder");
  std::deque<std::string> names = names_of(path);
  int links = 0;
  bool named_by_link = false;  // the last name came from a link
  while (!names.empty()) {
    const std::string name = names.front();
    names.pop_front();
    const bool last = names.empty();
    if (last && (name.empty() || name == "." || name == "..")) return fail_with("a folder is in its place", EISDIR);
    if (name == ".") continue;
    const int fd = openat(folder_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT && last && !named_by_link) {
        name_ = name;
        return true;
      }
      if (errno == ENOENT && last) return fail_with("it is a link to a file that does not exist", ENOENT);
      return fail_with_errno(last ? "cannot look at it" : "cannot reach its folder");
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return fail_with_errno("cannot look at it");
    }
    if (S_ISLNK(st.st_mode)) {
      char text[PATH_MAX];
      const ssize_t n = link_followed(st) && ++links <= 40 ? readlinkat(fd, "", text, sizeof text) : -1;
      const int error = errno;
      close(fd);
      if (!link_followed(st))
        return fail_with("it leads through " + user_name(st.st_uid) + "'s link " + name +
                             ", and a save follows only the user's own links",
                         EPERM);
      if (links > 40) return fail_with("too many links on its way", ELOOP);
      if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) {
        errno = n < 0 ? error : ENAMETOOLONG;
        return fail_with_errno("cannot follow the link");
      }
      const std::string target(text, static_cast<std::size_t>(n));
      if (target[0] == '/') {
        close_fd(folder_);
        folder_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) return fail_with_errno("cannot follow the link");
      }
      std::deque<std::string> more = names_of(target);
      names.insert(names.begin(), more.begin(), more.end());
      named_by_link = named_by_link || last;
      continue;
    }
    if (last) {
      name_ = name;
      node_ = fd;
      stat_ = st;
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      close(fd);
      return fail_with("something on its way is not a folder", ENOTDIR);
    }
    close_fd(folder_);
    folder_ = fd;
  }
  if (node_ < 0) return fail_with("a folder is in its place", EISDIR);
  if (S_ISDIR(stat_.st_mode)) return fail_with("a folder is in its place", EISDIR);
  if (!S_ISREG(stat_.st_mode)) return fail_with("something that is not a plain file is in its place", EEXIST);
  // Whether the user may write it is asked of the file itself, by opening it
  // for writing (never written through: a rename replaces it); what a caller
  // checks is read through the same descriptor, or one for reading only when
  // the user may not write it.
  const int flags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  for (const int mode : {O_RDWR, O_RDONLY, O_WRONLY}) {
    file_ = openat(folder_, name_.c_str(), mode | flags);
    if (file_ >= 0) {
      writable_ = mode != O_RDONLY;
      readable_ = mode != O_WRONLY;
      break;
    }
    write_error_ = mode == O_RDWR ? errno : write_error_;
    if (errno != EACCES && errno != EROFS && errno != ETXTBSY && errno != EPERM) break;
  }
  if (file_ < 0 && errno != EACCES && errno != EPERM) return fail_with_errno("cannot open it");
  struct stat opened;
  if (file_ >= 0 && (fstat(file_, &opened) != 0 || !same_file(opened, stat_)))
    return fail_with("it changed while it was being saved", EAGAIN);
  return true;
}

bool Kd19SaveTarget::read(std::size_t max_bytes, std::string& out) const {
  if (file_ < 0 || !readable_) {
    errno = EACCES;
    return false;
  }
  if (static_cast<unsigned long long>(stat_.st_size) > max_bytes) {
    errno = EFBIG;
    return false;
  }
  return lseek(file_, 0, SEEK_SET) == 0 && read_all(file_, max_bytes, out);
}

bool Kd19SaveTarget::write_refused(std::string* whose) const {
  if (whose != nullptr) whose->clear();
  if (!exists() || writable_) return false;
  if (whose != nullptr && stat_.st_uid != geteuid()) *whose = user_name(stat_.st_uid);
  errno = write_error_;
  return true;
}

bool Kd19SaveTarget::replace(const char* data, std::size_t size) {
  failure_reason.clear();
  if (folder_ < 0 || name_.empty() || (data == nullptr && size > 0)) return fail_with("no path", EINVAL);
  std::string whose;
  if (write_refused(&whose)) {
    if (!whose.empty()) return fail_with("it belongs to " + whose + ", who has not let the user write it", errno);
    return fail_with_errno("it is read-only");
  }
  remove_abandoned_temps(folder_, name_);

  std::string temp_name;
  int fd = open_temp_beside(folder_, name_, temp_name);
  if (fd < 0) return fail_with_errno("cannot create a file beside it");
  bool ok = write_all(fd, data, size) || fail_with_errno("cannot write");
  ok = ok && (fsync(fd) == 0 || fail_with_errno("cannot write"));
  // A new file gets the permissions a new file gets; a replaced one keeps
  // the old one's.
  if (ok && exists()) ok = keep_owner_and_access(fd, file_, stat_);
  if (!ok) {
    const int saved = errno;
    unlinkat(folder_, temp_name.c_str(), 0);
    close(fd);
    errno = saved;
    return false;
  }
  // The lock goes with the last descriptor of the file, so a copy keeps it
  // over the rename while the close is checked.
  const int held = dup(fd);
  if (close(fd) != 0) ok = fail_with_errno("cannot write");
  if (ok && held < 0) ok = fail_with_errno("cannot keep its lock");
  if (ok) ok = put_in_place(folder_, temp_name, name_, exists() ? &stat_ : nullptr);
  if (!ok) {
    const int saved = errno;
    if (!temp_name.empty()) unlinkat(folder_, temp_name.c_str(), 0);
    if (held >= 0) close(held);
    errno = saved;
    return false;
  }
  close(held);
  sync_folder(folder_);
  return true;
}

bool kd19_write_file_atomic(const char* path, const char* data, std::size_t size) {
  if (data == nullptr && size > 0) return fail_with("no path", EINVAL);
  Kd19SaveTarget target;
  return target.open(path) && target.replace(data, size);
}

const char* kd19_write_failure_reason() { return failure_reason.c_str(); }

void kd19_set_write_failure_reason(const char* reason) { failure_reason = reason != nullptr ? reason : ""; }

bool kd19_file_write_refused(const char* path, std::string* whose) {
  if (whose != nullptr) whose->clear();
  if (path == nullptr || path[0] == '\0') return false;
  Kd19SaveTarget target;
  return target.open(path) && target.write_refused(whose);
}
