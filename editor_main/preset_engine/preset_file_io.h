// Bounded reads and atomic writes of small settings files (presets, state).
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>

// Largest file the readers accept; presets and state files are well under 1 KiB.
inline constexpr std::size_t kd19_settings_file_max_bytes = 64 * 1024;

// Reads a regular file of at most max_bytes into out. The file is opened
// non-blocking, so a FIFO or a device is refused at once instead of hanging the
// user-interface thread; folders and larger files are refused too.
bool kd19_read_regular_file(const char* path, std::size_t max_bytes, std::string& out);

// The file a save replaces, looked at once and then held: the folder that
// holds its name and the file itself (when there is one) stay open, so that
// what a caller checks (its contents, who may write it) is the very file the
// save replaces, whatever is done to the path meanwhile.
//
// The path is walked one name at a time. A link is followed only when the
// saver made it, or root did: another user's link could lead the save onto
// any file the saver may write, their private presets among them, and it is
// refused with the reason (whoever owns the folder it lies in). An existing
// path that is not a regular file is refused, and so is a link that leads
// nowhere.
class Kd19SaveTarget {
public:
  Kd19SaveTarget() = default;
  ~Kd19SaveTarget();
  Kd19SaveTarget(const Kd19SaveTarget&) = delete;
  Kd19SaveTarget& operator=(const Kd19SaveTarget&) = delete;

  // False (with the reason, kd19_write_failure_reason) when the path leads
  // nowhere a save may go.
  bool open(const char* path);
  bool exists() const { return node_ >= 0; }
  // The existing file's bytes, read through the descriptor opened: a regular
  // file of at most max_bytes.
  bool read(std::size_t max_bytes, std::string& out) const;
  // True when the existing file may not be written by the saver; *whose then
  // names its owner when that is another user (else it is made empty).
  bool write_refused(std::string* whose) const;
  // Replaces the file opened with data, or leaves it untouched: the bytes go
  // to a fresh temporary file in the same folder (created with O_EXCL), are
  // synced and closed with every result checked, and only then renamed over
  // the name, and only while the name still holds the file opened (a file
  // that was not there stays so: a name someone takes meanwhile is theirs).
  // A file the user may not write is refused (the rename would only need the
  // folder's permission). An existing file keeps its owner and group,
  // permission bits and access list; where the user may not set them all on
  // the new file (it is another user's, or of a group the user is not in),
  // the save is refused with the reason and the file stays as it was.
  // Temporary files of the user's own that earlier saves of the same name left
  // behind when their process was killed (nobody holds their lock) are
  // removed on the way.
  bool replace(const char* data, std::size_t size);

private:
  bool open_once(const char* path);
  void close_all();

  int folder_ = -1;  // the folder that holds the name (O_PATH)
  std::string name_;
  int node_ = -1;  // the existing file itself (O_PATH), or -1
  int file_ = -1;  // the same file, opened as the user may
  bool readable_ = false, writable_ = false;
  int write_error_ = 0;  // why it cannot be opened for writing
  struct stat stat_ {};
};

// Replaces path with data, or leaves it untouched (Kd19SaveTarget: open,
// then replace).
bool kd19_write_file_atomic(const char* path, const char* data, std::size_t size);

// Why this thread's last save failed, in words for a message ("cannot create
// a file beside it: Permission denied").
const char* kd19_write_failure_reason();
// Sets that reason for a save that failed before it reached the file.
void kd19_set_write_failure_reason(const char* reason);

// True when path (or the file an own link there leads to) exists and the user
// may not write it: a save would refuse it (errno says why). *whose, when
// given, names the file's owner when that is another user (else empty).
bool kd19_file_write_refused(const char* path, std::string* whose = nullptr);
