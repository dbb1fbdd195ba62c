#!/usr/bin/env bash
# README's nightly script, as README gives it (and the man page, which must
# give the same script), run on a demo game, on a game that stops, on a
# missing directory and with a copy that fails: it logs one line when qmrank
# ran fine (no progress lines), the message and its words when it stopped,
# keeps the game as it was before the run, and never runs qmrank anywhere
# else or without that copy. Needs QMRANK and QMRANK_WORLD (the built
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
# The man page's example, its roff marks undone.
sed -n '/^\.SH EXAMPLES$/,/^\.fi$/p' "$top/docs/qmrank.1" | sed '1,/^\.nf$/d;$d' |
  sed 's/\\-/-/g; s/\\e/\\/g' >"$work/man-nightly"
check "the man page's nightly script is README's, line for line" diff "$work/nightly" "$work/man-nightly"
mkdir "$work/bin"
nightly() { # GAME [PATH]: runs the script on it from $work/here, logging to $work/log
  sed "s|^game=[^ ]* log=.*|game=$1 log=$work/log qmrank=$QMRANK|" "$work/nightly" >"$work/nightly.sh"
  (cd "$work/here" && PATH="${2:-$PATH}" sh "$work/nightly.sh")
}
logged() {
  sed 's/^.*: \(qmrank ran fine\|qmrank stopped with\|qmrank did not run\|no game directory\)/\1/' "$work/log"
}
"$QMRANK_WORLD" demo "$work/here" >/dev/null
"$QMRANK_WORLD" demo "$work/game" >/dev/null
cp -r "$work/game" "$work/expected"
cp -r "$work/game" "$work/unranked"
(cd "$work/expected" && "$QMRANK" 2>/dev/null)

status=0; nightly "$work/game" || status=$?
check "a game that runs fine ends with status 0" test "$status" -eq 0
check "the log holds one line: that qmrank ran fine" test "$(logged)" = "qmrank ran fine"
check "the run wrote what qmrank writes" diff -r "$work/expected" "$work/game"
check "the copy is the game as it was before the run" diff -r "$work/unranked" "$work/game.before"
check "the copy's new name is gone once it took the old copy's place" test ! -e "$work/game.copying"

# A copy that fails (cp itself fails here): qmrank does not run, and the
# last copy is kept as it was.
printf '#!/bin/sh\necho "cp: no space left on device" >&2\nexit 1\n' >"$work/bin/cp"
chmod +x "$work/bin/cp"
rm -r "$work/log" "$work/game"
cp -r "$work/unranked" "$work/game" # a run would rank it
cp -r "$work/game" "$work/game-kept"
cp -r "$work/game.before" "$work/before-kept"
status=0; nightly "$work/game" "$work/bin:$PATH" || status=$?
check "a copy that fails ends with status 1" test "$status" -eq 1
check "the log says cp's words and that qmrank did not run, and why" \
  test "$(logged)" = "cp: no space left on device
qmrank did not run: no copy of $work/game"
check "qmrank did not run without the copy" diff -r "$work/game-kept" "$work/game"
check "the last copy is kept when a new one fails" diff -r "$work/before-kept" "$work/game.before"
rm "$work/bin/cp"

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
