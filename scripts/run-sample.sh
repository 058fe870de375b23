#!/usr/bin/env bash
# The main job, end to end: pack examples/sample-book onto both launchers, run the 64-bit one
# under Wine on a virtual display as a reader would, take a screenshot of what the reader sees,
# close the window like a reader (Alt+F4), and say what happened.
#   run-sample.sh [BUILD_DIR]
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
bookpack=$build/host/tools/bookpack/bookpack
book=$root/examples/sample-book

"$bookpack" build "$book" --main index.html --launcher "$build/win32/launcher.exe" -o "$build/sample-book.exe" --quiet
"$bookpack" build "$book" --main index.html --launcher "$build/win64/launcher.exe" -o "$build/sample-book-x64.exe" --quiet
id=$("$bookpack" list "$build/sample-book.exe" --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["header"]["bookId"])')
echo "packed: $build/sample-book.exe ($(stat -c %s "$build/sample-book.exe") bytes), $build/sample-book-x64.exe; book id $id"

state=$build/sample-wine
mkdir -p "$state"
export WINEPREFIX=$state/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

run() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making a Wine prefix in $WINEPREFIX (once)..."
    "$wine" wineboot --init >/dev/null 2>&1 || true
    "$server" -w
  fi
  folder=$WINEPREFIX/drive_c/ProgramData/Lumbrix/SE/$id
  "$wine" "$build/sample-book-x64.exe" &
  pid=$!
  route="none"
  for _ in $(seq 1 120); do
    if xdotool search --name '^Pagorin Quivo$' >/dev/null 2>&1; then route="launcher window"; break; fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.5
  done
  if [ "$route" = "launcher window" ]; then
    sleep 5
    echo "extracted to C:\\ProgramData\\Lumbrix\\SE\\$id:"
    (cd "$folder" && find . -type f | sort | sed 's/^/  /')
    xwd -root -silent | /usr/bin/convert xwd:- "$build/sample-book.png"
    echo "screenshot of what the reader sees: $build/sample-book.png"
    win=$(xdotool search --name '^Pagorin Quivo$' | head -n 1)
    xdotool windowfocus --sync "$win" key --clearmodifiers alt+F4 || true
  fi
  set +e
  wait $pid
  code=$?
  set -e
  echo "route taken: $route"
  echo "exit code: $code"
  if [ -d "$folder" ]; then echo "book folder still present: $folder"; else echo "book folder removed after the reader closed the window"; fi
  "$server" -k 2>/dev/null || true
}

run
