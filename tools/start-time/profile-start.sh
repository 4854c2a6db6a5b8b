#!/bin/sh
# Where the empty start's time goes: KVCalc started ROUNDS times with an
# empty settings file under perf (call graphs by DWARF), each until its
# window is mapped (kv-start-time, which then ends it), and the samples of
# the program's main thread summed by the step of main() and of the main
# window's construction they fall in. The rest (loading libraries, the
# kernel, the other threads, the end after the measurement, stacks perf
# could not unwind) shows as "(elsewhere)".
#
#   tools/start-time/profile-start.sh [BUILD_DIR [ROUNDS]]   (defaults: build-bench, 4)
#
# BUILD_DIR as for tools/measure-start.sh. Needs perf (Debian package
# linux-perf) and, without a display, xvfb-run. The recordings stay in the
# folder printed at the end, for perf report.
set -eu

build=${1:-build-bench}
rounds=${2:-4}
bin=$(cd "$build/bin" && pwd)
for f in KVCalc en.klp kv-start-time; do
  [ -e "$bin/$f" ] || { echo "profile-start: $bin/$f is missing" >&2; exit 2; }
done
command -v perf >/dev/null || { echo "profile-start: perf is missing" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$rounds"
fi
unset QT_QPA_PLATFORM

work=$(mktemp -d)
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
mkdir "$work/empty"
cp "$bin/KVCalc" "$bin/en.klp" "$work/empty/"
printf '[Main]\r\nLangPack=\r\n' >"$work/empty/KVCalc.INI"

i=1
while [ "$i" -le "$rounds" ]; do
  perf record -q -F 20000 -g --call-graph dwarf,32768 -o "$work/start$i.data" -- \
    "$bin/kv-start-time" "$work/empty/KVCalc" >/dev/null
  i=$((i + 1))
done

# Each sample goes to the frame just below main or the main window's
# constructor on its stack.
for data in "$work"/start*.data; do
  perf script -i "$data" --comm KVCalc 2>/dev/null
done | awk 'BEGIN { RS = "" }
{
  n = split($0, frames, "\n"); below = ""; step = "(elsewhere)"
  for (i = 2; i <= n; i++) {
    split(frames[i], f, " "); name = f[2]; sub(/\+0x.*/, "", name)
    if (name == "TMainForm::TMainForm" || name == "main") { step = name ": " below; break }
    below = name
  }
  count[step]++; total++
}
END { for (s in count) printf "%6.1f%%  %s\n", 100 * count[s] / total, s }' | sort -rn | head -40
echo "recordings: $work"
