#!/usr/bin/env bash
# Emulator for the 32-bit test tree: runs a Windows program in the 32-bit Wine world (made by
# wine32-setup.sh) with the prefix and display that `wine-session.sh start STATE_DIR --wine32 WORLD`
# made, returning the program's exit code. Every 32-bit process runs under qemu-i386.
#   wine32-run.sh STATE_DIR PROGRAM.exe [ARGS...]
set -euo pipefail
state=$(cd "$1" && pwd); shift
world=$(cat "$state/world")
. "$(dirname "$0")/wine-environment.sh"
quivo_wine_environment "$state" win32
quivo_wine_run "$world/root/usr/bin/qemu-i386" -L "$world/root" "$world/root/usr/lib/wine/wine" "$@"
