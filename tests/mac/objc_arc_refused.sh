#!/usr/bin/env bash
# Every Objective-C++ source of the macOS bundles refuses to be built with
# automatic reference counting (kd19_objc_mrr.h), while the guard lets a
# build without it through. Only the preprocessor runs (-M -MG: headers that
# are not found here, AppKit's among them, do not stop it).
#   objc_arc_refused.sh <clang++> <guard header> <include dir>... -- <source>...
set -euo pipefail
clang=$1
guard=$2
shift 2
includes=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  includes+=("-I$1")
  shift
done
shift
flags=(-x objective-c++ -fobjc-runtime=gnustep-2.0 -M -MG)
if ! "$clang" "${flags[@]}" "$guard" >/dev/null 2>&1; then
  echo "objc_arc_refused: the guard stops a build without -fobjc-arc" >&2
  exit 1
fi
failed=0
for source in "$@"; do
  if out=$("$clang" "${flags[@]}" -fobjc-arc "${includes[@]}" "$source" 2>&1 >/dev/null); then
    echo "objc_arc_refused: $source builds with -fobjc-arc" >&2
    failed=1
  elif [[ "$out" != *"manages retain and release by hand"* ]]; then
    echo "objc_arc_refused: $source fails with -fobjc-arc, but not at the guard:" >&2
    echo "$out" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "objc_arc_refused: $# sources refuse -fobjc-arc"
exit "$failed"
