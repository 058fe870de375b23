#!/usr/bin/env bash
# What the page checks cost on pages written to make them slow: for each shape, a book whose
# main page is SIZE MiB of it (default 16, the most the checks read of one page), built and
# verified with a non-sanitized bookpack, beside a twin that carries the same bytes as a .txt
# file no check reads. Prints the best of RUNS seconds for each, and the checks' share (the
# difference). The checks are linear in the page: every shape stays well under a second.
# Usage: [STUB=launcher.exe] bench/bookpack-hostile-pages.sh [BUILD_DIR] [SIZE_MIB] [RUNS]
#   BUILD_DIR defaults to build-bench/host (the bench-host preset); STUB to
#   build/win64/launcher.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench/host}")
size=${2:-16}
runs=${3:-3}

. "$root/bench/bookpack-tool.sh"

work=$(mktemp -d /tmp/bookpack-hostile.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The shapes that made the checks quadratic, and their neighbours.
python3 - "$work" "$size" <<'PY'
import os, sys
work, size = sys.argv[1], int(sys.argv[2]) << 20
mode = '<meta http-equiv="X-UA-Compatible" content="IE=edge">'
def repeated(unit, prefix="", suffix=""):
    body = unit * ((size - len(prefix) - len(suffix)) // len(unit))
    return prefix + body + suffix
def attributes():
    parts, n, i = ["<p"], 2, 0
    while n < size - 1:
        a = f" a{i}"; parts.append(a); n += len(a); i += 1
    return "".join(parts) + ">"
def missing_images():
    parts, n, i = [mode], len(mode), 0
    while n < size:
        a = f'<img src="g{i}.png">'; parts.append(a); n += len(a); i += 1
    return "".join(parts)
shapes = {
    "attributes": attributes(),                               # <p a0 a1 a2 ...>
    "ampersands": repeated("&", '<img src="', '">'),          # &&&... without ";"
    "references": repeated("&#x41&amp", '<img src="', '">'),  # references never closed
    "missing-img": missing_images(),                          # distinct missing images
    "unclosed": repeated('<!--<!x</3<p a="'),                 # comments, tags, quotes
    "script-ends": repeated("</scrip</", "<script>"),         # raw text that never ends
    "style-urls": repeated("url(url(/*@import '", "<style>"),  # CSS that never closes
    "style-features": repeated('<p style="color:var(--a);display:grid">', mode),
}
for name, text in shapes.items():
    for twin, page in (("checked", "index.html"), ("unchecked", "page.txt")):
        d = os.path.join(work, name, twin)
        os.makedirs(d)
        with open(os.path.join(d, page), "w") as out:
            out.write(text)
        if twin == "unchecked":
            with open(os.path.join(d, "index.html"), "w") as out:
                out.write(mode)
PY


echo "a main page of $size MiB of each shape; seconds, best of $runs"
printf '%-15s %9s %9s %9s %9s %9s %9s\n' "shape" "build" "twin" "checks" "verify" "twin" "checks"
for shape in "$work"/*/; do
  shape=$(basename "$shape")
  row=()
  for twin in checked unchecked; do
    b=$(best "$bookpack" build "$work/$shape/$twin" --main index.html --launcher "$stub" \
      -o "$work/$shape-$twin.exe" --quiet)
    v=$(best "$bookpack" verify "$work/$shape-$twin.exe" --quiet)
    row+=("$b" "$v")
  done
  diff() { python3 -c "import sys; print(f'{float(sys.argv[1]) - float(sys.argv[2]):.3f}')" "$1" "$2"; }
  printf '%-15s %9s %9s %9s %9s %9s %9s\n' "$shape" "${row[0]}" "${row[2]}" \
    "$(diff "${row[0]}" "${row[2]}")" "${row[1]}" "${row[3]}" "$(diff "${row[1]}" "${row[3]}")"
done
