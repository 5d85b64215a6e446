/*
 * Builds the argument list for the root copy program and puts that program where root can run it.
 * installer_copy_plan collects folder, member and file entries in order, each entry's missing
 * parent folders added first, and command turns them into one flat argument vector.
 * installer_copy_program writes the program as a new 0700 file, or holds it in sealed memory where
 * the folder's filesystem is noexec, and exposes one path either way.
 */
#include "installer_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "installer_log.h"

namespace {

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // "/a/b" gives "/a"; "/a" and a bare "a" give "", which ends add_folder's recursion.
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

void installer_copy_plan::add_folder(const std::string& path) {
  if (path.empty() || path == "/") return;
  // Recursing first lists folders top-down, so each is made after its parent.
  add_folder(parent_of(path));
  // Skips a path already listed, whatever the entry's kind, so shared parents appear once.
  const bool known = std::any_of(entries.begin(), entries.end(), [&](const entry& e) { return e.target == path; });
  if (!known) entries.push_back({"folder", std::string(), nullptr, path});
}

void installer_copy_plan::add_member(const std::string& member, const char* mode, const std::string& target) {
  add_folder(parent_of(target));
  entries.push_back({"member", member, mode, target});
  target_paths.push_back(target);
}

void installer_copy_plan::add_file(const std::string& source, const char* mode, const std::string& target) {
  add_folder(parent_of(target));
  entries.push_back({"file", source, mode, target});
  target_paths.push_back(target);
}

// Arguments: the archive, the invoking user's id, then one group per entry:
//   folder <path>
//   member <mode> <member of the archive> <target>
//   file   <mode> <source file> <target>
installer_command installer_copy_plan::command(const std::string& program, const std::string& archive,
                                               uid_t invoker) const {
  installer_command c;
  c.program = program;
  c.args = {archive, std::to_string(invoker)};
  c.running_marker = kRunningMarker;
  c.log_name = "the copy as root";
  for (const entry& e : entries) {
    c.args.push_back(e.kind);
    // Folders carry a null mode and so give only kind and target: add_member("m", "0755",
    // "/opt/x/y") yields "folder /opt folder /opt/x member 0755 m /opt/x/y".
    if (e.mode) {
      c.args.push_back(e.mode);
      c.args.push_back(e.source);
    }
    c.args.push_back(e.target);
  }
  return c;
}

bool installer_copy_program::place(const char* folder, const unsigned char* data, std::size_t length) {
  // Drops any earlier copy first, so a failure leaves path() empty.
  remove();
  struct statvfs v {};
  if (statvfs(folder, &v) == 0 && (v.f_flag & ST_NOEXEC)) return hold_in_memory(data, length);
  file = std::string(folder) + "/kd19-copy";
  // O_EXCL and O_NOFOLLOW make open fail on any existing name, link included, rather than reuse
  // it.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  const bool ok = fd >= 0 && installer_write_all(fd, data, length);
  // A failed close counts as a failed write; the partial file is removed.
  if (fd < 0 || close(fd) != 0 || !ok) {
    if (fd >= 0) unlink(file.c_str());
    file.clear();
    return false;
  }
  run_path = file;
  return true;
}

// Sealed against any change, and kept open read-only only: a program that is
// open for writing cannot be run.
bool installer_copy_program::hold_in_memory(const unsigned char* data, std::size_t length) {
  const int fd = memfd_create("kd19-copy", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return false;
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const bool ok = installer_write_all(fd, data, length) &&
                  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  // The reopened descriptor is read-only; the writable one is closed next.
  held = ok ? open(self, O_RDONLY | O_CLOEXEC) : -1;
  close(fd);
  if (held < 0) return false;
  char path[64];
  // Uses the pid rather than self because root's process opens the path.
  std::snprintf(path, sizeof path, "/proc/%ld/fd/%d", static_cast<long>(getpid()), held);
  run_path = path;
  return true;
}

void installer_copy_program::remove() {
  if (!file.empty()) unlink(file.c_str());
  if (held >= 0) close(held);
  file.clear();
  run_path.clear();
  held = -1;
}
