#!/usr/bin/env bash
# Each Windows zip (qmrank-VERSION-win64.zip and qmrank-VERSION-win32.zip in
# build/packages, made by scripts/packages, or the zips given) holds exactly
# the two stripped programs, for its processor, README.txt, nightly.bat and
# LICENSE.txt as CR LF text; README.txt is plain ASCII within 80 columns and
# speaks only of Windows, and its "Try it first" runs as written; nightly.bat
# runs under Wine's cmd on a demo game (copying it first), on paths with
# spaces, & and parentheses, on a game that fails, on a missing directory
# and on a missing log folder; each program carries its version resource and
# its manifest (long paths, supported Windows versions), and under Wine
# qmrank.exe answers /? as --help, names its platform and licence, and runs
# over the demo game that qmrank-world.exe writes. Needs Wine (with its
# 32-bit part for the win32 zip), the MinGW-w64 binutils and wrestool
# (icoutils).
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
  check "the zip holds the two programs, README.txt, nightly.bat and LICENSE.txt, nothing else" \
    test "$(cd "$work" && find . -type f | sort | tr '\n' ' ')" = \
    "./$name/LICENSE.txt ./$name/README.txt ./$name/nightly.bat ./$name/qmrank-world.exe ./$name/qmrank.exe "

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
  check "README.txt mends an LF-only warcond.dat the Windows way" grep -q 'more /p' "$dir/README.txt"
  check "nightly.bat is CR LF text" crlf "$dir/nightly.bat"
  check "LICENSE.txt is CR LF text" crlf "$dir/LICENSE.txt"
  check "LICENSE.txt is the licence" bash -c "tr -d '\r' < '$dir/LICENSE.txt' | cmp -s - '$top/LICENSE'"

  # The UTF-16 strings of a resource, one a line: each key of the version
  # resource is followed by its value.
  strings16() {
    wrestool -x --raw --type="$2" "$1" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' |
      grep -v '^$'
  }
  for exe in qmrank qmrank-world; do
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

  # README.txt's "Try it first", as it is written, with the zip unpacked into
  # the folder it names and TEMP in this test's directory: the dry run shows
  # the rankings.txt the run then writes, and "type" shows it again.
  mkdir "$work/temp"
  {
    printf '@echo off\r\nset "TEMP=%s"\r\n' "$(winpath "$work/temp")"
    readme | sed -n '/^Try it first$/,/^    type rankings.txt$/p' | sed -n 's/^    //p' |
      sed "s|C:\\\\qmrank|$(winpath "$dir" | sed 's/\\/\\\\/g')|g" | sed 's/$/\r/'
  } >"$work/try.bat"
  check "README.txt's \"Try it first\" gives five commands, the programs by full path" \
    bash -c "test \$(wc -l <'$work/try.bat') -eq 7 && ! grep -qi 'C:.qmrank' '$work/try.bat'"
  tried=$(cd "$work" && wine cmd /c "$(winpath "$work/try.bat")" 2>/dev/null) || true
  check "\"Try it first\" writes rankings.txt in %TEMP%\\qmrank-demo" \
    test -s "$work/temp/qmrank-demo/rankings.txt"
  check "\"Try it first\" shows the dry run's rankings.txt, then the run's, the same" \
    test "$tried" = "$(cat "$work/temp/qmrank-demo/rankings.txt" "$work/temp/qmrank-demo/rankings.txt")"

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
}

for zip in "${zips[@]}"; do
  check_zip "$zip"
done
checks_passed
