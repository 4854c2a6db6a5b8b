#!/bin/sh
# Fails when a C++ source differs from what .clang-format makes of it, and
# names the file and line. Usage: check-format.sh SOURCE_ROOT [CLANG_FORMAT]
root=${1:-.}
format=${2:-clang-format}
cd "$root" || exit 2
find app bench calc engine errors fuzz lang tests tools util \
  \( -name '*.cpp' -o -name '*.h' \) -type f -print | sort |
  xargs "$format" --dry-run --Werror
