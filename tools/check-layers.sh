#!/bin/sh
# Fails when an include points up or across the layers: engine/ uses only
# itself and the shared error headers (errors/), util/ and lang/core/ use no
# calculator (calc/) and no engine, calc/core/ uses no window header (calc/,
# lang/, app/), lang/ applies packages without the calculator (no calc/,
# no engine), calc/ uses no app/, and app/ may use every layer below it. A
# quoted include is placed by the folder that holds its file.
root=${1:-.}
cd "$root" || exit 2

# Folder of the project file named $1 ("" when none: a system header).
folder_of() {
  for dir in errors engine util calc/core calc lang/core lang app; do
    if [ -f "$dir/$1" ]; then
      echo "$dir"
      return
    fi
  done
}

# check FOLDER ALLOWED...: every quoted include in FOLDER's own files must
# lie in one of ALLOWED.
status=0
check() {
  folder=$1
  shift
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -f "$file" ] || continue
    grep -nE '^\s*#\s*include\s*"' "$file" | while IFS= read -r line; do
      name=$(echo "$line" | sed -E 's/.*#\s*include\s*"([^"]+)".*/\1/')
      where=$(folder_of "$name")
      [ -z "$where" ] && where="(not in the tree)"
      ok=0
      for allowed in "$@"; do [ "$where" = "$allowed" ] && ok=1; done
      [ $ok = 1 ] || echo "$file:${line%%:*}: includes $name from $where"
    done
  done
}

hits=$(
  check errors errors
  check engine engine errors
  check util util errors
  check lang/core lang/core util errors
  check calc/core calc/core engine util errors
  check lang lang lang/core util errors
  check calc calc calc/core lang lang/core engine util errors
  check app app calc calc/core lang lang/core engine util errors
)
if [ -n "$hits" ]; then
  echo "includes against the layers:"
  echo "$hits"
  exit 1
fi
echo "includes follow the layers"
