/*
 * Provides the log's helpers: formatted lines on standard output, flushed after each call; the
 * real user's login name from the passwd database; one-line escaping of names; and a write loop
 * that finishes partial writes.
 */
#include "installer_log.h"

#include <pwd.h>
#include <unistd.h>

#include <errno.h>

#include <cstdarg>
#include <cstdio>

void installer_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

const char* installer_login_name() {
  const passwd* pw = getpwuid(getuid());
  return pw ? pw->pw_name : nullptr;
}

std::string installer_log_escaped(const char* text) {
  std::string out;
  // A null text is escaped as an empty one.
  for (const char* p = text ? text : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[5];
      // Other control bytes and DEL become four characters, e.g. 0x1B gives \x1B, which exactly
      // fills hex with its terminator.
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool installer_write_all(int fd, const void* data, std::size_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (length > 0) {
    const ssize_t n = write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write of zero bytes would loop forever, so it fails with EIO.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}
