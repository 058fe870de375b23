#!/usr/bin/env bash
# The main job, end to end: pack examples/sample-book onto the product stub and run it (the
# 32-bit build/sample-book.exe, in the private 32-bit Wine world of wine32-setup.sh) on a
# virtual display as a reader would, take screenshots of the progress dialog and of the launcher
# window into BUILD_DIR, close the window like a reader (Alt+F4), and say what happened.
# SAMPLE_ARCH=64 packs and runs the 64-bit book (build/sample-book-x64.exe) under the system's
# wine64 instead.
#   run-sample.sh [BUILD_DIR [WINE32_WORLD]]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
world=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/pagorin-quivo/wine32}
scripts=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$scripts/.." && pwd)
bookpack=$build/host/tools/bookpack/bookpack
book=$root/examples/sample-book

# The build tree's tool finds the product stub beside it, as a publisher's installed one does.
case ${SAMPLE_ARCH:-32} in
32) stub=() exe=$build/sample-book.exe ;;
64) stub=(--launcher "$build/win64/launcher.exe") exe=$build/sample-book-x64.exe ;;
*) echo "SAMPLE_ARCH is 32 or 64" >&2; exit 2 ;;
esac
"$bookpack" build "$book" --main index.html "${stub[@]}" -o "$exe" --quiet
id=$("$bookpack" list "$exe" --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["header"]["bookId"])')
echo "packed: $exe ($(stat -c %s "$exe") bytes); book id $id"

case ${SAMPLE_ARCH:-32} in
32)
  state=$build/sample-wine32 shots=$build/sample-book arch=win32
  "$scripts/wine-session.sh" start "$state" --wine32 "$world"
  run() { "$scripts/wine32-run.sh" "$state" "$@"; }
  echo "running the 32-bit product $exe (every 32-bit process under qemu-i386: seconds, not instants)"
  ;;
64)
  state=$build/sample-wine shots=$build/sample-book-x64 arch=win64
  "$scripts/wine-session.sh" start "$state"
  run() { "$scripts/wine-run.sh" "$state" "$@"; }
  echo "running the 64-bit book $exe"
  ;;
esac
trap '"$scripts/wine-session.sh" stop "$state" >/dev/null' EXIT
# The screenshots and the key press go to the display the programs run on.
. "$scripts/wine-environment.sh"
quivo_wine_environment "$state" "$arch"
folder=$state/prefix/drive_c/ProgramData/Lumbrix/SE/$id
rm -f "$shots-dialog.png" "$shots.png"

shot() { xwd -silent -root | /usr/bin/convert xwd:- "$1"; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }

# The dialog is up only while the book is extracted, a fraction of a second on a warm prefix,
# too short to be found by looking now and then. Wine shows each of its windows as a child of
# the display's root window (no window manager runs here), so a watcher of the root's map
# events meets the dialog the moment it is shown, and takes pictures of it alone while it is
# there. It keeps the last painted one: a frame taken before the first paint is one colour.
watch_dialog() {
  local line window taken n spread
  while read -r line; do
    case $line in
    *MapNotify*)
      read -r line || return 0
      [[ $line =~ window\ (0x[0-9a-f]+) ]] || continue
      window=${BASH_REMATCH[1]}
      [[ $(xprop -id "$window" WM_NAME 2>/dev/null) == *'"Extracting Files..."' ]] || continue
      echo $((SECONDS - started)) >"$frames_dir/seen"
      taken=0
      for n in $(seq 1 300); do
        xwd -silent -id "$window" >"$frames_dir/$n.xwd" 2>/dev/null || { rm -f "$frames_dir/$n.xwd"; break; }
        taken=$n
      done
      for ((n = taken; n > 0; n--)); do
        spread=$(/usr/bin/convert "xwd:$frames_dir/$n.xwd" -format '%[fx:standard_deviation]' info: 2>/dev/null) || continue
        if [ "$spread" != 0 ]; then
          /usr/bin/convert "xwd:$frames_dir/$n.xwd" "$shots-dialog.png"
          break
        fi
      done
      return 0
      ;;
    esac
  done
}
frames_dir=$(mktemp -d)
started=$SECONDS
exec {events}< <(exec stdbuf -oL xev -root -event substructure)
xev=$!
watch_dialog <&"$events" &
watcher=$!
exec {events}<&-

run "$exe" &
pid=$!
route="none"
for _ in $(seq 1 2400); do
  if [ -n "$(visible '^Pagorin Quivo$')" ]; then route="launcher window"; break; fi
  kill -0 $pid 2>/dev/null || break
  sleep 0.05
done
# The watcher ends after its look at the dialog, or here when the dialog never came.
kill "$xev" 2>/dev/null || true
wait "$watcher" 2>/dev/null || true
if [ -f "$shots-dialog.png" ]; then
  echo "progress dialog shown after $(cat "$frames_dir/seen") s; screenshot: $shots-dialog.png"
elif [ -f "$frames_dir/seen" ]; then
  echo "progress dialog shown, but gone before it was painted (the book was extracted at once)"
else
  echo "progress dialog never reached the screen (the book was extracted before it was drawn)"
fi
rm -rf "$frames_dir"
if [ "$route" = "launcher window" ]; then
  echo "launcher window shown after $((SECONDS - started)) s"
  sleep 5  # its page is laid out after the window appears
  echo "extracted to C:\\ProgramData\\Lumbrix\\SE\\$id:"
  (cd "$folder" && find . -type f | sort | sed 's/^/  /')
  shot "$shots.png"
  echo "screenshot of the launcher window as the reader sees it: $shots.png"
  win=$(visible '^Pagorin Quivo$')
  xdotool windowfocus --sync "$win" key --clearmodifiers alt+F4 || true
fi
set +e
wait $pid
code=$?
set -e
echo "route taken: $route"
echo "exit code: $code"
if [ -d "$folder" ]; then echo "book folder still present: $folder"; else echo "book folder removed after the reader closed the window"; fi
