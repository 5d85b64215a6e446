#include "installer_log.h"

#include <pwd.h>
#include <unistd.h>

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
