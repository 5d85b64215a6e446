// Small helpers for the preset tests: a private temporary folder and whole-file I/O.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Makes a unique folder under /tmp at construction and deletes it with all its contents at
// destruction; copying is deleted so that only one object ever removes the folder.
class TempFolder {
public:
  TempFolder() {
    char pattern[] = "/tmp/kd19-presets-XXXXXX";
    const char* made = mkdtemp(pattern);
    // mkdtemp replaces the XXXXXX in the pattern in place; on failure path_ stays empty, so the
    // destructor removes nothing.
    path_ = made != nullptr ? made : "";
  }
  ~TempFolder() {
    // FTW_DEPTH visits a folder's contents before the folder, so remove() finds it empty; FTW_PHYS
    // removes symbolic links themselves instead of following them.
    if (!path_.empty()) nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  // A nonzero result from remove() stops the nftw walk.
  static int remove_entry(const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }
  std::string path_;
};

inline std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A missing or unreadable file gives an empty string.
  s << in.rdbuf();
  return s.str();
}

// Write failures are not reported to the caller.
inline void write_whole_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// Switches the whole process to de_DE.UTF-8 (decimal comma), generating the
// locale into scratch_dir when the system lacks it. False when that fails.
inline bool enter_comma_locale(const std::string& scratch_dir) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    std::string dir = scratch_dir + "/locales";
    mkdir(dir.c_str(), 0700);
    std::string command = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    // Builds the locale into the scratch folder when the system lacks it; LOCPATH then points the
    // second setlocale at it.
    if (std::system(command.c_str()) == 0) {
      setenv("LOCPATH", dir.c_str(), 1);
      std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
  }
  // Success is judged by formatting rather than by setlocale's result: 0.5 printed as "%.1f" must
  // come out "0,5", not the C locale's "0.5".
  char number[8];
  std::snprintf(number, sizeof number, "%.1f", 0.5);
  return std::string(number) == "0,5";
}

inline void leave_comma_locale() {
  // Restores the C locale and drops LOCPATH, whether or not entering succeeded.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}
