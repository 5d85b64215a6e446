// What the copy step does as root, as one command: make the folders that are
// missing, write every file under a temporary name in its own target folder
// (".<name>.<tag>", so a host scanning for plug-ins never sees it), and only
// when every file is complete rename them into place. Should anything fail,
// or the command be hung up or stopped, it removes what it wrote and the
// folders it made, so whatever was installed before stays as it was.
//
// The command is /bin/sh with a fixed script; every path is an argument of
// its own, never part of the script's text.
#pragma once

#include <string>
#include <vector>

#include "installer_privileged.h"

class installer_copy_plan {
public:
  // A folder the files need; made (mode 0755) when missing, with every
  // missing folder above it.
  void add_folder(const std::string& path);
  // A member of the payload archive, written to `target` with `mode`.
  void add_member(const std::string& member, const char* mode, const std::string& target);
  // A file (readable by root) copied to `target` with `mode`.
  void add_file(const std::string& source, const char* mode, const std::string& target);

  // The command for root; `tag` makes the temporary names unique to the run.
  installer_command command(const std::string& archive, const std::string& tag) const;
  // Where the files go, in order.
  const std::vector<std::string>& targets() const { return target_paths; }

  // The first line the command prints once it runs as root: from then on it
  // may take as long as the filesystem needs.
  static constexpr const char* kRunningMarker = "kd19-copy: running";
  // ".<name>.<tag>" beside `target`.
  static std::string temporary_name(const std::string& target, const std::string& tag);

private:
  struct entry {
    const char* kind;  // "folder", "member" or "file"
    std::string source;
    const char* mode;
    std::string target;
  };
  std::vector<entry> entries;
  std::vector<std::string> target_paths;
};
