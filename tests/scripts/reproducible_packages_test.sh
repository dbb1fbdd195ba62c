#!/usr/bin/env bash
# Packages built twice from one commit are the same bytes: a second build
# is held against build/packages/SHA256SUMS (made by scripts/packages). To
# stay cheap it compiles one package with each kind of compiler from nothing,
# the amd64 package (GCC) and the win32 zip (MinGW-w64), in a copy of the
# sources at another path, with other file times and a later clock; the
# other packages and the win64 zip it packs again from their builds.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
first="$top/build/packages"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/check.sh"
[ -f "$first/SHA256SUMS" ] || { echo "FAILED: no $first/SHA256SUMS; run scripts/packages first" >&2; exit 1; }

# The first build took its time from the commit; so does the second, which
# has no git history of its own.
SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# The copy: the work tree's files that git does not ignore, as they are,
# each with the time of its copying.
mkdir "$work/sources"
(cd "$top" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 cp --parents -t "$work/sources")
# The MinGW libsodium that the Windows builds link is built into the build
# tree, not packaged by Debian: the copy takes the first build's, as it takes
# the machine's libraries, so that its win32 zip has the league too.
if [ -d "$top/build/mingw-sodium" ]; then
  mkdir -p "$work/sources/build"
  ln -s "$top/build/mingw-sodium" "$work/sources/build/mingw-sodium"
fi
"$work/sources/scripts/packages" --out "$work/rebuilt" debian win32 >/dev/null

# The others packed again from their builds, into the scratch directory.
"$top/scripts/packages" --out "$work/repacked" debian-arm64 debian-armhf debian-i386 windows >/dev/null

second=$(cat "$work/rebuilt/SHA256SUMS" "$work/repacked/SHA256SUMS" | sort -k 2)
check "the second build gives every package and zip of the first" \
  test "$(awk '{print $2}' <<<"$second")" = "$(awk '{print $2}' "$first/SHA256SUMS" | sort)"
while read -r sum name; do
  check "$name is the same bytes when built again" \
    test "$sum" = "$(awk -v name="$name" '$2 == name {print $1}' "$first/SHA256SUMS")"
done <<<"$second"
checks_passed
