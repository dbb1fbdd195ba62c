#!/usr/bin/env bash
# README's nightly script, as README gives it (and the man page, which must
# give the same script), run on a demo game, on a game that stops, on a
# missing directory, on a game named with a / at its end, on / and with a
# copy that fails: it logs one line when qmrank ran fine (no progress
# lines), the message and its words when it stopped, keeps the game as it
# was before the run, beside it, and never runs qmrank anywhere else or
# without that copy. It finds qmrank where the Debian package puts it, else
# where a source install does, and gives it the wait set at its top.
# README's commands for warcond.dat find it in any case. Needs QMRANK and
# QMRANK_WORLD (the built programs).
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
# The script's places for qmrank are in $work/root: here a source install.
mkdir -p "$work/root/usr/bin" "$work/root/usr/local/bin"
ln -s "$QMRANK" "$work/root/usr/local/bin/qmrank"
nightly() { # GAME [PATH]: runs the script on it from $work/here, logging to $work/log
  sed "s|^game=[^ ]* log=[^ ]*|game=$1 log=$work/log|; s|=/usr/|=$work/root/usr/|g" \
    "$work/nightly" >"$work/nightly.sh"
  (cd "$work/here" && PATH="${2:-$PATH}" sh "$work/nightly.sh")
}
logged() {
  sed 's/^.*: \(qmrank ran fine\|qmrank stopped with\|qmrank did not run\)/\1/' "$work/log"
}
"$QMRANK_WORLD" demo "$work/here" >/dev/null
"$QMRANK_WORLD" demo "$work/game" >/dev/null
cp -r "$work/game" "$work/expected"
cp -r "$work/game" "$work/unranked"
(cd "$work/expected" && "$QMRANK" 2>/dev/null)

status=0; nightly "$work/game" || status=$?
check "the script names the package's qmrank first, then a source install's" \
  grep -qx 'qmrank=/usr/bin/qmrank; \[ -x "$qmrank" \] || qmrank=/usr/local/bin/qmrank' "$work/nightly"
check "a game that runs fine ends with status 0" test "$status" -eq 0
check "the log holds one line: that qmrank ran fine" test "$(logged)" = "qmrank ran fine"
check "the run wrote what qmrank writes" diff -r "$work/expected" "$work/game"
check "the copy is the game as it was before the run" diff -r "$work/unranked" "$work/game.before"
check "the copy's new name is gone once it took the old copy's place" test ! -e "$work/game.copying"

# README's undo puts the game back as it was before the run, into the game
# directory itself, which stays (as a mount point must).
undo=$(sed -n 's/^    \(cd \/bbs\/doors\/game && test -d .*\)$/\1/p' "$top/README.md")
check "README gives one undo command" test "$(wc -l <<<"$undo")" -eq 1
inode=$(stat -c %i "$work/game")
(sh -c "$(sed "s|/bbs/doors/game|$work/game|g" <<<"$undo")")
check "README's undo puts the game back as it was before the run" diff -r "$work/unranked" "$work/game"
check "... into the game directory itself, as on a mount point" test "$(stat -c %i "$work/game")" = "$inode"
check "... and keeps the copy" diff -r "$work/unranked" "$work/game.before"
rm -r "$work/game.before"
status=0; (sh -c "$(sed "s|/bbs/doors/game|$work/game|g" <<<"$undo")") 2>/dev/null || status=$?
check "README's undo with no copy fails and leaves the game as it is" \
  bash -c "test $status -ne 0 && diff -r '$work/unranked' '$work/game'"
(cd "$work/game" && "$QMRANK" 2>/dev/null) # as after a night
cp -r "$work/unranked" "$work/game.before"

# A copy that fails (cp itself fails here, having made a part of the copy):
# qmrank does not run, the part is removed, and the last copy is kept.
printf '#!/bin/sh\nfor last; do :; done\nmkdir -p "$last" && echo part >"$last/PLAYER.QM"\necho "cp: no space left on device" >&2\nexit 1\n' >"$work/bin/cp"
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
check "... and the part of the new copy is removed" test ! -e "$work/game.copying"
rm "$work/bin/cp"

