// The installer's log: plain lines on standard output, flushed at once.
#pragma once

#include <cstddef>
#include <string>

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void installer_printf(const char* format, ...);

// The login name of the real user id; null when it has no passwd entry.
const char* installer_login_name();

// A name (a folder the user chose, say) as one line of the log: control
// characters written as \n, \t, \r or \xHH, and a backslash doubled, so
// a name cannot start a line of its own or hide what follows it.
std::string installer_log_escaped(const char* text);

// Writes all `length` bytes to `fd` (again after a signal or a short write);
// false when a write fails, with errno set.
bool installer_write_all(int fd, const void* data, std::size_t length);
