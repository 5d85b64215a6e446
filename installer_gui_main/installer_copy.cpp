#include "installer_copy.h"

#include <algorithm>

namespace {

// Arguments: the archive, then one group per entry:
//   folder <path>
//   member <mode> <member of the archive> <target>
//   file   <mode> <source file> <target>
// Root writes nothing by a name another user could have chosen or swapped:
// each folder that receives files gets a staging folder made by mktemp -d
// (new, root's, mode 0700, so nobody else can enter it or plant a name in
// it), and the files are written there. A folder that users other than its
// owner may write, without the sticky bit, is refused, as is one below such
// a folder: such a user could rename the staging folder away and put a link
// in its place. Renames replace a link at the target with the file itself.
// What a rename replaces is kept in the staging folder until every file is
// in place; a failure puts it all back. The cause of a failure is the last
// line said (the clean-up says nothing).
const char kScript[] = R"sh(set -u -f
umask 077
echo 'kd19-copy: running'
archive=$1
tag=$2
shift 2
n=0
stages=0
# The first folder from $1 up to / that other users may write without the
# sticky bit (its group is not its owner's own), in $unsafe; 2 when one
# cannot be looked at.
find_unsafe() {
  p=$1
  while :; do
    s=$(stat -c '%a %U %G' -- "$p") || return 2
    set -- $s
    m=$((0$1))
    if [ $((m & 01000)) -eq 0 ] &&
      { [ $((m & 02)) -ne 0 ] || { [ $((m & 020)) -ne 0 ] && [ "$3" != root ] && [ "$3" != "$2" ]; }; }; then
      unsafe=$p
      return 0
    fi
    [ "$p" = / ] && return 1
    p=${p%/*}
    [ -n "$p" ] || p=/
  done
}
# The staging folder for the folder $1 (made once) in $stage, and the folder
# itself, links resolved, in $real: the files go there, so a link on the way
# that someone swaps later cannot send them elsewhere. (Command substitution
# would drop a name's closing line feeds: each output ends in "x".)
stage_for() {
  i=1
  while [ "$i" -le "$stages" ]; do
    eval "f=\$sfolder_$i stage=\$stage_$i real=\$sreal_$i"
    [ "$f" = "$1" ] && return 0
    i=$((i + 1))
  done
  real=$(readlink -e -- "$1" && echo x) || return 1
  real=${real%?x}
  find_unsafe "$real"
  case $? in
  0)
    printf '%s: other users may write here (no sticky bit)\n' "$unsafe"
    return 1
    ;;
  2) return 1 ;;
  esac
  stage=$(mktemp -d -- "$real/.kd19-$tag.XXXXXX" && echo x) || return 1
  stage=${stage%?x}
  stages=$((stages + 1))
  eval "sfolder_$stages=\$1 stage_$stages=\$stage sreal_$stages=\$real"
}
# Puts back what the renames replaced, newest first, then removes the staging
# folders and the folders made.
undo() {
  trap '' HUP INT TERM QUIT
  i=$n
  while [ "$i" -gt 0 ]; do
    eval "kind=\${kind_$i-} target=\${target_$i-} new=\${new_$i-} old=\${old_$i-} placed=\${placed_$i-}"
    if [ "$kind" = file ]; then
      if [ -e "$old" ] || [ -L "$old" ]; then
        mv -f -T -- "$old" "$target" 2>/dev/null
      elif [ -n "$placed" ] && [ ! -e "$new" ]; then
        rm -f -- "$target"
      fi
    fi
    i=$((i - 1))
  done
  i=$stages
  while [ "$i" -gt 0 ]; do
    eval "rm -rf -- \"\$stage_$i\""
    i=$((i - 1))
  done
  i=$n
  while [ "$i" -gt 0 ]; do
    eval "kind=\${kind_$i-} path=\${path_$i-} made=\${made_$i-}"
    [ "$kind" = folder ] && [ -n "$made" ] && rmdir -- "$path" 2>/dev/null
    i=$((i - 1))
  done
  exit 1
}
trap undo HUP INT TERM QUIT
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
    folder=${4%/*}
    stage_for "${folder:-/}" || undo
    new=$stage/new.$n
    target=$real/${4##*/}
    eval "kind_$n=file target_$n=\$target new_$n=\$new old_$n=\$stage/old.\$n"
    if [ "$1" = member ]; then
      # tar reports a full disk as a short write ("Wrote only ... bytes"):
      # the last line says what it is.
      if ! said=$(tar -xOf "$archive" -- "$3" 2>&1 >"$new"); then
        printf '%s\n' "$said"
        full=
        case $said in
        *"Wrote only"* | *"No space left"*) full=yes ;;
        *) [ "$(stat -f -c %f -- "$stage")" = 0 ] && full=yes ;;
        esac
        [ -n "$full" ] && printf '%s: the disk is full\n' "$real"
        undo
      fi
    else
      cat -- "$3" >"$new" || undo
    fi
    chmod -- "$2" "$new" || undo
    sync -- "$new" || undo
    shift 4
    ;;
  *)
    undo
    ;;
  esac
done
i=1
while [ "$i" -le "$n" ]; do
  eval "kind=\${kind_$i-} target=\${target_$i-} new=\${new_$i-} old=\${old_$i-}"
  if [ "$kind" = file ]; then
    if [ -L "$target" ] || { [ -e "$target" ] && [ ! -d "$target" ]; }; then
      mv -f -T -- "$target" "$old" || undo
    fi
    eval "placed_$i=1"
    mv -f -T -- "$new" "$target" || undo
  fi
  i=$((i + 1))
done
trap '' HUP INT TERM QUIT
i=1
while [ "$i" -le "$stages" ]; do
  eval "rm -rf -- \"\$stage_$i\""
  i=$((i + 1))
done
)sh";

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

installer_command installer_copy_plan::command(const std::string& archive, const std::string& tag) const {
  installer_command c;
  c.program = "/bin/sh";
  c.args = {"-c", kScript, "kd19-copy", archive, tag};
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
