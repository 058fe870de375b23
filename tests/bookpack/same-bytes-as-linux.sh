#!/usr/bin/env bash
# The Linux bookpack and bookpack.exe under Wine build one book from the same inputs, dressed
# with every option, onto the same stub: the two books must be the same bytes. The icon comes
# from the project's own icon writer in several sizes, the largest stored as a PNG image and the
# others as bitmaps, so that what the book holds never depends on an outside converter's
# choices; the title and copyright are not ASCII, so they must reach the Windows tool whole
# through its command line.
#   same-bytes-as-linux.sh LINUX_BOOKPACK LAUNCHER_EXE BOOK RUN... BOOKPACK_EXE
# RUN... is the command that runs a Windows program in the test's Wine world (wine-run.sh STATE,
# wine32-run.sh STATE); the Windows tool is handed the same files by their Z: paths.
set -euo pipefail
linux_tool=$1 launcher=$2 book=$3
shift 3
if [ ! -x "$linux_tool" ]; then
  echo "the Linux tool $linux_tool is not built: cmake --build --preset host --target bookpack" >&2
  exit 1
fi
# Command lines are UTF-8 text here, as in a publisher's terminal; Wine reads a program's
# arguments in the locale's character set.
export LC_ALL=C.UTF-8
work=$(mktemp -d "${TMPDIR:-/tmp}/bookpack-same-bytes.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$(dirname "$0")/../../tools/iconart/make_icon.py" "$work/cover.ico" \
    --sizes 256,48,32,16 --png-from 256
# What the comparison stands on: a PNG image (width byte 0 means 256) and bitmap images.
entry_starts() {  # the first four bytes of every image, one image a line
  local count offset i
  count=$(od -An -tu2 -j4 -N2 "$work/cover.ico" | tr -d ' ')
  for ((i = 0; i < count; i++)); do
    offset=$(od -An -tu4 -j$((6 + 16 * i + 12)) -N4 "$work/cover.ico" | tr -d ' ')
    od -An -tx1 -j"$offset" -N4 "$work/cover.ico" | tr -d ' '
  done
}
starts=$(entry_starts)
if ! grep -qx 89504e47 <<<"$starts" || ! grep -qx 28000000 <<<"$starts"; then
  echo "the written icon lacks a PNG or a bitmap image; image starts: $starts" >&2
  exit 1
fi

title=$'The Lighthouse Cat \u2014 \u00c9dition \u732b'
copyright=$'\u00a9 2026 Harbour Press'
build() {  # PATH_PREFIX OUTPUT TOOL...
  local p=$1 out=$2
  shift 2
  "$@" build "$p$book" --main index.html --launcher "$p$launcher" -o "$p$out" -q \
      --icon "$p$work/cover.ico" --title "$title" --publisher "Harbour Press" \
      --book-version 2.1.7.9 --copyright "$copyright"
}
mkdir "$work/linux" "$work/windows"
build "" "$work/linux/book.exe" "$linux_tool"
build "Z:" "$work/windows/book.exe" "$@"

# Both books must be dressed, or the comparison says nothing about dressing.
listing=$("$linux_tool" list "$work/linux/book.exe")
for line in "version text  FileDescription: $title" "version text  LegalCopyright: $copyright" \
    "icon          256x256"; do
  if ! grep -qF "$line" <<<"$listing"; then
    echo "the Linux tool's book lacks \"$line\":" >&2
    echo "$listing" >&2
    exit 1
  fi
done
if ! cmp "$work/linux/book.exe" "$work/windows/book.exe"; then
  echo "sizes: Linux $(stat -c %s "$work/linux/book.exe"), Windows $(stat -c %s "$work/windows/book.exe")" >&2
  cmp -l "$work/linux/book.exe" "$work/windows/book.exe" | head -20 >&2 || true
  exit 1
fi
echo "same $(stat -c %s "$work/linux/book.exe") bytes from both tools"