# A step of the copy that fails (rm or mv, here stand-ins that fail on the
# one path named and run the real one otherwise, as for an old copy that
# holds a read-only directory): its words in the log, and qmrank does not run.
for step in "rm .copying:cannot remove $work/game.copying" \
  "rm .before:cannot remove the last copy $work/game.before" \
  "mv .copying:no copy in $work/game.before"; do
  tool=${step%% *} path=${step#* } said=${step#*:}
  path=$work/game${path%%:*}
  real=$(command -v "$tool")
  printf '#!/bin/sh\ncase " $* " in *" %s "*) echo "%s: cannot do it: Permission denied" >&2; exit 1 ;; esac\nexec %s "$@"\n' \
    "$path" "$tool" "$real" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
  rm -f "$work/log"
  status=0; nightly "$work/game" "$work/bin:$PATH" || status=$?
  check "$tool failing on $path ends with status 1" test "$status" -eq 1
  check "... logs $tool's words and that qmrank did not run, and why" \
    test "$(logged)" = "$tool: cannot do it: Permission denied
qmrank did not run: $said"
  check "... and qmrank did not run" diff -r "$work/game-kept" "$work/game"
  rm "$work/bin/$tool"
done
rm -rf "$work/game.copying"
rm -r "$work/game.before" && cp -r "$work/before-kept" "$work/game.before"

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
check "the log says ls's words for it and that qmrank did not run" \
  test "$(logged)" = "ls: cannot access '$work/missing/.': No such file or directory
qmrank did not run: cannot enter the game directory $work/missing"
check "qmrank never ran in the directory the script started from" \
  bash -c "! ls '$work/here' | grep -qi rankings"

# A game directory that cannot be entered (run as another user when run as
# root, whom no permission stops): the log says why.
mkdir -m 000 "$work/locked"
rm -f "$work/log" && touch "$work/log" && chmod 666 "$work/log"
chmod 755 "$work" "$work/here" && chmod 644 "$work/nightly"
as=()
[ "$(id -u)" -ne 0 ] || as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if [ "$(id -u)" -ne 0 ] || command -v setpriv >/dev/null; then
  sed "s|^game=[^ ]* log=[^ ]*|game=$work/locked log=$work/log|" "$work/nightly" >"$work/nightly.sh"
  status=0; (cd "$work/here" && "${as[@]}" sh "$work/nightly.sh") || status=$?
  check "a game directory without permission to enter it ends with status 1" test "$status" -eq 1
  check "... and the log says permission is denied" \
    test "$(logged)" = "ls: cannot access '$work/locked/.': Permission denied
qmrank did not run: cannot enter the game directory $work/locked"
else
  echo "skipped: a directory without permission needs setpriv when run as root"
fi
chmod 700 "$work"

# A game reached through a symbolic link: the copy is a real copy of the
# directory the link leads to, beside it, and README's undo puts it back.
rm -rf "$work/log" "$work/game" "$work/game.before"
cp -r "$work/unranked" "$work/game"
ln -s game "$work/link"
status=0; nightly "$work/link" || status=$?
check "a game reached through a link runs, with status 0" test "$status" -eq 0
check "... ranks the game" diff -r "$work/expected" "$work/game"
check "... its copy is a directory beside the real one, the game as it was" \
  bash -c "test ! -L '$work/game.before' && diff -r '$work/unranked' '$work/game.before'"
check "... and no copy is named for the link" test ! -e "$work/link.before"
(sh -c "$(sed "s|/bbs/doors/game|$work/link|g" <<<"$undo")")
check "README's undo through the link puts the game back" diff -r "$work/unranked" "$work/game"
check "... and leaves the link a link" test -L "$work/link"
rm "$work/link"

# A game named with a / at its end: the same game, its copy beside it.
rm -rf "$work/log" "$work/game" "$work/game.before"
cp -r "$work/unranked" "$work/game"
status=0; nightly "$work/game/" || status=$?
check "a game named with a / at its end runs, with status 0" test "$status" -eq 0
check "... and logs that qmrank ran fine" test "$(logged)" = "qmrank ran fine"
check "... its copy is beside it, the game as it was" diff -r "$work/unranked" "$work/game.before"
check "... and nothing was copied into it" diff -r "$work/expected" "$work/game"

# / has no name of its own for a copy beside it: refused. cp, rm and mv are
# stand-ins here that would fail, so that nothing of / is touched either way.
for tool in cp rm mv; do
  printf '#!/bin/sh\necho "%s was run" >&2\nexit 1\n' "$tool" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
ln -s / "$work/to-root"
for root in / // "$work/to-root"; do
  rm -f "$work/log"
  status=0; nightly "$root" "$work/bin:$PATH" || status=$?
  check "$root as the game ends with status 1" test "$status" -eq 1
  check "... and logs why, having copied nothing" test "$(logged)" = "qmrank did not run: / is no game directory"
done
rm "$work/to-root"
rm "$work/bin/cp" "$work/bin/rm" "$work/bin/mv"

# With the Debian package's qmrank (a stand-in that says what it was given
# and stops with 5, as for a game in use) and a source install's, the
# package's runs, given the wait set at the script's top.
printf '#!/bin/sh\necho "the package'"'"'s qmrank: $*"\nexit 5\n' >"$work/root/usr/bin/qmrank"
chmod +x "$work/root/usr/bin/qmrank"
rm -rf "$work/log" "$work/game" "$work/game.before"
cp -r "$work/unranked" "$work/game"
status=0; nightly "$work/game" || status=$?
check "the package's qmrank is the one run, with --quiet --wait 300" \
  test "$(logged)" = "the package's qmrank: --quiet --wait 300
qmrank stopped with status 5"
check "... and its status is the script's" test "$status" -eq 5
rm "$work/root/usr/bin/qmrank"

# README's two commands for warcond.dat, on a game from DOS (WARCOND.DAT)
# whose weights have LF line ends: the first says so, the second mends it.
"$QMRANK_WORLD" demo "$work/dos" >/dev/null
find "$work/dos" -maxdepth 1 -iname warcond.dat -delete
printf 'War conditions\n10\n25\n5\n' >"$work/dos/WARCOND.DAT"
sed -n 's/^    \(find . -maxdepth 1 -iname warcond.dat .*\)$/\1/p' "$top/README.md" >"$work/mends"
check "README gives two commands for warcond.dat in any case" test "$(wc -l <"$work/mends")" -eq 2
shown=$(cd "$work/dos" && sh -c "$(sed -n 1p "$work/mends")")
check "the first shows that WARCOND.DAT has no CR LF" bash -c "! grep -q CRLF <<<'$shown' && grep -q WARCOND.DAT <<<'$shown'"
(cd "$work/dos" && sh -c "$(sed -n 2p "$work/mends")")
check "the second gives it CR LF line ends" \
  test "$(od -An -c "$work/dos/WARCOND.DAT" | tr -s ' \n' ' ')" = \
  " W a r c o n d i t i o n s \r \n 1 0 \r \n 2 5 \r \n 5 \r \n "
shown=$(cd "$work/dos" && sh -c "$(sed -n 1p "$work/mends")")
check "... as the first then shows" grep -q 'with CRLF line terminators' <<<"$shown"

# The reference's cron line that checks first, on a game whose files are
# lower case: held open by another program, the nightly script does not
# run; let go, it does. (Skipped without fuser, as the line itself skips.)
if command -v fuser >/dev/null; then
  cron=$(sed -n 's/^  `30 4 \* \* \* \(cd \/bbs\/doors\/game && .*\)`$/\1/p' "$top/docs/reference.md")
  check "the reference gives a cron line that checks first" test -n "$cron"
  "$QMRANK_WORLD" demo "$work/lower" >/dev/null
  for file in PLAYER.QM SECTOR.QM PORT.QM; do
    [ -e "$work/lower/$file" ] && mv "$work/lower/$file" "$work/lower/${file,,}"
  done
  printf '#!/bin/sh\necho ran >"%s"\n' "$work/cron-ran" >"$work/bin/qmrank-nightly"
  chmod +x "$work/bin/qmrank-nightly"
  cron=$(sed "s|/bbs/doors/game|$work/lower|; s|/usr/local/bin/qmrank-nightly|$work/bin/qmrank-nightly|" <<<"$cron")
  sleep 30 3>>"$work/lower/sector.qm" &
  holder=$!
  # Held once the holder has the file open, not when it was started.
  for _ in $(seq 200); do fuser -s "$work/lower/sector.qm" 2>/dev/null && break; sleep 0.05; done
  sh -c "$cron" 2>/dev/null || true
  check "the cron line does not run the script while sector.qm is open elsewhere" test ! -e "$work/cron-ran"
  kill "$holder"
  wait "$holder" 2>/dev/null || true
  sh -c "$cron" 2>/dev/null || true
  check "... and runs it once the game is let go" test -e "$work/cron-ran"
else
  echo "skipped: the reference's cron line needs fuser, which this machine lacks"
fi

checks_passed
