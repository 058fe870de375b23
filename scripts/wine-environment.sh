# The one definition of the environment our programs run in under Wine. Sourced (not run) by
# every script that starts Wine: wine-session.sh, wine-run.sh, wine32-run.sh, run-sample.sh,
# bench/run.sh and tests/wine/released-output.sh.
#   . scripts/wine-environment.sh
#   quivo_wine_environment STATE_DIR win64|win32
# exports, for the world that `wine-session.sh start STATE_DIR [--wine32 WORLD]` made:
#   WINEPREFIX        STATE_DIR/prefix
#   WINEARCH          win64 (the system's wine64) or win32 (the private 32-bit world)
#   WINEDEBUG         -all: no Wine diagnostics in the programs' output
#   WINEDLLOVERRIDES  mscoree,mshtml= : Wine offers to install neither Mono nor Gecko
#   WINESERVER        (win32) the system's own wine64 server, which serves 32-bit processes too
#   DISPLAY           the display recorded in STATE_DIR/display, unless DISPLAY is set already
#                     (a test may set another on purpose)
# It also sets QUIVO_WINE64 and QUIVO_WINESERVER, the system's wine64 loader and server.
#   quivo_wine_run COMMAND [ARGS...]
# runs a Windows program in that environment (see below for why not simply exec).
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

# Runs a Windows program to its end, passing on its output as it comes and returning its exit
# code. The first program of a Wine session starts the session's own processes (the services,
# the desktop process), and they inherit its output: they live as long as the session, or as
# long as any program has the desktop, so a reader of a pipe handed to Wine directly (ctest, a
# command substitution) would wait for them too, long after the program ended. Unless the
# output is a terminal, the program writes into files that are shown from here instead.
#   quivo_wine_run COMMAND [ARGS...]
quivo_wine_run() {
  if [ -t 1 ] && [ -t 2 ]; then "$@"; return; fi
  local out err program code=0
  out=$(mktemp "${TMPDIR:-/tmp}/quivo-wine-out.XXXXXX")
  err=$(mktemp "${TMPDIR:-/tmp}/quivo-wine-err.XXXXXX")
  # One file when both go to the same place, so that their order is kept.
  if [ /proc/self/fd/1 -ef /proc/self/fd/2 ]; then
    "$@" <&0 >"$out" 2>&1 &
  else
    "$@" <&0 >"$out" 2>"$err" &
  fi
  program=$!
  # A killed runner (a test's time-out) takes the program with it, as exec would.
  trap 'kill "$program" 2>/dev/null' TERM INT HUP
  tail -s 0.1 --pid="$program" -f -n +1 "$out" &
  local shown_out=$!
  tail -s 0.1 --pid="$program" -f -n +1 "$err" >&2 &
  local shown_err=$!
  wait "$program" || code=$?
  wait "$shown_out" "$shown_err" || true
  rm -f "$out" "$err"
  return "$code"
}
