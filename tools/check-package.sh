#!/bin/sh
# Builds the Debian package with the README's command (make package) from a
# clean export of HEAD (git archive: uncommitted changes are not in it) and
# checks what a packager checks: lintian without errors and warnings, the
# copyright file, the manual pages (compressed, no groff warnings), stripped
# binaries, the licence in the metainfo and kvcalc-eval --version.
#   tools/check-package.sh            (as root on Debian 12, like make package)
#   DEB_BUILD_OPTIONS=nocheck tools/check-package.sh     skips the build's tests
# The export lies in one folder of the user's own (a second run starts it
# afresh, and a compiler cache finds the same paths again); KEEP=1 keeps it.
set -u
top=$(git rev-parse --show-toplevel 2>/dev/null) || { echo "run it inside the project's checkout"; exit 2; }
work=${TMPDIR:-/tmp}/kv-package-check-$(id -u)
rm -rf "$work" && mkdir -m 700 "$work" || { echo "cannot make $work"; exit 2; }
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
git -C "$top" archive HEAD | tar -x -C "$work" || { echo "git archive failed"; exit 2; }

echo "== make package in a clean export of $(git -C "$top" rev-parse --short HEAD) ($work)"
if ! make -C "$work" package >"$work/package.log" 2>&1; then
  tail -n 40 "$work/package.log"
  echo "FAIL: make package (the whole log: $work/package.log; KEEP=1 keeps it)"
  exit 1
fi

status=0
fail() { echo "FAIL: $*"; status=1; }
pass() { echo "ok: $*"; }

deb=$(ls "$work"/build/korvane-taschenrechner_*.deb 2>/dev/null | head -n 1)
[ -f "$deb" ] || { echo "FAIL: no .deb in build/"; exit 1; }
ls "$work"/build/korvane-taschenrechner-dbgsym_*.deb >/dev/null 2>&1 && pass "the -dbgsym package" \
  || fail "no -dbgsym package"

tags=$(lintian --info --display-info "$work"/build/korvane-taschenrechner_*.changes 2>&1)
errors=$(printf '%s\n' "$tags" | grep -c '^E: ')
warnings=$(printf '%s\n' "$tags" | grep -c '^W: ')
[ "$errors" = 0 ] && [ "$warnings" = 0 ] && pass "lintian: 0 errors, 0 warnings" \
  || fail "lintian: $errors errors, $warnings warnings"
printf '%s\n' "$tags" | grep -E '^[EWIPX]: ' | sed 's/^/    /'

root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb cannot unpack $deb"; exit 1; }
doc="$root/usr/share/doc/korvane-taschenrechner"
grep -q '^License: GPL-3.0-or-later' "$doc/copyright" 2>/dev/null && pass "copyright file (DEP-5)" \
  || fail "no copyright file naming GPL-3.0-or-later"

for page in man1/KVCalc.1.gz de/man1/KVCalc.1.gz man1/kvcalc-eval.1.gz; do
  file="$root/usr/share/man/$page"
  if [ ! -f "$file" ]; then fail "no manual page $page"; continue; fi
  complaints=$(zcat "$file" | groff -ww -man -Tutf8 -z 2>&1)
  [ -z "$complaints" ] && pass "manual page $page" || fail "groff on $page: $complaints"
done

for exe in KVCalc kvcalc-eval; do
  file="$root/usr/bin/$exe"
  if [ ! -x "$file" ]; then fail "no /usr/bin/$exe"; continue; fi
  if readelf -S "$file" | grep -qE '\.symtab|\.debug_'; then fail "$exe is not stripped"; else pass "$exe stripped"; fi
  readelf -d "$file" | grep -q 'BIND_NOW' && readelf -h "$file" | grep -q 'DYN' \
    && pass "$exe hardened (PIE, bind now)" || fail "$exe lacks PIE or bind now"
done

grep -q '<project_license>GPL-3.0-or-later</project_license>' \
  "$root/usr/share/metainfo/org.korvane.Taschenrechner.metainfo.xml" && pass "licence in the metainfo" \
  || fail "no licence in the metainfo"
version=$("$root/usr/bin/kvcalc-eval" --version)
[ "$version" = "kvcalc-eval $(cd "$work" && dpkg-parsechangelog -S Version)" ] \
  && pass "kvcalc-eval --version: $version" || fail "kvcalc-eval --version said: $version"

[ $status = 0 ] && echo "PASS: $deb" || echo "FAIL"
[ -n "${KEEP:-}" ] && echo "kept: $work"
exit $status
