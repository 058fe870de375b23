#!/usr/bin/env bash
# Starts (start) or ends (stop) a Wine session for the Windows tests: a prefix inside
# the build tree, the server and, when no DISPLAY is set, an Xvfb display; the variables its
# programs run with are defined in wine-environment.sh. State lives in the folder given.
# With --wine32, the prefix is a 32-bit one in the private 32-bit world of wine32-setup.sh
# (made here if missing), and programs run there through wine32-run.sh.
#   wine-session.sh start|stop STATE_DIR [--wine32 WORLD_DIR]
set -euo pipefail
action=$1
state=$(mkdir -p "$2" && cd "$2" && pwd)
scripts=$(cd "$(dirname "$0")" && pwd)
. "$scripts/wine-environment.sh"
server=$QUIVO_WINESERVER
if [ "${3:-}" = "--wine32" ]; then
  if [ "$action" = start ]; then "$scripts/wine32-setup.sh" "$4"; fi
  (cd "$4" && pwd) >"$state/world"
  arch=win32
  wine() { "$scripts/wine32-run.sh" "$state" "$@"; }
  # Under emulation a Wine process costs seconds to start, and so do the service processes
  # that the server starts for the first program and ends after the last one. A server that
  # stays up keeps them up: later programs start in a fraction of a second.
  persistent=(-p)
else
  if [ "$action" = start ]; then rm -f "$state/world"; fi
  arch=win64
  wine() { "$QUIVO_WINE64" "$@"; }
  persistent=()
fi

case $action in
start)
  if [ -z "${DISPLAY:-}" ]; then
    if [ -f "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
      :
    else
      exec {fd}<> <(:)
      Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
      echo $! >"$state/xvfb.pid"
      read -r -t 30 -u "$fd" num || { echo "Xvfb did not start" >&2; exit 1; }
      echo ":$num" >"$state/display"
    fi
    export DISPLAY=$(cat "$state/display")
  else
    echo "$DISPLAY" >"$state/display"
  fi
  quivo_wine_environment "$state" "$arch"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init >"$state/wineboot.log" 2>&1 || true
    "$server" -w
  fi
  # Its output must not keep the pipe of whoever started this (ctest waits for it to close).
  # It refuses to start when the server of an earlier start still runs, which is as good.
  [ ${#persistent[@]} -eq 0 ] || "$server" "${persistent[@]}" </dev/null >/dev/null 2>&1 || true
  # A machine where nobody installed a debugger: Wine's unhandled-exception filter would
  # otherwise ask "Do you wish to debug it?" (Auto=0) or start winedbg. With Auto=1 and a
  # debugger that does not exist, the filter answers "execute handler" without a word.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d 'C:\windows\no-debugger-installed.exe %ld %ld' /f >/dev/null 2>&1
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1
  # No window manager runs on the test display; unmanaged windows spare Wine its wait of up
  # to two seconds for a window manager to acknowledge every window that is hidden.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  echo "wine prefix ready at $WINEPREFIX, display $(cat "$state/display")"
  ;;
stop)
  quivo_wine_environment "$state" "$arch"
  "$server" -k 2>/dev/null || true
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -f "$state/xvfb.pid" "$state/display"
  fi
  echo "wine stopped"
  ;;
*)
  echo "usage: wine-session.sh start|stop STATE_DIR [--wine32 WORLD_DIR]" >&2; exit 2 ;;
esac
