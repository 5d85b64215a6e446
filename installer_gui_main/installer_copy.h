// What the copy step does as root, as one command: make the folders that are
// missing, write every file into a staging folder of root's own inside its
// target folder (".kd19-stage-<random>", hidden, so a host scanning for
// plug-ins never sees it), and only when every file is complete swap each
// with the file it replaces, keeping what they replace until all are in.
// Should anything fail it puts back what it replaced and removes what it
// wrote and the folders it made, so whatever was installed before stays as
// it was; a run killed outright is finished or undone by the next one.
//
// The command is a small program of the installer's own
// (installer_copy_helper.cpp), which works through descriptors only once
// it has opened a folder; every path is an argument of its own.
#pragma once

#include <sys/types.h>

#include <cstddef>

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

  // The command for root: `program` is the copy program, `invoker` the user
  // who runs the installer (whose own folders root may write into).
  installer_command command(const std::string& program, const std::string& archive, uid_t invoker) const;
  // Where the files go, in order.
  const std::vector<std::string>& targets() const { return target_paths; }

  // The first line the command prints once it runs as root: from then on it
  // may take as long as the filesystem needs.
  static constexpr const char* kRunningMarker = "kd19-copy: running";
  // The copy program's only argument when the password check runs it.
  static constexpr const char* kCheckArgument = "--check";
  // How staging folders begin, a random part following.
  static constexpr const char* kStagePrefix = ".kd19-stage-";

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

// The copy program as a file root can run: written (0700, a new file) into
// the run's private folder, or, where that folder's filesystem runs no
// programs (/tmp mounted noexec), held by this process in sealed memory,
// which root runs as /proc/<pid>/fd/<n> (no other user may open that).
class installer_copy_program {
public:
  installer_copy_program() = default;
  installer_copy_program(const installer_copy_program&) = delete;
  installer_copy_program& operator=(const installer_copy_program&) = delete;
  ~installer_copy_program() { remove(); }
  bool place(const char* folder, const unsigned char* data, std::size_t length);
  // Where root finds it; empty before `place`.
  const std::string& path() const { return run_path; }
  void remove();

private:
  bool hold_in_memory(const unsigned char* data, std::size_t length);
  std::string file;      // the file written, if one was
  std::string run_path;  // what root runs
  int held = -1;         // the sealed memory, read-only
};
