# Sourced by the script tests: check WHAT COMMAND... runs the command and
# prints "ok: WHAT" or "FAILED: WHAT"; checks_passed, last, is the status.
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
checks_passed() { [ "$failures" -eq 0 ]; }
