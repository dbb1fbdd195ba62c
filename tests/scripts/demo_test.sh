#!/usr/bin/env bash
# ./demo writes and rewrites only a game it made itself: a real game, one in
# other case, or one the sysop changed after the demo is refused, byte for
# byte untouched. Needs QMRANK and QMRANK_WORLD (the built programs).
set -euo pipefail
demo="$(cd "$(dirname "$0")/../.." && pwd)/demo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/check.sh"
quiet() { "$@" >/dev/null 2>&1; }
sums() { find "$1" -type f -print0 | sort -z | xargs -0 sha256sum; }
refused() { # DIR: the demo must refuse it and leave every byte
  local before; before=$(sums "$1")
  ! "$demo" "$1" >"$work/out" 2>"$work/err" && grep -q refusing "$work/err" &&
    [ "$(sums "$1")" = "$before" ]
}

"$QMRANK_WORLD" demo "$work/real" >/dev/null
printf 'x' | dd of="$work/real/PLAYER.QM" bs=1 seek=500 conv=notrunc status=none
check "a real game is refused" refused "$work/real"

mkdir "$work/lower"
cp "$work/real/SECTOR.QM" "$work/lower/sector.qm"
check "a game file in lower case is refused" refused "$work/lower"

check "a new directory gets the demo" quiet "$demo" "$work/fresh"
check "the demo ran qmrank there" test -s "$work/fresh/rankings.txt"
check "the demo wrote the web page" grep -q "<!DOCTYPE html>" "$work/fresh/rankings.html"
check "the demo wrote the picture" grep -q "PNG" "$work/fresh/rankings.png"
check "the demo's own game is rewritten" quiet "$demo" "$work/fresh"
(cd "$work" && "$demo" relative >/dev/null 2>&1)
check "a relative DIR is taken from the caller's directory" test -s "$work/relative/PLAYER.QM"

cp "$work/real/warcond.dat" "$work/fresh/Warcond.DAT"
check "a game file the demo did not write is refused" refused "$work/fresh"
rm "$work/fresh/Warcond.DAT"
printf 'y' | dd of="$work/fresh/PLAYER.QM" bs=1 seek=700 conv=notrunc status=none
check "a game the sysop changed after the demo is refused" refused "$work/fresh"

echo "junk" >"$work/afile"
check "a file in place of DIR is refused" refused "$work/afile"

checks_passed
