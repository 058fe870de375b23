#!/usr/bin/env bash
# Emulator for the 32-bit test tree: runs a Windows program in the 32-bit Wine world (made by
# wine32-setup.sh) with the prefix and display that `wine-env.sh start STATE_DIR --wine32 WORLD`
# made, returning the program's exit code. Every 32-bit process runs under qemu-i386.
#   wine32-run.sh STATE_DIR PROGRAM.exe [ARGS...]
set -euo pipefail
state=$(cd "$1" && pwd); shift
world=$(cat "$state/world")
export WINEPREFIX=$state/prefix WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
# The system's own wineserver (wine64 of the same version) serves the 32-bit processes.
export WINESERVER=$(command -v wineserver64 || echo /usr/lib/wine/wineserver64)
if [ -z "${DISPLAY:-}" ] && [ -f "$state/display" ]; then
  export DISPLAY=$(cat "$state/display")
fi
exec "$world/root/usr/bin/qemu-i386" -L "$world/root" "$world/root/usr/lib/wine/wine" "$@"
