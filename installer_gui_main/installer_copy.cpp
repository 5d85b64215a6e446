#include "installer_copy.h"

#include <algorithm>

namespace {

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

void installer_copy_plan::add_folder(const std::string& path) {
  if (path.empty() || path == "/") return;
  add_folder(parent_of(path));
  const bool known = std::any_of(entries.begin(), entries.end(), [&](const entry& e) { return e.target == path; });
  if (!known) entries.push_back({"folder", std::string(), nullptr, path});
}

void installer_copy_plan::add_member(const std::string& member, const char* mode, const std::string& target) {
  add_folder(parent_of(target));
  entries.push_back({"member", member, mode, target});
  target_paths.push_back(target);
}

void installer_copy_plan::add_file(const std::string& source, const char* mode, const std::string& target) {
  add_folder(parent_of(target));
  entries.push_back({"file", source, mode, target});
  target_paths.push_back(target);
}

// Arguments: the archive, the invoking user's id, then one group per entry:
//   folder <path>
//   member <mode> <member of the archive> <target>
//   file   <mode> <source file> <target>
installer_command installer_copy_plan::command(const std::string& program, const std::string& archive,
                                               uid_t invoker) const {
  installer_command c;
  c.program = program;
  c.args = {archive, std::to_string(invoker)};
  c.running_marker = kRunningMarker;
  for (const entry& e : entries) {
    c.args.push_back(e.kind);
    if (e.mode) {
      c.args.push_back(e.mode);
      c.args.push_back(e.source);
    }
    c.args.push_back(e.target);
  }
  return c;
}
