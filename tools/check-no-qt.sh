#!/bin/sh
# Fails when a plain-C++ folder includes a Qt header.
root=${1:-.}
hits=$(grep -rnE '^\s*#\s*include\s*[<"](Q[A-Za-z]|qt)' \
  "$root/engine" "$root/util" "$root/calc/core" "$root/lang/core" 2>/dev/null \
  | grep -v '/util/DrawGradient')
if [ -n "$hits" ]; then
  echo "Qt includes in plain-C++ folders:"
  echo "$hits"
  exit 1
fi
echo "no Qt includes in plain-C++ folders"
