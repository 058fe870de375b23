#!/usr/bin/env bash
# Packs staged release folders into archives that depend on their contents only: every
# file's date is SOURCE_DATE_EPOCH (default: the time of the last commit), entries are
# sorted by name, owners are root, modes are fixed, and neither gzip nor zip records the
# time of packing or extra attributes. Two runs on the same files give the same bytes.
#   release-archives.sh STAGE NAME DIST
# packs STAGE/NAME into DIST/NAME-linux-x86_64.tar.gz and STAGE/NAME-windows into
# DIST/NAME-windows.zip, then writes DIST/SHA256SUMS.
set -euo pipefail
stage=$1 name=$2 dist=$3
root=$(cd "$(dirname "$0")/.." && pwd)
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
export TZ=UTC LC_ALL=C

for tree in "$stage/$name" "$stage/$name-windows"; do
  find "$tree" -type d -exec chmod 0755 {} +
  find "$tree" -type f -exec chmod go-w,a+r {} +
  find "$tree" -exec touch -h -d "@$epoch" {} +
done

mkdir -p "$dist"
rm -f "$dist/$name-linux-x86_64.tar.gz" "$dist/$name-windows.zip"
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    --format=gnu -cf - "$name" | gzip -9 -n > "$dist/$name-linux-x86_64.tar.gz"
(cd "$stage" && find "$name-windows" | sort | zip -q -X -D -@ "$dist/$name-windows.zip")
(cd "$dist" && sha256sum "$name-linux-x86_64.tar.gz" "$name-windows.zip" > SHA256SUMS)
