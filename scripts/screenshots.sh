#!/usr/bin/env bash
# Pictures of what a reader sees, for the README: the progress dialog while a book is being
# extracted, and the launcher window showing it. The sample book is packed onto the launcher
# and run under Wine on a virtual display of its own.
#   screenshots.sh [BUILD_DIR] [OUT_DIR] [LAUNCHER]
# BUILD_DIR (default build) must hold the host bookpack; OUT_DIR defaults to docs/images.
# LAUNCHER defaults to the product's 32-bit stub when this Wine can run it, else the 64-bit one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
out=${2:-$root/docs/images}
launcher=${3:-}
bookpack=$build/host/tools/bookpack/bookpack
mkdir -p "$out"
out=$(cd "$out" && pwd)

state=$build/screenshot-wine
work=$(mktemp -d)
cleanup() {
  [ -n "${pid:-}" ] && kill -CONT "$pid" 2>/dev/null || true
  "$root/scripts/wine-env.sh" stop "$state" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display and a prefix of our own; without a window manager, as the tests have it.
(unset DISPLAY; "$root/scripts/wine-env.sh" start "$state" >/dev/null)
export DISPLAY=$(cat "$state/display")
export WINEPREFIX=$state/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

# The bare stub ends at once with 0 where it can run at all.
if [ -z "$launcher" ]; then
  if wine "$build/win32/launcher.exe" >/dev/null 2>&1; then
    launcher=$build/win32/launcher.exe wine=wine
  else
    launcher=$build/win64/launcher.exe
    echo "this Wine cannot run 32-bit programs: using the 64-bit launcher (the same source)"
  fi
fi

# The sample book, and a copy padded with small files so that the dialog stays up to be seen.
cp -r "$root/examples/sample-book" "$work/padded"
mkdir -p "$work/padded/pad"
for i in $(seq 1 3000); do printf 'page %s\n' "$i" >"$work/padded/pad/$i.txt"; done
"$bookpack" build "$root/examples/sample-book" --main index.html --launcher "$launcher" -o "$work/sample.exe" --quiet
"$bookpack" build "$work/padded" --main index.html --launcher "$launcher" -o "$work/padded.exe" --quiet

# Waits up to 60 s for a shown window with this exact title and some size (the application
# window, which only carries the taskbar button, has the launcher window's title); prints its id.
window_of() {
  for _ in $(seq 1 600); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      width=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p')
      if [ "${width:-0}" -gt 50 ]; then echo "$id"; return 0; fi
    done
    sleep 0.1
  done
  echo "no window \"$1\" appeared" >&2
  return 1
}

# The dialog: the launcher is held still while its window is taken, so the bar shows one place.
"$wine" "$work/padded.exe" &
pid=$!
dialog=$(window_of 'Extracting Files\.\.\.')
sleep 1
kill -STOP "$pid"
import -window "$dialog" "$out/progress-dialog.png"
kill -CONT "$pid"
win=$(window_of 'Pagorin Quivo')
xdotool windowfocus --sync "$win" key --clearmodifiers alt+F4 || true
wait "$pid" || true
pid=

# The launcher window with the sample book, taken once it has had time to paint.
"$wine" "$work/sample.exe" &
pid=$!
win=$(window_of 'Pagorin Quivo')
sleep 3
import -window "$win" "$out/launcher-window.png"
xdotool windowfocus --sync "$win" key --clearmodifiers alt+F4 || true
wait "$pid" || true
pid=
echo "screenshots of $(basename "$launcher"): $out/progress-dialog.png, $out/launcher-window.png"
