# The one definition of the environment our programs run in under Wine. Sourced (not run) by
# every script that starts Wine: wine-env.sh, wine-run.sh, wine32-run.sh, run-sample.sh and
# bench/run.sh.
#   . scripts/wine-environment.sh
#   quivo_wine_environment STATE_DIR win64|win32
# exports, for the world that `wine-env.sh start STATE_DIR [--wine32 WORLD]` made:
#   WINEPREFIX        STATE_DIR/prefix
#   WINEARCH          win64 (the system's wine64) or win32 (the private 32-bit world)
#   WINEDEBUG         -all: no Wine diagnostics in the programs' output
#   WINEDLLOVERRIDES  mscoree,mshtml= : Wine offers to install neither Mono nor Gecko
#   WINESERVER        (win32) the system's own wine64 server, which serves 32-bit processes too
#   DISPLAY           the display recorded in STATE_DIR/display, unless DISPLAY is set already
#                     (a test may set another on purpose)
# It also sets QUIVO_WINE64 and QUIVO_WINESERVER, the system's wine64 loader and server.
QUIVO_WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
QUIVO_WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

quivo_wine_environment() {
  local state=$1 arch=$2
  export WINEPREFIX=$state/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  case $arch in
    win64) export WINEARCH=win64 ;;
    win32)
      export WINEARCH=win32
      WINESERVER=$(command -v wineserver64 || echo /usr/lib/wine/wineserver64)
      export WINESERVER
      ;;
    *) echo "quivo_wine_environment: win64 or win32, not '$arch'" >&2; return 2 ;;
  esac
  if [ -z "${DISPLAY:-}" ] && [ -f "$state/display" ]; then
    DISPLAY=$(cat "$state/display")
    export DISPLAY
  fi
}
