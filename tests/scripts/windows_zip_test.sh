#!/usr/bin/env bash
# Each Windows zip (qmrank-VERSION-win64.zip and qmrank-VERSION-win32.zip in
# build/packages, made by scripts/packages, or the zips given) holds exactly
# the two stripped programs, for its processor, README.txt, nightly.bat and
# LICENSE.txt as CR LF text; README.txt is plain ASCII within 80 columns and
# speaks only of Windows, its unpacking leaves the programs where its
# commands name them, and its "Try it first" runs as written; nightly.bat
# runs under Wine's cmd on a demo game (copying it first), on paths with
# spaces, & and parentheses, on a game that fails, on a missing directory,
# on a missing log folder, on a drive's root and a path ending in a
# backslash, and with stand-ins for qmrank.exe that end with a negative
# status (a crash) and with 5, from a folder whose name holds !, and with a
# copy that fails part way, and never runs an xcopy planted where cmd
# looks before the PATH; README.txt's nightly event line, followed
# literally in folders whose names hold spaces, reaches a working nightly
# run, and its mend of an LF-only warcond.dat works; each program carries
# its version resource and
# its manifest (long paths, supported Windows versions), and under Wine
# qmrank.exe answers /? as --help, names its platform and licence, and runs
# over the demo game that qmrank-world.exe writes. Needs Wine (with its
# 32-bit part for the win32 zip), the MinGW-w64 compilers and binutils and
# wrestool (icoutils).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
version=$(sed -n 's/^project(qmrank VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "$0")/check.sh"

zips=("$@")
[ ${#zips[@]} -gt 0 ] ||
  zips=("$top/build/packages/qmrank-$version-win64.zip" "$top/build/packages/qmrank-$version-win32.zip")

check_zip() { # ZIP: every check of one zip, unpacked and tried in a directory of its own
  local zip=$1 name processor triplet format work dir
  name=$(basename "$zip" .zip)
  case $name in
    *-win64) processor=x86_64 triplet=x86_64-w64-mingw32 format=pei-x86-64 ;;
    *-win32) processor=i686 triplet=i686-w64-mingw32 format=pei-i386 ;;
    *) check "$name is named for win64 or win32" false; return ;;
  esac
  echo "== $name.zip =="
  work="$scratch/$name"
  mkdir "$work"
  check "$name.zip was made" test -f "$zip"
  [ -f "$zip" ] || return 0
  unzip -q "$zip" -d "$work"
  dir="$work/$name"
  check "the zip holds the three programs, README.txt, nightly.bat and LICENSE.txt, nothing else" \
    test "$(cd "$work" && find . -type f | sort | tr '\n' ' ')" = \
    "./$name/LICENSE.txt ./$name/README.txt ./$name/nightly.bat ./$name/qmrank-league.exe ./$name/qmrank-world.exe ./$name/qmrank.exe "

  crlf() { [ -s "$1" ] && ! grep -q $'[^\r]$\|^$' "$1"; } # every line ends in CR LF
  check "README.txt is CR LF text" crlf "$dir/README.txt"
  readme() { tr -d '\r' < "$dir/README.txt"; }
  ascii_only() { ! readme | LC_ALL=C grep -q '[^ -~]'; }
  within_80() { ! readme | grep -q '.\{81\}'; }
  no_markdown() { ! readme | grep -q '^#\|`\|\*\*\|^|'; }
  windows_only() { ! readme | grep -qi 'ulimit\|nohup\|fifo\|sed -i\|man page\|qmrank(1)\|/usr/\|apt-get'; }
  check "README.txt is plain ASCII, readable in old Notepad" ascii_only
  check "README.txt stays within 80 columns" within_80
  check "README.txt has no Markdown headings, code marks, bold or tables" no_markdown
  check "README.txt speaks of Windows only (no ulimit, nohup, FIFOs, sed -i, man pages)" windows_only
  check "README.txt tells how to run qmrank nightly with nightly.bat" grep -q 'nightly.bat' "$dir/README.txt"
  check "nightly.bat is CR LF text" crlf "$dir/nightly.bat"
  check "LICENSE.txt is CR LF text" crlf "$dir/LICENSE.txt"
  check "LICENSE.txt is the licence" bash -c "tr -d '\r' < '$dir/LICENSE.txt' | cmp -s - '$top/LICENSE'"

  # The UTF-16 strings of a resource, one a line: each key of the version
  # resource is followed by its value.
  strings16() {
    wrestool -x --raw --type="$2" "$1" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' |
      grep -v '^$'
  }
  for exe in qmrank qmrank-league qmrank-world; do
    check "$exe.exe is a $processor program" \
      bash -c "$triplet-objdump -f '$dir/$exe.exe' | grep -q 'file format $format'"
    check "$exe.exe is stripped" bash -c "$triplet-nm '$dir/$exe.exe' 2>&1 | grep -q 'no symbols'"
    info=$(strings16 "$dir/$exe.exe" 16)
    for pair in "ProductName=qmrank" "ProductVersion=$version" "OriginalFilename=$exe.exe" \
      "LegalCopyright=Copyright (c) 2026 the qmrank authors. MIT licence."; do
      check "$exe.exe's version resource gives ${pair%%=*} as ${pair#*=}" \
        test "$(grep -A1 -xF "${pair%%=*}" <<<"$info" | sed -n 2p)" = "${pair#*=}"
    done
    manifest=$(wrestool -x --raw --type=24 "$dir/$exe.exe")
    check "$exe.exe's manifest declares long paths" \
      grep -q '<longPathAware[^>]*>true</longPathAware>' <<<"$manifest"
    check "$exe.exe's manifest names Windows 10 and 11" \
      grep -q 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' <<<"$manifest"
    check "$exe.exe's manifest is named for it" grep -q "name=\"$exe\" version=\"$version.0\"" <<<"$manifest"
  done

  # The build's own Wine prefix, never the user's ~/.wine, and no menu entries
  # written into the user's home.
  export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$top/build/wine-prefix}" \
    WINEDLLOVERRIDES="winemenubuilder.exe=d"
  help=$(cd "$work" && wine "$dir/qmrank.exe" --help)
  check "qmrank.exe /? answers as --help" test "$(cd "$work" && wine "$dir/qmrank.exe" '/?')" = "$help"
  check "the help starts with the usage" grep -q '^usage: qmrank' <<<"$help"
  check "the usage names /?" grep -qx $'       qmrank --help | -h | /? | --version\r' <<<"$help"
  check "the help sends the reader to README.txt for the statuses, to --dry-run for the rest" \
    test "$(tr -d '\r' <<<"$help" | tail -2)" = "answer cannot be written. README.txt beside qmrank.exe lists
