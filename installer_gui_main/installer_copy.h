// What the copy step does as root, as one command: make the folders that are
// missing, write every file into a staging folder of root's own inside its
// target folder (".kd19-<tag>.XXXXXX", hidden, so a host scanning for
// plug-ins never sees it), and only when every file is complete rename them
// into place, keeping what they replace until all are in. Should anything
// fail, or the command be hung up or stopped, it puts back what it replaced
// and removes what it wrote and the folders it made, so whatever was
// installed before stays as it was. A target folder that other users may
// write without the sticky bit is refused: root never writes by a name such
// a user could swap for a link.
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

  // The command for root; `tag` names the run's staging folders.
  installer_command command(const std::string& archive, const std::string& tag) const;
  // Where the files go, in order.
  const std::vector<std::string>& targets() const { return target_paths; }

  // The first line the command prints once it runs as root: from then on it
  // may take as long as the filesystem needs.
  static constexpr const char* kRunningMarker = "kd19-copy: running";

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
