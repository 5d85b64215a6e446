// Bounded reads and atomic writes of small settings files (presets, state).
#pragma once

#include <cstddef>
#include <string>

// Largest file the readers accept; presets and state files are well under 1 KiB.
inline constexpr std::size_t kd19_settings_file_max_bytes = 64 * 1024;

// Reads a regular file of at most max_bytes into out. The file is opened
// non-blocking, so a FIFO or a device is refused at once instead of hanging the
// user-interface thread; folders and larger files are refused too.
bool kd19_read_regular_file(const char* path, std::size_t max_bytes, std::string& out);

// Replaces path with data, or leaves it untouched: the bytes go to a fresh
// temporary file in the same folder (created with O_EXCL), are synced and
// closed with every result checked, and only then renamed over path. An
// existing path that is not a regular file (or a link to one) is refused, and
// so is one the user may not write (the rename would only need the folder's
// permission). An existing file keeps its owner and group, permission bits
// and access list; where the user may not set them all on the new file (it
// is another user's, or of a group the user is not in), the save is refused
// with the reason and the file stays as it was. Temporary files that earlier
// saves of the same path left behind when their process was killed (nobody
// holds their lock) are removed on the way.
bool kd19_write_file_atomic(const char* path, const char* data, std::size_t size);

// Why this thread's last kd19_write_file_atomic failed, in words for a
// message ("cannot create a file beside it: Permission denied").
const char* kd19_write_failure_reason();
// Sets that reason for a save that failed before it reached the file.
void kd19_set_write_failure_reason(const char* reason);

// True when path (or the file a link there leads to) exists and the user may
// not write it: a save would refuse it (errno says why).
bool kd19_file_write_refused(const char* path);