every status; qmrank --dry-run says in words where a run would stop and why."
  version_text=$(cd "$work" && wine "$dir/qmrank.exe" --version | tr -d '\r')
  check "--version names the platform" grep -qx "Built for Windows $processor." <<<"$version_text"
  check "--version names the licence" grep -q 'MIT licence' <<<"$version_text"
  check "--version points to the zip's LICENSE.txt" grep -qx 'The licence is in LICENSE.txt beside qmrank.exe.' <<<"$version_text"
  (cd "$work" && wine "$dir/qmrank-world.exe" demo game >/dev/null)
  check "qmrank.exe ranks the demo game" bash -c "cd '$work/game' && wine '$dir/qmrank.exe' 2>/dev/null && test -s rankings.txt"

  winpath() { echo "Z:${1//\//\\}"; } # a path as Wine shows it to a Windows program

  # README.txt's examples put the BBS in C:\BBS; here it is a folder whose
  # name holds a space, TEMP too has a space, and the examples become batch
  # files.
  local bbs="$work/My BBS"
  mkdir -p "$bbs/DOORS" "$bbs/LOGS" "$work/temp dir"
  in_bbs() { sed "s|C:\\\\BBS|$(winpath "$bbs" | sed 's/\\/\\\\/g')|g"; }
  as_batch() { # FIRST [LAST]: README.txt's indented lines from FIRST to LAST, as a batch file
    printf '@echo off\r\nset "TEMP=%s"\r\n' "$(winpath "$work/temp dir")"
    # awk reads to the end: leaving early would end tr with SIGPIPE, which
    # pipefail takes for a failure.
    readme | awk -v first="^    $1" -v last="^    ${2:-$1}" \
      'done { next } on || $0 ~ first { on = 1; done = $0 ~ last; if (sub(/^    /, "")) print }' |
      in_bbs | sed 's/$/\r/'
  }

  # The zip unpacked into C:\BBS and its folder renamed, as README.txt says
  # (for the win32 zip, its name in place of the win64 one's). Wine has no
  # tar: its line's work, unpacking the zip where the line is run, is done
  # here, the rest of the lines as written.
  as_batch 'cd /d "C:.BBS"' 'dir "C:.BBS.qmrank.qmrank.exe"' | sed "s/-win64/-${name##*-}/g" >"$work/unpack.bat"
  check "README.txt unpacks the zip by its name into C:\\BBS" \
    bash -c "tr -d '\r' <'$work/unpack.bat' | sed -n 3,4p | grep -qxF 'tar -xf \"%USERPROFILE%\\Downloads\\$name.zip\"'"
  unzip -q "$zip" -d "$bbs"
  sed -i '/^tar -xf /d' "$work/unpack.bat"
  (cd "$work" && wine cmd /c "$(winpath "$work/unpack.bat")" >/dev/null 2>&1) || true
  check "README.txt's steps leave the programs in C:\\BBS\\qmrank, as its commands name them" \
    bash -c "test -f '$bbs/qmrank/qmrank.exe' && test -f '$bbs/qmrank/nightly.bat' && test ! -e '$bbs/$name'"

  # "Try it first", as it is written: the dry run shows the rankings.txt the
  # run then writes, and "type" shows it again.
  as_batch '"C:.BBS.qmrank.qmrank-world" demo' 'type rankings.txt' >"$work/try.bat"
  check "README.txt's \"Try it first\" gives five commands, the programs by full path" \
    bash -c "test \$(wc -l <'$work/try.bat') -eq 7 && ! grep -qi 'C:.BBS' '$work/try.bat'"
  tried=$(cd "$work" && wine cmd /c "$(winpath "$work/try.bat")" 2>/dev/null) || true
  check "\"Try it first\" writes rankings.txt in %TEMP%\\qmrank-demo, its path with spaces" \
    test -s "$work/temp dir/qmrank-demo/rankings.txt"
  check "\"Try it first\" shows the dry run's rankings.txt, then the run's, the same" \
    test "$tried" = "$(cat "$work/temp dir/qmrank-demo/rankings.txt" "$work/temp dir/qmrank-demo/rankings.txt")"

  # The nightly event as README.txt gives it, in an event batch with a line
  # after it, and nightly.bat set for this BBS as it says (GAME and LOG in
  # Notepad): the event goes on after the run, and the log says it ran fine.
  in_bbs <"$dir/nightly.bat" >"$bbs/qmrank/nightly.bat"
  (cd "$work" && wine "$dir/qmrank-world.exe" demo "My BBS/DOORS/GAME" >/dev/null)
  cp -r "$bbs/DOORS/GAME" "$work/event-expected"
  (cd "$work/event-expected" && wine "$dir/qmrank.exe" 2>/dev/null)
  event() {
    { as_batch 'call "C:.BBS.qmrank.nightly.bat" 2>>' |
        sed '2d'; printf 'echo the event goes on\r\n'; } >"$work/event.bat"
    (cd "$work" && wine cmd /c "$(winpath "$work/event.bat")" 2>/dev/null)
  }
  said=$(event | tr -d '\r') || true
  check "README.txt's event line, with call, lets the event go on after it" \
    test "$said" = "the event goes on"
  check "... ranks the game in C:\\BBS\\DOORS\\GAME, its path with a space" \
    diff -r "$work/event-expected" "$bbs/DOORS/GAME"
  check "... and logs that qmrank ran fine" \
    bash -c "tr -d '\r' <'$bbs/LOGS/qmrank.log' | grep -q 'qmrank ran fine in .*My BBS.DOORS.GAME\$'"
  check "... and nothing in the event's own log" test ! -s "$bbs/LOGS/nightly-event.log"
  mv "$bbs/qmrank/nightly.bat" "$bbs/qmrank/nightly.old"
  said=$(event | tr -d '\r') || true
  check "an event line that cannot start nightly.bat lets the event go on" \
    test "$said" = "the event goes on"
  check "... and says why in the event's own log, not on the console only" \
    test -s "$bbs/LOGS/nightly-event.log"
  mv "$bbs/qmrank/nightly.old" "$bbs/qmrank/nightly.bat"

  # README.txt's mend of a warcond.dat with LF line ends, in a game copied
  # from DOS (WARCOND.DAT), typed at the prompt: in a batch file %%L.
  (cd "$work" && wine "$dir/qmrank-world.exe" demo lf-game >/dev/null)
  find "$work/lf-game" -maxdepth 1 -iname warcond.dat -delete
  printf 'War conditions\n10\n25\n5\n' >"$work/lf-game/WARCOND.DAT"
  warned=$(cd "$work/lf-game" && wine "$dir/qmrank.exe" --dry-run 2>&1 >/dev/null | tr -d '\r')
  check "qmrank.exe warns of the LF-only WARCOND.DAT" grep -q 'line ends' <<<"$warned"
  as_batch 'for /f' 'type warcond.dat' | sed 's/%L/%%L/g' >"$work/lf-game/mend.bat"
  (cd "$work/lf-game" && wine cmd /c mend.bat >/dev/null 2>&1)
  check "README.txt's mend gives WARCOND.DAT its CR LF line ends" \
    test "$(od -An -c "$work/lf-game/WARCOND.DAT" | tr -s ' \n' ' ')" = \
    " W a r c o n d i t i o n s \r \n 1 0 \r \n 2 5 \r \n 5 \r \n "
  warned=$(cd "$work/lf-game" && wine "$dir/qmrank.exe" --dry-run 2>&1 >/dev/null | tr -d '\r')
  check "... after which qmrank.exe warns of nothing" bash -c "! grep -qi 'warning\|line end' <<<'$warned'"

  # nightly.bat under Wine's cmd: a game to rank, a game that stops, and a
  # directory that is not there, each started from a directory that holds a
  # game of its own, which must never be the one ranked.
  nightly() { # DIR [LOG]: runs nightly.bat on $work/DIR from $work/here, logging to $work/LOG
    (cd "$work/here" &&
      wine cmd /c "$dir/nightly.bat" "$(winpath "$work/$1")" "$(winpath "$work/${2:-nightly.log}")")
  }
  # The log without the date and time that begin nightly.bat's own lines.
  logged() { tr -d '\r' < "$work/nightly.log" | sed 's/^[0-9][^ ]* [0-9][^ ]* \(AM \|PM \)\{0,1\}//'; }
  (cd "$work" && wine "$dir/qmrank-world.exe" demo here >/dev/null && wine "$dir/qmrank-world.exe" demo nightly >/dev/null)
  cp -r "$work/nightly" "$work/expected"
  cp -r "$work/nightly" "$work/unranked"
  (cd "$work/expected" && wine "$dir/qmrank.exe" 2>/dev/null)
  status=0; nightly 'nightly' 2>/dev/null || status=$?
  check "nightly.bat ranks the game it is given, with status 0" test "$status" -eq 0
  check "nightly.bat's run writes what qmrank.exe writes" diff -r "$work/expected" "$work/nightly"
  check "nightly.bat logs that qmrank ran fine, and nothing else (--quiet)" \
    test "$(logged)" = "qmrank ran fine in $(winpath "$work/nightly")"
  check "nightly.bat's copy GAME.before is the game as it was before the run" \
    diff -r "$work/unranked" "$work/nightly.before"
  check "nightly.bat leaves no half-made copy" test ! -e "$work/nightly.copying"

  # A game and a log whose paths hold spaces, & and parentheses.
  odd='game a&b (c)'
  mkdir "$work/logs (x&y)"
  cp -r "$work/unranked" "$work/$odd"
  status=0; nightly "$odd" "logs (x&y)/night & day.log" 2>/dev/null || status=$?
  check "nightly.bat ranks a game whose path holds spaces, & and parentheses" \
    diff -r "$work/expected" "$work/$odd"
  check "... with status 0" test "$status" -eq 0
  check "... logs the whole path in its line" test "$(tr -d '\r' <"$work/logs (x&y)/night & day.log" |
    sed 's/^[0-9][^ ]* [0-9][^ ]* \(AM \|PM \)\{0,1\}//')" = "qmrank ran fine in $(winpath "$work/$odd")"
  check "... and copies it first" diff -r "$work/unranked" "$work/$odd.before"

  # A log whose folder is missing: nothing could be logged, so it says so on
  # the console and stops before anything is copied or ranked.
  rm -rf "$work/nightly.before"
  cp -r "$work/unranked" "$work/nolog"
  status=0; said=$(nightly 'nolog' 'no-such-folder/qmrank.log' 2>&1 >/dev/null) || status=$?
  check "nightly.bat stops with status 1 when the log's folder is missing" test "$status" -eq 1
  check "nightly.bat says on the console that the log's folder is missing" \
    test "$(tr -d '\r' <<<"$said")" = "qmrank did not run: the folder of the log, $(winpath "$work/no-such-folder")\\, is missing"
  check "nightly.bat neither ranks nor copies without a log" \
    bash -c "diff -r '$work/unranked' '$work/nolog' && test ! -e '$work/nolog.before'"
  rm "$work/nightly.log" "$work/nightly/SECTOR.QM"
  status=0; nightly 'nightly' 2>/dev/null || status=$?
  check "nightly.bat passes on the status of a run that stops" test "$status" -eq 2
  check "nightly.bat logs the run's failure message first" \
    test "$(logged | head -1)" = "Runtime error 002 at 0001:0002."
  check "nightly.bat's last log line gives the status" \
    test "$(logged | tail -1)" = "qmrank stopped with status 2 in $(winpath "$work/nightly")"
  rm "$work/nightly.log"
  status=0; nightly 'missing' 2>/dev/null || status=$?
  check "nightly.bat stops with status 1 when the game directory is missing" test "$status" -eq 1
  check "nightly.bat logs that it did not run" \
    test "$(logged)" = "qmrank did not run: no PLAYER.QM in $(winpath "$work/missing")"
  check "nightly.bat never ranks the directory it was started from" \
    bash -c "! ls '$work/here' | grep -qi rankings"

  # A game directory named with a backslash at its end: the same game, its
  # copy beside it, nothing inside it.
  rm -rf "$work/nightly" "$work/nightly.before" "$work/nightly.log"
  cp -r "$work/unranked" "$work/nightly"
  status=0
  (cd "$work/here" && wine cmd /c "$dir/nightly.bat" "$(winpath "$work/nightly")\\" \
    "$(winpath "$work/nightly.log")") 2>/dev/null || status=$?
  check "nightly.bat ranks a game named with a backslash at its end, with status 0" \
    bash -c "test $status -eq 0 && diff -r '$work/expected' '$work/nightly'"
  check "... copies it beside it, not into itself" diff -r "$work/unranked" "$work/nightly.before"
  check "... and logs its name without the backslash" \
    test "$(logged)" = "qmrank ran fine in $(winpath "$work/nightly")"

  # A game at a drive's root (a drive of this test's own, on a directory
  # that holds a game): refused before anything is copied or ranked.
  local drive="" letter
  for letter in q r s t u v w x y; do
    [ -e "$WINEPREFIX/dosdevices/$letter:" ] || { drive=$letter; break; }
  done
  mkdir "$work/root-game"
  cp -r "$work/unranked/." "$work/root-game/"
  ln -s "$work/root-game" "$WINEPREFIX/dosdevices/$drive:"
  rm "$work/nightly.log"
  status=0
  (cd "$work/here" && wine cmd /c "$dir/nightly.bat" "${drive^^}:\\" "$(winpath "$work/nightly.log")") \
    2>/dev/null || status=$?
  rm "$WINEPREFIX/dosdevices/$drive:"
  check "nightly.bat refuses a drive's root with status 1" test "$status" -eq 1
  check "... and says why in the log" \
    test "$(logged)" = "qmrank did not run: ${drive^^}:\\ is the root of a drive, not a game directory"
  check "... and neither copies nor ranks it" diff -r "$work/unranked" "$work/root-game"

  # Stand-ins for qmrank.exe beside nightly.bat, which say what they were
  # given and end with the status asked for: a crash's negative status is a
  # failure as much as 5 is, and the copy was made first.
  mkdir "$work/stand-in"
  cp "$dir/nightly.bat" "$work/stand-in/"
  printf '%s\n' '#include <stdio.h>' '#include <stdlib.h>' \
    'int main(int argc, char** argv) {' \
    '    for (int i = 1; i < argc; ++i) printf("%s%s", argv[i], i + 1 < argc ? " " : "\n");' \
    '    return atoi(getenv("STAND_IN_STATUS"));' '}' >"$work/stand-in.c"
  "$triplet-gcc" -o "$work/stand-in/qmrank.exe" "$work/stand-in.c"
  local status_asked
  for status_asked in -1073741819 5; do
    rm -rf "$work/nightly.log" "$work/nightly.before"
    status=0
    (cd "$work/here" && STAND_IN_STATUS=$status_asked wine cmd /c "$work/stand-in/nightly.bat" \
      "$(winpath "$work/nightly")" "$(winpath "$work/nightly.log")") 2>/dev/null || status=$?
    check "nightly.bat logs a qmrank.exe that ends with $status_asked as stopped, with its status" \
      test "$(logged)" = "--quiet --wait 300
