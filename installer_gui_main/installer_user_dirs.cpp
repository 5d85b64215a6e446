#include "installer_user_dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A regular file, read whole up to `limit` bytes (a FIFO or device in its
// place is not waited on).
bool read_small_file(const std::string& path, std::size_t limit, std::string* out) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= limit;
  char buf[4096];
  while (ok) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) ok = false;
    if (n <= 0) break;
    out->append(buf, static_cast<std::size_t>(n));
    if (out->size() > limit) ok = false;
  }
  close(fd);
  return ok;
}

}  // namespace

// The file is written for a shell to source: XDG_DESKTOP_DIR="$HOME/..."
// or an absolute path, in double quotes with backslash escapes.
std::string installer_parse_desktop_dir(const std::string& text, const std::string& home) {
  static const std::string kKey = "XDG_DESKTOP_DIR=";
  std::string found;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::size_t p = text.find_first_not_of(" \t", at);
    if (p != std::string::npos && p < end && text.compare(p, kKey.size(), kKey) == 0) {
      p += kKey.size();
      const bool quoted = p < end && text[p] == '"';
      if (quoted) ++p;
      std::string value;
      bool closed = !quoted;
      for (; p < end; ++p) {
        char c = text[p];
        if (quoted && c == '"') {
          closed = true;
          break;
        }
        if (!quoted && (c == ' ' || c == '\t' || c == '#')) break;
        if (c == '\\' && p + 1 < end) c = text[++p];
        value.push_back(c);
      }
      std::string path;
      if (closed && value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
        path = home + value.substr(5);
      else if (closed && !value.empty() && value[0] == '/')
        path = value;
      if (!path.empty()) found = path;  // the last line counts, as when sourced
    }
    at = end + 1;
  }
  return found;
}

std::string installer_desktop_folder(const char* home, const char* config_home) {
  if (!home || !home[0]) return std::string();
  const std::string base =
      config_home && config_home[0] == '/' ? std::string(config_home) : std::string(home) + "/.config";
  std::string text;
  if (read_small_file(base + "/user-dirs.dirs", 64 * 1024, &text)) {
    const std::string named = installer_parse_desktop_dir(text, home);
    if (!named.empty()) return named;
  }
  return std::string(home) + "/Desktop";
}
