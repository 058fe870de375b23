#!/usr/bin/env bash
# Measures how fast the launcher extracts and removes a book, how fast bookpack packs one, how
# much memory the launcher takes and how big its builds are, each beside a peer on the same
# layer: Wine's xcopy and 7-Zip's store-mode extraction under the same wine64, cp and tar on
# this machine. Prints one table; see bench/README.md.
#   bench/run.sh [--quick] [--runs N] [--work DIR] [--build DIR]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quick=0
runs=
work=/tmp/quivo-bench
build=$repo/build-bench

usage() { sed -n '2,6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --runs) runs=${2:?}; shift ;;
    --work) work=${2:?}; shift ;;
    --build) build=${2:?}; shift ;;
    -h|--help) usage ;;
    *) echo "run.sh: unknown argument $1" >&2; usage ;;
  esac
  shift
done
if [ -z "$runs" ]; then
  if [ $quick = 1 ]; then runs=2; else runs=5; fi
fi
mkdir -p "$work" "$build"
work=$(cd "$work" && pwd)
build=$(cd "$build" && pwd)

log() { printf '== %s\n' "$*" >&2; }

# ---------------------------------------------------------------------------------------------
# Tools. The project's own setup brings the compilers, Wine, Xvfb, hyperfine and time; the
# benchmark adds node's package manager for 7-Zip's Windows binaries.
"$repo/scripts/setup.sh"
# A node install from elsewhere may carry npm without Debian's package, so look for the command.
if ! command -v npm >/dev/null; then
  log "installing npm"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq npm >/dev/null
fi
sevenzip_version=5.2.0
sevenzip=$work/tools/node_modules/7zip-bin
if [ ! -f "$sevenzip/win/x64/7za.exe" ]; then
  log "fetching 7zip-bin@$sevenzip_version from the npm registry"
  mkdir -p "$work/tools"
  npm install --prefix "$work/tools" --no-save --no-audit --no-fund --silent \
    "7zip-bin@$sevenzip_version" >/dev/null
fi
sevenzip_win=$sevenzip/win/x64/7za.exe
sevenzip_linux=$sevenzip/linux/x64/7za
chmod +x "$sevenzip_linux"

# ---------------------------------------------------------------------------------------------
# Builds: both launchers and a host bookpack without sanitizers, so that packing is timed as
# publishers run it: the bench-* presets of CMakePresets.json, each in BUILD/TREE.
configure() {  # tree
  [ -f "$build/$1/build.ninja" ] || (cd "$repo" && cmake --preset "bench-$1" -B "$build/$1" >/dev/null)
}
# The stubs are measured as they ship: a tree left from before with the posix-thread compiler
# variant is made again.
for tree in win64 win32; do
  if grep -qs '^QUIVO_MINGW_THREADS:STRING=posix' "$build/$tree/CMakeCache.txt"; then
    log "$build/$tree uses the posix-thread variant; configuring it again as shipped"
    rm -rf "${build:?}/$tree"
  fi
done
configure win64
configure win32
configure host
if grep -q '^QUIVO_SANITIZE:BOOL=ON' "$build/host/CMakeCache.txt"; then
  log "warning: $build/host has sanitizers on; packing figures will be slow"
fi
log "building launchers and bookpack in $build"
cmake --build "$build/win64" --target launcher -j 2 >/dev/null
cmake --build "$build/win32" --target launcher -j 2 >/dev/null
cmake --build "$build/host" --target bookpack -j 2 >/dev/null
stub64=$build/win64/launcher.exe
stub32=$build/win32/launcher.exe
bookpack=$build/host/tools/bookpack/bookpack

# ---------------------------------------------------------------------------------------------
# Books, packages and archives. Books are reused while their shape is unchanged.
suffix=$([ $quick = 1 ] && echo -quick || true)
books=$work/books$suffix
log "writing books under $books"
python3 "$repo/bench/genbooks.py" "$books" $([ $quick = 1 ] && echo --quick)
book_names=(huge-file small-files page-book)
declare -A opf_main=([huge-file]=book.opf [small-files]=d000/book.opf [page-book]=book.opf)

packages=$work/packages$suffix
results=$work/results
native=$work/native
rm -rf "$results" "$native"
mkdir -p "$packages" "$results" "$native"

