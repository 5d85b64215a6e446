#!/usr/bin/env bash
# Builds c_number_check.cpp twice, with g++ and libstdc++ and with clang++
# and libc++ (the C++ library of Apple's toolchain), and runs both under a
# decimal-comma locale generated into a scratch folder.
#   c_number_check.sh <g++> <clang++> <common folder>
set -euo pipefail
gxx=$1
clangxx=$2
common=$3
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/locales"
if ! localedef -i de_DE -f UTF-8 "$scratch/locales/de_DE.UTF-8" >/dev/null 2>&1; then
  # localedef warns on some systems yet writes the locale.
  [ -d "$scratch/locales/de_DE.UTF-8" ] || { echo "c_number_check: localedef failed" >&2; exit 1; }
fi
"$gxx" -std=c++20 -Wall -Wextra -Werror -I"$common" "$here/c_number_check.cpp" -o "$scratch/libstdcxx"
"$clangxx" -std=c++20 -stdlib=libc++ -Wall -Wextra -Werror -I"$common" "$here/c_number_check.cpp" \
  -o "$scratch/libcxx"
for program in libstdcxx libcxx; do
  echo "== $program"
  LOCPATH="$scratch/locales" "$scratch/$program" de_DE.UTF-8
done
