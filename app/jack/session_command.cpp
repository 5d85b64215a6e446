/*
 * Checks and builds the parts of a JACK session restart command. Identifiers may hold only
 * letters, digits and '-'. Program paths must be absolute and use a slightly wider set of
 * characters, so neither part can change how the command line is split. The path of the running
 * executable is read from /proc/self/exe.
 */
#include "session_command.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

bool is_uuid_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Characters a session manager's shell passes through unchanged.
bool is_plain_path_char(char c) { return is_uuid_char(c) || c == '/' || c == '.' || c == '_' || c == '+'; }

}  // namespace

bool session_uuid_valid(const char* uuid) {
  if (uuid == nullptr) return false;
  size_t n = 0;
  // The length test comes first, so a 65-character identifier fails at n == 64 and nothing further
  // is read.
  for (; uuid[n] != '\0'; ++n)
    if (n >= session_uuid_max || !is_uuid_char(uuid[n])) return false;
  // An empty identifier fails here.
  return n > 0;
}

char* session_restart_command(const char* program, const char* uuid) {
  if (program == nullptr || !session_uuid_valid(uuid)) return nullptr;
  // The 4 counts " -s ". For example, a 20-character program and a 3-character identifier give 27,
  // plus 1 for the terminator.
  const size_t length = std::strlen(program) + 4 + std::strlen(uuid);
  if (length > session_command_max) return nullptr;
  char* command = static_cast<char*>(std::malloc(length + 1));
  if (command == nullptr) return nullptr;
  std::strcpy(command, program);
  std::strcat(command, " -s ");
  std::strcat(command, uuid);
  return command;
}

void session_choose_program(const char* exe_path, const char* fallback, char* out, size_t out_size) {
  const char* chosen = fallback;
  if (exe_path != nullptr && exe_path[0] == '/') {
    size_t n = 0;
    while (exe_path[n] != '\0' && is_plain_path_char(exe_path[n])) ++n;
    // A path with any other character, or one longer than session_program_max, is replaced whole
    // by fallback and never cut.
    if (exe_path[n] == '\0' && n <= session_program_max) chosen = exe_path;
  }
  if (out_size == 0) return;
  // At most out_size - 1 bytes are copied, and the last byte of out is always set to the
  // terminator.
  std::strncpy(out, chosen, out_size - 1);
  out[out_size - 1] = '\0';
}

bool session_running_executable(char* out, size_t out_size) {
  if (out_size == 0) return false;
  const ssize_t n = readlink("/proc/self/exe", out, out_size - 1);
  // A result that fills the buffer may have been cut short by readlink, so it is refused as well.
  if (n <= 0 || static_cast<size_t>(n) >= out_size - 1) {
    out[0] = '\0';
    return false;
  }
  out[n] = '\0';
  return true;
}
