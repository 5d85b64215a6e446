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
// existing path that is not a regular file (or a link to one) is refused; an
// existing file keeps its permission bits.
bool kd19_write_file_atomic(const char* path, const char* data, std::size_t size);
