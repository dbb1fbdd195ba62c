#!/usr/bin/env bash
# Runs scripts/package-check over the packages scripts/packages made, with
# dpkg, apt-get, apt and sudo replaced by stand-ins that refuse any change
# to the machine's packages: the check must pass without one, and the
# machine's own qmrank (installed or not) stays as it was.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
shims=$(mktemp -d)
trap 'rm -rf "$shims"' EXIT
log="$shims/calls"
: >"$log"
real_dpkg=$(command -v dpkg)
cat >"$shims/dpkg" <<SH
#!/bin/sh
case "\$*" in
  --print-architecture) exec "$real_dpkg" "\$@" ;; # the check asks it, harmlessly
esac
echo "dpkg \$*" >>"$log"
exit 1
SH
for tool in apt-get apt sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$log" >"$shims/$tool"
done
chmod +x "$shims"/*

before=$(dpkg-query -W -f='${Status} ${Version}' qmrank 2>/dev/null || true)
status=0
PATH="$shims:$PATH" "$top/scripts/package-check" || status=$?
after=$(dpkg-query -W -f='${Status} ${Version}' qmrank 2>/dev/null || true)
if [ -s "$log" ]; then
  echo "FAILED: the package check tried to change the machine:" >&2
  cat "$log" >&2
  exit 1
fi
[ "$status" -eq 0 ] || { echo "FAILED: the package check failed with status $status" >&2; exit 1; }
[ "$before" = "$after" ] || { echo "FAILED: the machine's qmrank changed: '$before' -> '$after'" >&2; exit 1; }
echo "ok: the package check changed no package of this machine"
