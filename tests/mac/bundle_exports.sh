#!/usr/bin/env bash
# A macOS bundle's executable exports exactly its entry points: the
# symbols nm -D --defined-only lists must be the ones given, no more, no
# fewer, so that bundles loaded into one process cannot interpose on each
# other.
#   bundle_exports.sh <executable> <symbol>...
set -euo pipefail
executable=$1
shift
if [ ! -f "$executable" ]; then
  echo "bundle_exports: no such file: $executable" >&2
  exit 1
fi
actual=$(nm -D --defined-only "$executable" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" != "$expected" ]; then
  echo "bundle_exports: $executable exports other symbols than its entry points" >&2
  diff <(echo "$expected") <(echo "$actual") | sed -n 's/^</missing:/p; s/^>/extra:/p' >&2 || true
  exit 1
fi
echo "bundle_exports: $(basename "$executable"): $(echo "$actual" | tr '\n' ' ')"
