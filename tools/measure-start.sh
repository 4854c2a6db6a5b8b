#!/bin/sh
# The whole program's start, as the user waits for it: KVCalc started with a
# settings file holding 100,000 history entries, against the same program
# with an empty one and against a bare Qt window, until each has mapped its
# window. The three run in turn, ROUNDS times after one round to warm the
# caches, so that all see the same state of the machine; the medians and
# their ratios are printed, of the wall-clock time and of the processor time
# the program used until then (steadier on a machine busy with other work).
#
#   tools/measure-start.sh [BUILD_DIR [ROUNDS]]     (defaults: build-bench, 9)
#
# BUILD_DIR must hold bin/KVCalc, bin/en.klp, bin/kv-start-time and
# bin/kv-bare-window (a build with -DKV_BUILD_BENCH=ON; make bench builds
# them). Without a display the script runs itself under xvfb-run. With
# KV_STRACE=1 it also lists every opening of the settings file during one
# start and end of the 100,000-entry program (strace), to show that a
# session reads it once.
set -eu

build=${1:-build-bench}
rounds=${2:-9}
bin=$(cd "$build/bin" && pwd)
for f in KVCalc en.klp kv-start-time kv-bare-window; do
  [ -e "$bin/$f" ] || { echo "measure-start: $bin/$f is missing" >&2; exit 2; }
done

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$rounds"
fi
unset QT_QPA_PLATFORM

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# Qt wants a runtime folder of the user's own and warns on every start without one.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

# A copy of the program per settings file: the file lies beside it.
# LangPack is stored (as none), so that no language question comes up.
for kind in empty full; do
  mkdir "$work/$kind"
  cp "$bin/KVCalc" "$bin/en.klp" "$work/$kind/"
  printf '[Main]\r\nLangPack=\r\n' >"$work/$kind/KVCalc.INI"
done
awk -v n=100000 'BEGIN {
  ORS = "\r\n"
  print ""; print "[HistoryList]"; print "Count=" n
  for (i = 0; i < n; i++) {
    print "Expression" i "=SIN(" i ")*2.5+X"
    print "Result" i "=" sprintf("%.15g", sin(i) * 2.5)
  }
}' >>"$work/full/KVCalc.INI"

run() {
  "$bin/kv-start-time" "$@" || { echo "measure-start: $* did not start" >&2; exit 1; }
}

# Each line: the wall-clock time until the window is shown and the
# processor time the program had used by then (see kv-start-time).
: >"$work/bare.ms"; : >"$work/empty.ms"; : >"$work/full.ms"
round=0
while [ "$round" -le "$rounds" ]; do
  bare=$(run "$bin/kv-bare-window")
  empty=$(run "$work/empty/KVCalc")
  full=$(run "$work/full/KVCalc")
  if [ "$round" -gt 0 ]; then  # round 0 warms the caches
    echo "$bare" >>"$work/bare.ms"; echo "$empty" >>"$work/empty.ms"; echo "$full" >>"$work/full.ms"
  fi
  round=$((round + 1))
done

# The median of column $2 of file $1.
median() { cut -d' ' -f"$2" "$1" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "start until the window is shown, median of $rounds rounds (ms): wall clock, processor"
for column in 1 2; do
  eval "b$column=\$(median \"\$work/bare.ms\" $column)"
  eval "e$column=\$(median \"\$work/empty.ms\" $column)"
  eval "f$column=\$(median \"\$work/full.ms\" $column)"
done
printf '  %-32s %8s %8s\n' "bare Qt window" "$b1" "$b2" "KVCalc, empty settings file" "$e1" "$e2" \
  "KVCalc, 100,000 history entries" "$f1" "$f2"
awk -v b1="$b1" -v e1="$e1" -v f1="$f1" -v b2="$b2" -v e2="$e2" -v f2="$f2" 'BEGIN {
  printf "  %-32s %8.2f %8.2f\n", "100,000 entries / empty start", f1 / e1, f2 / e2
  printf "  %-32s %8.2f %8.2f\n", "100,000 entries / bare window", f1 / b1, f2 / b2
  printf "  %-32s %8.2f %8.2f\n", "empty start / bare window", e1 / b1, e2 / b2
}'
# Each round as measured (bare, empty, full; wall clock), for a look at the spread.
echo "  rounds: $(paste -d' ' "$work/bare.ms" "$work/empty.ms" "$work/full.ms" | awk '{ printf "%s/%s/%s ", $1, $3, $5 }')"

if [ "${KV_STRACE:-0}" = 1 ]; then
  command -v strace >/dev/null || { echo "measure-start: strace is missing" >&2; exit 2; }
  strace -f -qq -e trace=open,openat -o "$work/trace" "$bin/kv-start-time" "$work/full/KVCalc" >/dev/null
  echo "openings of the settings file in one session (start, then SIGTERM, which saves):"
  grep 'KVCalc\.INI"' "$work/trace" | sed 's/^[0-9]* *//' | cut -c1-140
fi
