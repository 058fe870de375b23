#!/usr/bin/env bash
# Emulator for cross-compiled tests: runs a Windows program under wine64 in the test world
# that wine-session.sh made (its prefix, its display), returning the program's exit code.
#   wine-run.sh STATE_DIR PROGRAM.exe [ARGS...]
set -euo pipefail
state=$1; shift
. "$(dirname "$0")/wine-environment.sh"
quivo_wine_environment "$state" win64
quivo_wine_run "$QUIVO_WINE64" "$@"