qmrank stopped with status $status_asked in $(winpath "$work/nightly")"
    check "... and ends with it (as Wine passes on its low 8 bits)" test "$status" -eq $((status_asked & 255))
    check "... having made the copy first" test -d "$work/nightly.before"
  done

  # nightly.bat and qmrank.exe in a folder whose name holds a !, which the
  # late expansion would take for one of its marks.
  local bang="$work/bang!dir"
  mkdir "$bang"
  cp "$dir/nightly.bat" "$dir/qmrank.exe" "$bang/"
  rm -rf "$work/nightly" "$work/nightly.before" "$work/nightly.log"
  cp -r "$work/unranked" "$work/nightly"
  status=0
  (cd "$work/here" && wine cmd /c "$(winpath "$bang/nightly.bat")" "$(winpath "$work/nightly")" \
    "$(winpath "$work/nightly.log")") 2>/dev/null || status=$?
  check "nightly.bat in a folder whose name holds ! runs the qmrank.exe beside it, with status 0" \
    bash -c "test $status -eq 0 && diff -r '$work/expected' '$work/nightly'"
  check "... and logs that qmrank ran fine" \
    test "$(logged)" = "qmrank ran fine in $(winpath "$work/nightly")"

  # A program named xcopy in the game or in the event's directory, where
  # cmd looks before the PATH, is never run for the copy.
  rm -rf "$work/nightly" "$work/nightly.before" "$work/nightly.log" "$work/planted-ran"
  cp -r "$work/unranked" "$work/nightly"
  for planted in "$work/nightly/xcopy.bat" "$work/here/xcopy.bat"; do
    printf '@echo off\r\necho ran> "%s"\r\nexit /b 0\r\n' "$(winpath "$work/planted-ran")" >"$planted"
  done
  status=0
  (cd "$work/here" && wine cmd /c "$dir/nightly.bat" "$(winpath "$work/nightly")" \
    "$(winpath "$work/nightly.log")") 2>/dev/null || status=$?
  rm -f "$work/here/xcopy.bat"
  check "nightly.bat never runs an xcopy planted in the game or the event's directory" \
    test ! -e "$work/planted-ran"
  check "... and copies the game with the system's xcopy and ranks it" \
    bash -c "test $status -eq 0 && diff '$work/unranked/PLAYER.QM' '$work/nightly.before/PLAYER.QM' &&
      diff '$work/expected/PLAYER.QM' '$work/nightly/PLAYER.QM'"
  check "... logging that qmrank ran fine" test "$(logged)" = "qmrank ran fine in $(winpath "$work/nightly")"
  rm -f "$work/nightly/xcopy.bat"

  # A copy that fails part way (a stand-in for the system's xcopy, under a
  # system root of the test's, makes a part of the copy and says the disk
  # is full): qmrank does not run, the log has xcopy's words, and the part
  # is removed.
  mkdir -p "$work/full-disk/System32"
  printf '%s\n' '#include <direct.h>' '#include <stdio.h>' 'int main(int argc, char** argv) {' \
    '    char path[4096];' '    if (argc < 3 || _mkdir(argv[2]) != 0) return 1;' \
    '    snprintf(path, sizeof path, "%s\\PLAYER.QM", argv[2]);' \
    '    FILE* part = fopen(path, "w");' '    if (part) { fputs("part", part); fclose(part); }' \
    '    puts("Insufficient disk space on current disk.");' '    return 4;' '}' >"$work/full-disk.c"
  "$triplet-gcc" -o "$work/full-disk/System32/xcopy.exe" "$work/full-disk.c"
  printf '@echo off\r\nset "SystemRoot=%s"\r\ncall "%s" "%s" "%s"\r\n' \
    "$(winpath "$work/full-disk")" "$(winpath "$dir/nightly.bat")" "$(winpath "$work/nightly")" \
    "$(winpath "$work/nightly.log")" >"$work/full-disk.bat"
  rm -rf "$work/nightly" "$work/nightly.before" "$work/nightly.log"
  cp -r "$work/unranked" "$work/nightly"
  status=0
  (cd "$work/here" && wine cmd /c "$(winpath "$work/full-disk.bat")") 2>/dev/null || status=$?
  check "nightly.bat stops with status 1 when the copy fails part way" test "$status" -eq 1
  check "... logs xcopy's words and that qmrank did not run" \
    test "$(logged)" = "Insufficient disk space on current disk.
qmrank did not run: no copy of $(winpath "$work/nightly") in $(winpath "$work/nightly").before"
  check "... removes the part of the copy" test ! -e "$work/nightly.copying"
  check "... and leaves the game unranked" diff -r "$work/unranked" "$work/nightly"
}

for zip in "${zips[@]}"; do
  check_zip "$zip"
done
checks_passed
