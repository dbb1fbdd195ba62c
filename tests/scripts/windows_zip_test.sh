#!/usr/bin/env bash
# Each Windows zip (qmrank-VERSION-win64.zip and qmrank-VERSION-win32.zip in
# build/packages, made by scripts/packages, or the zips given) holds exactly
# the two stripped programs, for its processor, README.txt and LICENSE.txt
# as CR LF text; each program carries its version resource and its manifest
# (long paths, supported Windows versions), and under Wine qmrank.exe
# answers /? as --help, names its platform and licence, and runs over the
# demo game that qmrank-world.exe writes. Needs Wine (with its 32-bit part
# for the win32 zip), the MinGW-w64 binutils and wrestool (icoutils).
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
  local unpacked="$work/$name"
  mkdir "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  local dir="$unpacked/$name"
  check "the zip holds the two programs, README.txt and LICENSE.txt, nothing else" \
    test "$(cd "$unpacked" && find . -type f | sort | tr '\n' ' ')" = \
    "./$name/LICENSE.txt ./$name/README.txt ./$name/qmrank-world.exe ./$name/qmrank.exe "
  check "README.txt is CR LF text" crlf "$dir/README.txt"
  check "README.txt tells how to run qmrank on Windows" grep -q '^## Windows'$'\r' "$dir/README.txt"
  check "README.txt has the failure locations" grep -q '^| 0005:0009 |' "$dir/README.txt"
  check "README.txt leaves out building and testing" bash -c "! grep -q '^## \(Fuzzing\|Benchmark\|For developers\|Building\)' '$dir/README.txt'"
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
  (cd "$unpacked" && wine "$dir/qmrank-world.exe" demo game >/dev/null)
  check "qmrank.exe ranks the demo game" bash -c "cd '$unpacked/game' && wine '$dir/qmrank.exe' 2>/dev/null && test -s rankings.txt"
}

for zip in "${zips[@]}"; do
  check_zip "$zip"
done
checks_passed
