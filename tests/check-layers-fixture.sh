#!/bin/sh
# The layer check against a small tree that breaks each window-side rule
# once: it must fail and name every offending include, and pass once they
# are gone.
check=$1
tree=$(mktemp -d) || exit 2
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/calc/core" "$tree/lang/core" "$tree/app" "$tree/calc" "$tree/lang"
touch "$tree/calc/core/MessageTable.h" "$tree/calc/MainForm.h" "$tree/app/Startup.h" \
  "$tree/lang/core/Pack.h"
printf '#include "MessageTable.h"\n' >"$tree/lang/Loader.h"
printf '#include "MainForm.h"\n#include "Pack.h"\n' >"$tree/lang/Dialog.cpp"
printf '#include "Startup.h"\n' >"$tree/calc/Window.cpp"
printf '#include "MainForm.h"\n#include "Missing.h"\n' >"$tree/app/main.cpp"

status=0
out=$(sh "$check" "$tree") && {
  echo "passed a tree that breaks the layers"
  status=1
}
for hit in "lang/Loader.h:1: includes MessageTable.h from calc/core" \
  "lang/Dialog.cpp:1: includes MainForm.h from calc" \
  "calc/Window.cpp:1: includes Startup.h from app" \
  "app/main.cpp:2: includes Missing.h from (not in the tree)"; do
  case $out in
    *"$hit"*) ;;
    *)
      echo "not reported: $hit"
      status=1
      ;;
  esac
done
case $out in
  *"lang/Dialog.cpp:2"* | *"app/main.cpp:1"*)
    echo "reported an include the layers allow:"
    echo "$out"
    status=1
    ;;
esac

rm "$tree/lang/Loader.h" "$tree/lang/Dialog.cpp" "$tree/calc/Window.cpp"
printf '#include "MainForm.h"\n' >"$tree/app/main.cpp"
sh "$check" "$tree" >/dev/null || {
  echo "failed a tree that keeps the layers"
  status=1
}
[ $status = 0 ] && echo "the layer check catches each crossing"
exit $status
