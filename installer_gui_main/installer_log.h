// The installer's log: plain lines on standard output, flushed at once.
#pragma once

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void installer_printf(const char* format, ...);

// The login name of the real user id; null when it has no passwd entry.
const char* installer_login_name();
