#!/usr/bin/env bash
# Each Windows zip (qmrank-VERSION-win64.zip and qmrank-VERSION-win32.zip in
# build/packages, made by scripts/packages, or the zips given) holds exactly
# the two stripped programs, for its processor, README.txt, nightly.bat and
# LICENSE.txt as CR LF text; README.txt is plain ASCII within 80 columns and
# speaks only of Windows; nightly.bat runs under Wine's cmd on a demo game,
# on a game that fails and on a missing directory; each program carries its
# version resource and its manifest (long paths, supported Windows
# versions), and under Wine qmrank.exe answers /? as --help, names its
# platform and licence, and runs over the demo game that qmrank-world.exe
# writes. Needs Wine (with its 32-bit part for the win32 zip), the MinGW-w64
# binutils and wrestool (icoutils).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
version=$(sed -n 's/^project(qmrank VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/check.sh"

zips=("$@")
[ ${#zips[@]} -gt 0 ] ||
  zips=("$top/build/packages/qmrank-$version-win64.zip" "$top/build/packages/qmrank-$version-win32.zip")

crlf() { [ -s "$1" ] && ! grep -q $'[^\r]$\|^$' "$1"; } # every line ends in CR LF
readme() { tr -d '\r' < "$dir/README.txt"; }
ascii_only() { ! readme | LC_ALL=C grep -q '[^ -~]'; }
within_80() { ! readme | grep -q '.\{81\}'; }
no_markdown() { ! readme | grep -q '^#\|`\|\*\*\|^|'; }
windows_only() { ! readme | grep -qi 'ulimit\|nohup\|fifo\|sed -i\|man page\|qmrank(1)\|/usr/\|apt-get'; }

# The UTF-16 strings of a resource, one a line: each key of the version
# resource is followed by its value.
strings16() {
  wrestool -x --raw --type="$2" "$1" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' |
    grep -v '^$'
}

# The build's own Wine prefix, never the user's ~/.wine, and no menu entries
# written into the user's home.
export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$top/build/wine-prefix}" \
  WINEDLLOVERRIDES="winemenubuilder.exe=d"

# nightly.bat under Wine's cmd, the functions its checks use.
winpath() { echo "Z:${1//\//\\}"; } # a path as Wine shows it to a Windows program
nightly() { # DIR: runs nightly.bat on $unpacked/DIR from $unpacked/here, logging to $unpacked/nightly.log
  (cd "$unpacked/here" && wine cmd /c "$dir/nightly.bat" "$(winpath "$unpacked/$1")" "$(winpath "$unpacked/nightly.log")" 2>/dev/null)
}
# The log without the date and time that begin nightly.bat's own lines.
logged() { tr -d '\r' < "$unpacked/nightly.log" | sed 's/^[0-9][^ ]* [0-9][^ ]* \(AM \|PM \)\{0,1\}//'; }

check_zip() { # ZIP: every check of one zip
  local zip=$1 name processor triplet format
  name=$(basename "$zip" .zip)
  case $name in
    *-win64) processor=x86_64 triplet=x86_64-w64-mingw32 format=pei-x86-64 ;;
    *-win32) processor=i686 triplet=i686-w64-mingw32 format=pei-i386 ;;
    *) check "$name is named for win64 or win32" false; return ;;
  esac
  echo "== $name.zip =="
  check "$name.zip was made" test -f "$zip"
  [ -f "$zip" ] || return 0
  unpacked="$work/$name" # the unpacked zip, and where its programs run
  mkdir "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  dir="$unpacked/$name"
  check "the zip holds the two programs, README.txt, nightly.bat and LICENSE.txt, nothing else" \
    test "$(cd "$unpacked" && find . -type f | sort | tr '\n' ' ')" = \
    "./$name/LICENSE.txt ./$name/README.txt ./$name/nightly.bat ./$name/qmrank-world.exe ./$name/qmrank.exe "
  check "README.txt is CR LF text" crlf "$dir/README.txt"
  check "README.txt is plain ASCII, readable in old Notepad" ascii_only
  check "README.txt stays within 80 columns" within_80
  check "README.txt has no Markdown headings, code marks, bold or tables" no_markdown
  check "README.txt speaks of Windows only (no ulimit, nohup, FIFOs, sed -i, man pages)" windows_only
  check "README.txt tells how to run qmrank nightly with nightly.bat" grep -q 'nightly.bat' "$dir/README.txt"
  check "README.txt mends an LF-only warcond.dat the Windows way" grep -q 'more /p' "$dir/README.txt"
  check "nightly.bat is CR LF text" crlf "$dir/nightly.bat"
  check "LICENSE.txt is CR LF text" crlf "$dir/LICENSE.txt"
  check "LICENSE.txt is the licence" bash -c "tr -d '\r' < '$dir/LICENSE.txt' | cmp -s - '$top/LICENSE'"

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

  help=$(cd "$unpacked" && wine "$dir/qmrank.exe" --help)
  check "qmrank.exe /? answers as --help" test "$(cd "$unpacked" && wine "$dir/qmrank.exe" '/?')" = "$help"
  check "the help starts with the usage" grep -q '^usage: qmrank' <<<"$help"
  version_text=$(cd "$unpacked" && wine "$dir/qmrank.exe" --version | tr -d '\r')
  check "--version names the platform" grep -qx "Built for Windows $processor." <<<"$version_text"
  check "--version names the licence" grep -q 'MIT licence' <<<"$version_text"
  check "--version points to the zip's LICENSE.txt" grep -qx 'The licence is in LICENSE.txt beside qmrank.exe.' <<<"$version_text"
  (cd "$unpacked" && wine "$dir/qmrank-world.exe" demo game >/dev/null)
  check "qmrank.exe ranks the demo game" bash -c "cd '$unpacked/game' && wine '$dir/qmrank.exe' 2>/dev/null && test -s rankings.txt"

  # nightly.bat under Wine's cmd: a game to rank, a game that stops, and a
  # directory that is not there, each started from a directory that holds a
  # game of its own, which must never be the one ranked.
  (cd "$unpacked" && wine "$dir/qmrank-world.exe" demo here >/dev/null && wine "$dir/qmrank-world.exe" demo nightly >/dev/null)
  cp -r "$unpacked/nightly" "$unpacked/expected"
  (cd "$unpacked/expected" && wine "$dir/qmrank.exe" 2>/dev/null)
  status=0; nightly 'nightly' || status=$?
  check "nightly.bat ranks the game it is given, with status 0" test "$status" -eq 0
  check "nightly.bat's run writes what qmrank.exe writes" diff -r "$unpacked/expected" "$unpacked/nightly"
  check "nightly.bat logs that qmrank ran fine, and nothing else (--quiet)" \
    test "$(logged)" = "qmrank ran fine in $(winpath "$unpacked/nightly")"
  rm "$unpacked/nightly.log" "$unpacked/nightly/SECTOR.QM"
  status=0; nightly 'nightly' || status=$?
  check "nightly.bat passes on the status of a run that stops" test "$status" -eq 2
  check "nightly.bat logs the run's failure message first" \
    test "$(logged | head -1)" = "Runtime error 002 at 0001:0002."
  check "nightly.bat's last log line gives the status" \
    test "$(logged | tail -1)" = "qmrank stopped with status 2 in $(winpath "$unpacked/nightly")"
  rm "$unpacked/nightly.log"
  status=0; nightly 'missing' || status=$?
  check "nightly.bat stops with status 1 when the game directory is missing" test "$status" -eq 1
  check "nightly.bat logs that it did not run" \
    test "$(logged)" = "qmrank did not run: no PLAYER.QM in $(winpath "$unpacked/missing")"
  check "nightly.bat never ranks the directory it was started from" \
    bash -c "! ls '$unpacked/here' | grep -qi rankings"
}

for zip in "${zips[@]}"; do
  check_zip "$zip"
done
checks_passed
