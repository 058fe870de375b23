#!/usr/bin/env bash
# Two packings of the same staged files must give the same archives, however the files'
# dates, modes and creation order differ between the two builds.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1700000000

stage() {  # folder, then the order of creation
  local s=$1; shift
  mkdir -p "$s/pq-1.0/bin" "$s/pq-1.0/share/pagorin-quivo" "$s/pq-1.0-windows"
  for f in "$@"; do
    case $f in
      tool) printf 'ELF tool' > "$s/pq-1.0/bin/bookpack"; chmod 0755 "$s/pq-1.0/bin/bookpack" ;;
      stub) printf 'MZ stub' > "$s/pq-1.0/share/pagorin-quivo/launcher.exe"
            printf 'MZ stub' > "$s/pq-1.0-windows/launcher.exe" ;;
      readme) printf 'read me' > "$s/pq-1.0/share/pagorin-quivo/README.md"
              printf 'read me' > "$s/pq-1.0-windows/README.md" ;;
    esac
  done
}

(umask 022; stage "$work/a" tool stub readme)
"$root/scripts/release-archives.sh" "$work/a" pq-1.0 "$work/dist-a"
sleep 1
(umask 002; stage "$work/b" readme stub tool)
touch -d '2001-02-03 04:05:06' "$work/b/pq-1.0/bin/bookpack"
"$root/scripts/release-archives.sh" "$work/b" pq-1.0 "$work/dist-b"

status=0
for f in pq-1.0-linux-x86_64.tar.gz pq-1.0-windows.zip SHA256SUMS; do
  if ! cmp -s "$work/dist-a/$f" "$work/dist-b/$f"; then
    echo "differs between two packings: $f" >&2
    status=1
  fi
done
# The dates inside are the fixed ones, not the day of packing. The listing is taken whole
# first: grep -q stops reading at its match, and tar's broken pipe would fail the pipeline.
listing=$(TZ=UTC tar -tvzf "$work/dist-a/pq-1.0-linux-x86_64.tar.gz")
grep -q ' 2023-11-14 22:13 pq-1.0/bin/bookpack$' <<<"$listing" ||
  { echo "the archive's dates are not SOURCE_DATE_EPOCH:" >&2; echo "$listing" >&2; status=1; }
exit $status
