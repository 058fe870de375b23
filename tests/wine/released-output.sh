#!/usr/bin/env bash
# A program's output reaches its reader when the program ends, even when the program was the
# first of a Wine session and the session stays up: the session's own processes, which that
# program starts and which outlive it, must not hold the reader's pipe (ctest would wait for
# them until the test's time-out).
#   released-output.sh WINE_RUN STATE_DIR
set -euo pipefail
run=$1 state=$(cd "$2" && pwd)
. "$(dirname "$0")/../../scripts/wine-environment.sh"
quivo_wine_environment "$state" win64

# A session of our own that stays up until this script ends it; the program below is its
# first, so it starts the session's processes.
"$QUIVO_WINESERVER" -k 2>/dev/null || true
"$QUIVO_WINESERVER" -w
"$QUIVO_WINESERVER" -p </dev/null >/dev/null 2>&1

out=$(mktemp)
trap 'rm -f "$out"; "$QUIVO_WINESERVER" -k 2>/dev/null || true' EXIT
# The reader gives up after a minute; a held pipe would keep it until then.
status=0
"$run" "$state" cmd /c echo released-output 2>&1 | timeout 60 cat >"$out" || status=$?
cat "$out"
if [ "$status" -ne 0 ]; then
  echo "the reader did not see the end of the output (status $status): a process of the session holds it" >&2
  exit 1
fi
grep -q '^released-output' "$out" || { echo "the program's output did not arrive" >&2; exit 1; }
