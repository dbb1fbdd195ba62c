#!/usr/bin/env bash
# The Windows zip holds exactly the two stripped programs, README.txt and
# LICENSE.txt as CR LF text; each program carries its version resource and
# its manifest (long paths, supported Windows versions), and under Wine
# qmrank.exe answers /? as --help, names its platform and licence, and runs
# over the demo game that qmrank-world.exe writes. Needs the windows build
# (build/windows, or QMRANK_WINDOWS_BUILD), Wine and wrestool (icoutils).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${QMRANK_WINDOWS_BUILD:-$top/build/windows}"
version=$(sed -n 's/^project(qmrank VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/check.sh"

rm -f "$build"/qmrank-*-win64.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip="$build/qmrank-$version-win64.zip"
check "cpack made $(basename "$zip")" test -f "$zip"
unzip -q "$zip" -d "$work"
dir="$work/qmrank-$version-win64"
check "the zip holds the two programs, README.txt and LICENSE.txt, nothing else" \
  test "$(cd "$work" && find . -type f | sort | tr '\n' ' ')" = \
  "./qmrank-$version-win64/LICENSE.txt ./qmrank-$version-win64/README.txt ./qmrank-$version-win64/qmrank-world.exe ./qmrank-$version-win64/qmrank.exe "

crlf() { [ -s "$1" ] && ! grep -q $'[^\r]$\|^$' "$1"; } # every line ends in CR LF
check "README.txt is CR LF text" crlf "$dir/README.txt"
check "README.txt tells how to run qmrank on Windows" grep -q '^## Windows'$'\r' "$dir/README.txt"
check "README.txt has the failure locations" grep -q '^| 0005:0009 |' "$dir/README.txt"
check "README.txt leaves out building and testing" bash -c "! grep -q '^## \(Fuzzing\|Benchmark\|For developers\|Building\)' '$dir/README.txt'"
check "LICENSE.txt is CR LF text" crlf "$dir/LICENSE.txt"
check "LICENSE.txt is the licence" bash -c "tr -d '\r' < '$dir/LICENSE.txt' | cmp -s - '$top/LICENSE'"

# The UTF-16 strings of a resource, one a line: each key of the version
# resource is followed by its value.
strings16() {
  wrestool -x --raw --type="$2" "$1" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' |
    grep -v '^$'
}
for exe in qmrank qmrank-world; do
  check "$exe.exe is stripped" bash -c "x86_64-w64-mingw32-nm '$dir/$exe.exe' 2>&1 | grep -q 'no symbols'"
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
version_text=$(cd "$work" && wine "$dir/qmrank.exe" --version | tr -d '\r')
check "--version names the platform" grep -qx 'Built for Windows x86_64.' <<<"$version_text"
check "--version names the licence" grep -q 'MIT licence' <<<"$version_text"
check "--version points to the zip's LICENSE.txt" grep -qx 'The licence is in LICENSE.txt beside qmrank.exe.' <<<"$version_text"
(cd "$work" && wine "$dir/qmrank-world.exe" demo game >/dev/null)
check "qmrank.exe ranks the demo game" bash -c "cd '$work/game' && wine '$dir/qmrank.exe' 2>/dev/null && test -s rankings.txt"

checks_passed
