#!/usr/bin/env bash
# README's nightly script, as README gives it, run on a demo game, on a game
# that stops and on a missing directory: it logs one line when qmrank ran
# fine (no progress lines), the message and its words when it stopped, and
# never runs qmrank anywhere else. Needs QMRANK and QMRANK_WORLD (the built
# programs).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/check.sh"

# The script: the indented block from "#!/bin/sh" to "exit $status", with
# the game and the log in this test's directory.
sed -n '/^    #!\/bin\/sh$/,/^    exit \$status$/p' "$top/README.md" | sed 's/^    //' >"$work/nightly"
check "README holds the nightly script" grep -q 'qmrank' "$work/nightly"
mkdir "$work/bin"
ln -s "$QMRANK" "$work/bin/qmrank"
nightly() { # GAME: runs the script on it from $work/here, logging to $work/log
  sed "s|^game=[^ ]* log=.*|game=$1 log=$work/log|" "$work/nightly" >"$work/nightly.sh"
  (cd "$work/here" && PATH="$work/bin:$PATH" sh "$work/nightly.sh")
}
logged() { sed 's/^.*: \(qmrank ran fine\|qmrank stopped with\|no game directory\)/\1/' "$work/log"; }
"$QMRANK_WORLD" demo "$work/here" >/dev/null
"$QMRANK_WORLD" demo "$work/game" >/dev/null
cp -r "$work/game" "$work/expected"
(cd "$work/expected" && "$QMRANK" 2>/dev/null)

status=0; nightly "$work/game" || status=$?
check "a game that runs fine ends with status 0" test "$status" -eq 0
check "the log holds one line: that qmrank ran fine" test "$(logged)" = "qmrank ran fine"
check "the run wrote what qmrank writes" diff -r "$work/expected" "$work/game"
check "the copy from before the run is kept" test -f "$work/game.before/PLAYER.QM"

rm "$work/log" "$work/game/SECTOR.QM"
status=0; nightly "$work/game" || status=$?
check "a run that stops passes on its status" test "$status" -eq 2
expected_log="Runtime error 002 at 0001:0002.
qmrank: stopped opening SECTOR.QM: SECTOR.QM is missing.
qmrank: run qmrank in the game's directory, the one that holds PLAYER.QM, SECTOR.QM and PORT.QM.
qmrank stopped with status 2"
check "the log holds the message, its words and the status" \
  test "$(logged | tr -d '\r')" = "$expected_log"

rm "$work/log"
status=0; nightly "$work/missing" || status=$?
check "a missing game directory ends with status 1" test "$status" -eq 1
check "the log says the game directory is missing" \
  test "$(logged)" = "no game directory $work/missing"
check "qmrank never ran in the directory the script started from" \
  bash -c "! ls '$work/here' | grep -qi rankings"

checks_passed
