#!/usr/bin/env bash
# A source install (this build, installed into a scratch root as its prefix
# says): the licence file that qmrank --version and qmrank-world --version
# name is there, and it is the copyright file that holds the licence. Needs
# QMRANK_BUILD (the build directory).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
source "$(dirname "$0")/check.sh"

DESTDIR="$root" cmake --install "$QMRANK_BUILD" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$QMRANK_BUILD/CMakeCache.txt")
for program in qmrank qmrank-world; do
  named=$("$root$prefix/bin/$program" --version | sed -n 's/^The licence is in \(.*\)\.$/\1/p')
  check "$program --version names the licence file under the install prefix $prefix" \
    test "${named#"$prefix"/}" != "$named"
  check "the install put $named there" test -f "$root$named"
  check "... and it holds the licence" grep -q 'Permission is hereby granted' "$root$named"
done

checks_passed