# The launcher ends right after extraction when the header's main file is not on disk. bookpack
# refuses such a header, so the extraction-only package is the .opf package with the header's
# MainFileName overwritten: the 1024-byte header ends 28 bytes before the end of the file (the
# HeaderSize word and the trailer follow it), and the name sits at offset 49, 256 bytes.
set_main_file_name() {  # package, name
  local size offset
  size=$(stat -c %s "$1")
  offset=$((size - 28 - 1024 + 49))
  { printf '%s' "$2"; head -c $((256 - ${#2})) /dev/zero; } |
    dd of="$1" bs=256 count=1 iflag=fullblock seek=$offset oflag=seek_bytes conv=notrunc status=none
  [ "$(dd if="$1" bs=256 count=1 skip=$offset iflag=skip_bytes status=none | tr -d '\0')" = "$2" ]
}

# ---------------------------------------------------------------------------------------------
# Wine: a prefix of our own, kept running (a persistent server) so that every timed run finds
# the same warm Wine. The Xvfb display that wine-session.sh starts has no window manager; Wine then
# waits two seconds for each managed window that is hidden to be withdrawn by a manager that
# never answers. A Windows desktop has no such wait, so the launcher's windows are made
# unmanaged here, which skips it.
wine_state=$work/wine
"$repo/scripts/wine-session.sh" start "$wine_state" >/dev/null
cleanup() { "$repo/scripts/wine-session.sh" stop "$wine_state" >/dev/null 2>&1 || true; }
trap cleanup EXIT
. "$repo/scripts/wine-environment.sh"
quivo_wine_environment "$wine_state" win64
wine=$QUIVO_WINE64
wineserver=$QUIVO_WINESERVER
# The server that the start-up left behind would quit a few seconds after its last client,
# and a run would then pay for a new one; replace it by one that stays.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wineserver" -p
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
# A Windows session always has its desktop. Wine starts a desktop process with the first window
# of a session and ends it a second after the last window closes, so each launcher run would
# pay that start (50 to 80 ms here) while the console peers never do; one idle program holds
# the desktop for the whole benchmark instead. The server's end at the exit trap ends it too.
"$wine" notepad >/dev/null 2>&1 &
for _ in $(seq 100); do
  xdotool search --name Notepad >/dev/null 2>&1 && break  # on this benchmark's display only
  sleep 0.1
done
# The .opf run must find no desktop viewer, so that it removes the book right after extracting.
# Every launcher build looks in the 32-bit view of the registry.
"$wine" reg delete 'HKLM\Software\Lumbrix\Pagorin' /v AppPath /f /reg:32 >/dev/null 2>&1 || true
drive_c=$WINEPREFIX/drive_c
book_root=$drive_c/ProgramData/Lumbrix/SE
bench_root=$drive_c/ProgramData/QuivoBench
mkdir -p "$bench_root"
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

cp "$stub64" "$packages/stub64.exe"
# hyperfine runs each command through sh; `sync` in the preparation starts every run with no
# dirty pages left over from the one before, outside the timing. One untimed run first takes
# the costs that only a first start pays (a package just written, a program not yet mapped).
bench() {  # result name, preparation, command
  # Its warnings about outliers go to a log: the table shows each row's spread anyway.
  if ! hyperfine --warmup 1 --runs "$runs" --style none --export-json "$results/$1.json" \
    --prepare "$2; sync" "$3" >/dev/null 2>"$results/$1.log"; then
    cat "$results/$1.log" >&2
    exit 1
  fi
}

# A stub with nothing appended tells the reader the book is damaged and waits for the box to be
# closed: the start-up row runs the stub with an empty book instead (no entries, a main file that
# is not there), which ends by itself with 0 after the header, the book folder's checks and a
# glimpse of the dialog.
python3 - "$packages/stub64.exe" "$packages/start64.exe" <<'PY'
import struct, sys
stub = open(sys.argv[1], "rb").read()
table = len(stub)
header = struct.pack("<i32siiiB256s719x", 1000, b"quivo-bench-start", 0, table, table + 4, 0,
                     b"absent.opf")
package = struct.pack("<i", 0) + header + struct.pack("<i", 1024) + struct.pack("<i", 0x022AE5E5) * 6
open(sys.argv[2], "wb").write(stub + package)
PY
log "wine start: the stub with an empty book"
bench wine-start ':' "$wine '$packages/start64.exe'"

{
  echo "runs	$runs"
  echo "quick	$quick"
} >"$results/context.tsv"

for book in "${book_names[@]}"; do
  src=$books/$book
  files=$(find "$src" -type f | wc -l)
  bytes=$(find "$src" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
  echo "book	$book	$files	$bytes" >>"$results/context.tsv"
  opf=$packages/$book-opf.exe
  extract=$packages/$book-extract.exe
  tarfile=$packages/$book.tar
  sevenz=$packages/$book.7z

  log "$book: packing (bookpack build, tar -c)"
  bench "$book.bookpack" "rm -f '$opf'" \
    "'$bookpack' build '$src' --main '${opf_main[$book]}' --launcher '$stub64' -o '$opf' --quiet"
  bench "$book.tarc" "rm -f '$tarfile'" "tar -cf '$tarfile' -C '$src' ."
  cp "$opf" "$extract"
  set_main_file_name "$extract" not-in-book.html
  book_id=$("$bookpack" list "$opf" --json |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["header"]["bookId"])')
  if [ ! -f "$sevenz" ] || [ "$sevenz" -ot "$books/$book.done" ]; then
    rm -f "$sevenz"
    (cd "$src" && "$sevenzip_linux" a -t7z -mx0 -bd -bso0 "$sevenz" . >/dev/null)
  fi

  target=$book_root/$book_id
  log "$book: launcher extraction, and extraction with removal"
  bench "$book.launcher" "rm -rf '$target'" "$wine '$extract'"
  [ "$(find "$target" -type f | wc -l)" = "$files" ] || { log "launcher left no full book"; exit 1; }
  bench "$book.launcher-opf" "rm -rf '$target'" "$wine '$opf'"
  [ ! -e "$target" ] || { log "the .opf run left $target behind"; exit 1; }

  log "$book: xcopy and 7-Zip under wine64"
  bench "$book.xcopy" "rm -rf '$bench_root/xcopy'" \
    "$wine xcopy /E /I /Q /Y '$(winpath "$src")' 'C:\\ProgramData\\QuivoBench\\xcopy' >/dev/null"
  [ "$(find "$bench_root/xcopy" -type f | wc -l)" = "$files" ]
  bench "$book.7zip" "rm -rf '$bench_root/7zip'" \
    "$wine '$sevenzip_win' x -y -bd -bso0 -o'C:\\ProgramData\\QuivoBench\\7zip' '$(winpath "$sevenz")'"
  [ "$(find "$bench_root/7zip" -type f | wc -l)" = "$files" ]
  rm -rf "$bench_root/xcopy" "$bench_root/7zip"

  log "$book: cp -r and tar -x on this machine"
  bench "$book.cp" "rm -rf '$native/cp'" "cp -r '$src' '$native/cp'"
  bench "$book.tarx" "rm -rf '$native/tar' && mkdir '$native/tar'" "tar -xf '$tarfile' -C '$native/tar'"
  rm -rf "$native/cp" "$native/tar"

  log "$book: removal by Wine's rmdir and by rm -rf on this machine"
  bench "$book.rmdir" "rm -rf '$bench_root/rmdir' && cp -r '$src' '$bench_root/rmdir'" \
    "$wine cmd /c rmdir /s /q 'C:\\ProgramData\\QuivoBench\\rmdir'"
  [ ! -e "$bench_root/rmdir" ] || { log "rmdir left $bench_root/rmdir behind"; exit 1; }
  bench "$book.rm" "rm -rf '$native/rm' && cp -r '$src' '$native/rm'" "rm -rf '$native/rm'"

  log "$book: launcher peak memory"
  rm -rf "$target"
  read -r kib _ < <(python3 "$repo/bench/peakrss.py" "$(basename "$opf")" -- "$wine" "$opf")
  echo "memory	$book	$kib" >>"$results/context.tsv"
  rm -rf "$target"
  rm -f "$tarfile"
done
read -r kib _ < <(python3 "$repo/bench/peakrss.py" start64.exe -- "$wine" "$packages/start64.exe")
echo "memory	(no book)	$kib" >>"$results/context.tsv"

for bits in 32 64; do
  stub=$build/win$bits/launcher.exe
  if [ $bits = 32 ]; then objdump=i686-w64-mingw32-objdump; else objdump=x86_64-w64-mingw32-objdump; fi
  dlls=$("$objdump" -p "$stub" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f | paste -sd ' ')
  echo "stub	$bits	$(stat -c %s "$stub")	$dlls" >>"$results/context.tsv"
done
{
  echo "machine	$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo), load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "wine	$("$wine" --version)"
  echo "commit	$(git -C "$repo" rev-parse --short HEAD)$(git -C "$repo" diff --quiet HEAD -- src || echo '+local changes')"
} >>"$results/context.tsv"

python3 "$repo/bench/report.py" "$results"
