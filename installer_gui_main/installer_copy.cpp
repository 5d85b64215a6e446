#include "installer_copy.h"

#include <algorithm>

namespace {

// Arguments: the archive, then one group per entry:
//   folder <path>
//   member <mode> <member of the archive> <temporary name> <target>
//   file   <mode> <source file> <temporary name> <target>
// Each temporary file is made anew (noclobber), so nothing that was there
// is ever written through or removed. The cause of a failure is the last
// line said: the clean-up says nothing.
const char kScript[] = R"(set -u
umask 022
echo 'kd19-copy: running'
archive=$1
shift
n=0
undo() {
  trap '' HUP INT TERM
  while [ "$n" -gt 0 ]; do
    eval "kind=\${kind_$n-} path=\${path_$n-} made=\${made_$n-}"
    if [ "$kind" = file ]; then
      rm -f -- "$path"
    elif [ -n "$made" ]; then
      rmdir -- "$path" 2>/dev/null
    fi
    n=$((n - 1))
  done
  exit 1
}
trap undo HUP INT TERM
while [ $# -gt 0 ]; do
  n=$((n + 1))
  case $1 in
  folder)
    eval "kind_$n=folder path_$n=\$2"
    if [ ! -d "$2" ]; then
      mkdir -m 0755 -- "$2" || undo
      eval "made_$n=1"
    fi
    shift 2
    ;;
  member | file)
    (set -C && : >"$4") || undo
    eval "kind_$n=file path_$n=\$4 target_$n=\$5"
    if [ "$1" = member ]; then
      tar -xOf "$archive" -- "$3" >"$4" || undo
    else
      cat -- "$3" >"$4" || undo
    fi
    chmod -- "$2" "$4" || undo
    sync -- "$4" || undo
    shift 5
    ;;
  *)
    undo
    ;;
  esac
done
i=1
while [ "$i" -le "$n" ]; do
  eval "kind=\${kind_$i-} path=\${path_$i-} target=\${target_$i-}"
  if [ "$kind" = file ] && ! mv -f -T -- "$path" "$target"; then
    j=1
    while [ "$j" -lt "$i" ]; do
      eval "kind=\${kind_$j-} target=\${target_$j-}"
      [ "$kind" = file ] && printf 'installed before the failure: %s\n' "$target"
      j=$((j + 1))
    done
    undo
  fi
  i=$((i + 1))
done
)";

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string installer_copy_plan::temporary_name(const std::string& target, const std::string& tag) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "/." + name + "." + tag;
}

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

installer_command installer_copy_plan::command(const std::string& archive, const std::string& tag) const {
  installer_command c;
  c.program = "/bin/sh";
  c.args = {"-c", kScript, "kd19-copy", archive};
  c.running_marker = kRunningMarker;
  for (const entry& e : entries) {
    c.args.push_back(e.kind);
    if (e.mode) {
      c.args.push_back(e.mode);
      c.args.push_back(e.source);
      c.args.push_back(temporary_name(e.target, tag));
    }
    c.args.push_back(e.target);
  }
  return c;
}
