#include "preset_file_io.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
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

// The file that a save really replaces: path itself, or the end of its chain
// of symbolic links, so that a linked settings file stays linked.
bool resolve_target(const char* path, std::string& target, struct stat& st, bool& exists) {
  struct stat lst;
  if (lstat(path, &lst) != 0) {
    if (errno != ENOENT) return false;
    target = path;
    exists = false;
    return true;
  }
  if (S_ISLNK(lst.st_mode)) {
    char* real = realpath(path, nullptr);
    if (real == nullptr) return false;  // a dangling or looping link
    target = real;
    std::free(real);
    if (stat(target.c_str(), &st) != 0) return false;
  } else {
    target = path;
    st = lst;
  }
  exists = true;
  if (!S_ISREG(st.st_mode)) {
    errno = EEXIST;
    return false;
  }
  return true;
}

// A temporary file is "<folder>/.<name>.tmp-<pid>-<n>": the pid says whose it
// is, so that a later save can tell one abandoned by a killed process.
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

int open_temp_beside(const std::string& target, std::string& temp_path) {
  static std::atomic<unsigned> counter{0};
  const TempNames names = temp_names_of(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%ld-%u", static_cast<long>(getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
    temp_path = names.dir + names.prefix + suffix;
    int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The pid in "<pid>-<n>", the rest of a temporary file's name; 0 when the
// rest is anything else.
pid_t temp_owner(const char* rest) {
  const char* end = rest + std::strlen(rest);
  long pid = 0;
  auto [after_pid, pid_error] = std::from_chars(rest, end, pid);
  if (pid_error != std::errc() || after_pid == rest || *after_pid != '-' || pid <= 0 ||
      pid > std::numeric_limits<pid_t>::max())
    return 0;
  unsigned n = 0;
  const char* counter = after_pid + 1;
  auto [after_counter, counter_error] = std::from_chars(counter, end, n);
  if (counter_error != std::errc() || after_counter == counter || after_counter != end) return 0;
  return static_cast<pid_t>(pid);
}

// A save killed between creating its temporary file and the rename leaves
// that file behind, and nothing else would ever remove it. Only files whose
// process is gone go: a live one (another instance saving the same path right
// now, or a process we may not signal) keeps its file, and so does this
// process, whose other saves may be under way.
void remove_abandoned_temps(const std::string& target) {
  const TempNames names = temp_names_of(target);
  DIR* dir = opendir(names.dir.empty() ? "." : names.dir.c_str());
  if (dir == nullptr) return;
  const pid_t self = getpid();
  std::vector<std::string> abandoned;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, names.prefix.c_str(), names.prefix.size()) != 0) continue;
    const pid_t owner = temp_owner(entry->d_name + names.prefix.size());
    if (owner == 0 || owner == self) continue;
    if (kill(owner, 0) != 0 && errno == ESRCH) abandoned.push_back(names.dir + entry->d_name);
  }
  closedir(dir);
  for (const std::string& path : abandoned) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)unlink(path.c_str());
  }
}

// The rename needs only the folder's permission; the user's own say on the
// file is its write permission.
bool may_write(const std::string& target) { return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0; }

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
  if (path == nullptr || path[0] == '\0' || (data == nullptr && size > 0)) {
    errno = EINVAL;
    return false;
  }
  std::string target;
  struct stat st {};
  bool exists = false;
  if (!resolve_target(path, target, st, exists)) return false;
  if (exists && !may_write(target)) return false;
  remove_abandoned_temps(target);

  std::string temp_path;
  int fd = open_temp_beside(target, temp_path);
  if (fd < 0) return false;
  bool ok = true;
  if (exists) ok = fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && write_all(fd, data, size);
  ok = ok && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    saved = errno;
    ok = false;
  }
  if (ok && rename(temp_path.c_str(), target.c_str()) != 0) {
    saved = errno;
    ok = false;
  }
  if (!ok) {
    unlink(temp_path.c_str());
    errno = saved;
    return false;
  }
  sync_folder_of(target);
  return true;
}

bool kd19_file_write_refused(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::string target;
  struct stat st {};
  bool exists = false;
  return resolve_target(path, target, st, exists) && exists && !may_write(target);
}
