#!/usr/bin/env bash
# Lists the tests that CTest skipped with the reason each gave (GTEST_SKIP's
# message), which CTest's own summary leaves out.
# Usage: scripts/skipped-tests.sh [build/Testing/Temporary/LastTest.log]
set -euo pipefail
log=${1:-build/Testing/Temporary/LastTest.log}
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $3; reason = "" }
  /: Skipped$/ { if (getline line > 0 && reason == "") reason = line }
  /^Skip regular expression found in output/ {
    if (!shown++) print "Skipped tests and why:"
    print "  " name ": " (reason != "" ? reason : "(no reason given)")
  }
' "$log"
