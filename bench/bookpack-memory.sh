#!/usr/bin/env bash
# Shows that bookpack's memory stays flat as books grow: builds generated books of several
# sizes (files in /tmp) with a non-sanitized bookpack and prints the peak resident set size
# next to the book size. Usage: bench/bookpack-memory.sh [BUILD_DIR] [SIZES_MIB...]
#   BUILD_DIR defaults to build-bench/host (the bench-host preset: without sanitizers);
#   sizes default to 16 64 256 (MiB). Each book: 40 small pages plus files of up to 32 MiB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench/host}")
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(16 64 256)

(cd "$root" && cmake --preset bench-host -B "$build" >/dev/null)
cmake --build "$build" --target bookpack -j 2 >/dev/null
bookpack=$build/tools/bookpack/bookpack

work=$(mktemp -d /tmp/bookpack-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
printf 'MZ benchmark stub' > "$work/stub.exe"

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
  /usr/bin/time -v "$bookpack" build "$book" --main index.html --launcher "$work/stub.exe" \
    -o "$work/book-$mib.exe" --quiet 2> "$work/time.txt"
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  secs=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  printf '%10s %10s %14s %10s\n' "$mib" "$files" "$rss" "$secs"
  rm -rf "$book" "$work/book-$mib.exe"
done
