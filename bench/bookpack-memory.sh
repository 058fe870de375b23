#!/usr/bin/env bash
# Shows that bookpack's memory stays flat as books grow: builds generated books of several
# sizes (files in /tmp) with a non-sanitized bookpack onto a real launcher stub and prints the
# peak resident set size next to the book size.
#   bench/bookpack-memory.sh [--build DIR] [--launcher STUB.exe] [SIZES_MIB...]
# --build DIR holds the host/ and win64/ trees, as for bench/run.sh (default build-bench/):
#   configured when missing from the bench-host and bench-win64 presets (bookpack without
#   sanitizers, the 64-bit stub as it ships) and brought up to date with --target bookpack and
#   --target launcher. --launcher packs onto the given stub instead, and builds no win64 tree.
# Sizes default to 16 64 256 (MiB). Each book: 40 small pages plus files of up to 32 MiB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
stub=

usage() { sed -n '5,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=${2:?}; shift ;;
    --launcher) stub=$(realpath "${2:?}"); shift ;;
    -h|--help) usage ;;
    -*) echo "bookpack-memory.sh: unknown argument $1" >&2; usage ;;
    *) break ;;
  esac
  shift
done
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(16 64 256)
build=$(realpath -m "$build")

# bookpack refuses a stub that is not a Windows executable, so the books go onto a launcher.
trees=(host)
[ -n "$stub" ] || trees+=(win64)
for tree in "${trees[@]}"; do
  [ -f "$build/$tree/build.ninja" ] ||
    (cd "$root" && cmake --preset "bench-$tree" -B "$build/$tree" >/dev/null)
done
cmake --build "$build/host" --target bookpack -j 2 >/dev/null
bookpack=$build/host/tools/bookpack/bookpack
if [ -z "$stub" ]; then
  cmake --build "$build/win64" --target launcher -j 2 >/dev/null
  stub=$build/win64/launcher.exe
fi
echo "bookpack $bookpack, stub $stub ($(stat -c %s "$stub") bytes)"

work=$(mktemp -d /tmp/bookpack-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '%10s %10s %14s %10s\n' "book MiB" "files" "peak RSS KiB" "seconds"
for mib in "${sizes[@]}"; do
  book=$work/book-$mib
  mkdir -p "$book/pages" "$book/media"
  for i in $(seq 1 40); do
    printf '<meta http-equiv="X-UA-Compatible" content="IE=edge"><p>page %d</p>\n' "$i" \
      > "$book/pages/page$i.html"
  done
  cp "$book/pages/page1.html" "$book/index.html"
  left=$mib
  n=0
  while [ "$left" -gt 0 ]; do  # incompressible data, so nothing can be cheated by the page cache
    chunk=$(( left < 32 ? left : 32 ))
    head -c "$((chunk * 1024 * 1024))" /dev/urandom > "$book/media/clip$n.bin"
    left=$((left - chunk)); n=$((n + 1))
  done
  files=$(find "$book" -type f | wc -l)
  if ! /usr/bin/time -v "$bookpack" build "$book" --main index.html --launcher "$stub" \
      -o "$work/book-$mib.exe" --quiet 2> "$work/time.txt"; then
    cat "$work/time.txt" >&2  # bookpack's reason, then time's report
    exit 1
  fi
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  secs=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  printf '%10s %10s %14s %10s\n' "$mib" "$files" "$rss" "$secs"
  rm -rf "$book" "$work/book-$mib.exe"
done
