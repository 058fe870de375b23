#!/usr/bin/env bash
# Emulator for cross-compiled tests: runs a Windows program under wine64 in the test world
# that wine-env.sh made (its prefix, its display), returning the program's exit code.
#   wine-run.sh STATE_DIR PROGRAM.exe [ARGS...]
set -euo pipefail
state=$1; shift
export WINEPREFIX=$state/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ] && [ -f "$state/display" ]; then
  export DISPLAY=$(cat "$state/display")
fi
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
exec "$wine" "$@"
