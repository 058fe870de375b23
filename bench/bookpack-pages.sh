#!/usr/bin/env bash
# What the checks on pages and style sheets cost `bookpack build` and `verify`: one book of
# 20,000 small files (half of them pages, with style sheets and images, every page with a
# dozen references), built once as it is and once as a twin whose pages and style sheets are
# renamed so that no check reads them (same file count, same bytes). Prints seconds for each,
# best of RUNS, with a non-sanitized bookpack.
# Usage: [STUB=launcher.exe] bench/bookpack-pages.sh [BUILD_DIR] [FILES] [RUNS]
#   BUILD_DIR defaults to build-bench/host (the bench-host preset); FILES to 20000; RUNS to 3;
#   STUB, a launcher built in a Windows tree, to build/win64/launcher.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench/host}")
files=${2:-20000}
runs=${3:-3}

. "$root/bench/bookpack-bench.sh"
bench_bookpack "$build" "$root/build/win64/launcher.exe"

work=$(mktemp -d /tmp/bookpack-pages.XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$files" <<'PY'
import os, random, sys
work, files = sys.argv[1], int(sys.argv[2])
rng = random.Random(20)
folders = 100
per = files // folders
for twin, page_ext, css_ext in (("checked", ".html", ".css"), ("unchecked", ".txt", ".dat")):
    for f in range(folders):
        d = os.path.join(work, twin, f"part{f:03}")
        os.makedirs(d, exist_ok=True)
        for i in range(per):
            kind = i % 10
            if kind < 5:  # a page: the mode tag, a style sheet, a script, images, links
                refs = "".join(f'<img src="img{(i // 10) * 10 + 6 + k % 4:04}.png" alt="">' for k in range(8))
                links = "".join(f'<a href="../part{(f + k) % folders:03}/page{i:04}.html">{k}</a>' for k in range(3))
                body = "".join(f"<p>{rng.getrandbits(64):x} words of the page</p>" for _ in range(20))
                text = ('<!DOCTYPE html><html><head><meta http-equiv="X-UA-Compatible" content="IE=edge">'
                        f'<title>{i}</title><link rel="stylesheet" href="style{i % 10}.css">'
                        f'<script src="../part000/script.js"></script></head><body>{refs}{links}{body}</body></html>')
                name = f"page{i:04}" + page_ext
            elif kind == 5:
                text = "".join(f".c{k} {{ background: url(img{(k // 4) * 10 + 6 + k % 4:04}.png) }}\n" for k in range(40))
                name = f"style{(i // 10) % 10}" + css_ext
            else:
                text = os.urandom(4096).hex()[:4096]
                name = f"img{i:04}.png"
            with open(os.path.join(d, name), "w") as out:
                out.write(text)
    with open(os.path.join(work, twin, "part000", "script.js"), "w") as out:
        out.write("var pages = 1;\n")
    with open(os.path.join(work, twin, "index.html"), "w") as out:
        out.write('<meta http-equiv="X-UA-Compatible" content="IE=edge"><a href="part000/page0000.html">start</a>')
PY


printf '%-10s %8s %8s %8s %10s %10s\n' "book" "files" "pages" "sheets" "build s" "verify s"
for twin in checked unchecked; do
  n=$(find "$work/$twin" -type f | wc -l)
  pages=$(find "$work/$twin" -type f -name '*.html' | wc -l)
  sheets=$(find "$work/$twin" -type f -name '*.css' | wc -l)
  b=$(best "$runs" "$bookpack" build "$work/$twin" --main index.html --launcher "$stub" -o "$work/$twin.exe" --quiet)
  v=$(best "$runs" "$bookpack" verify "$work/$twin.exe" --quiet)
  printf '%-10s %8s %8s %8s %10s %10s\n' "$twin" "$n" "$pages" "$sheets" "$b" "$v"
done
"$bookpack" build "$work/checked" --main index.html --launcher "$stub" -o "$work/check.exe" 2>&1 \
  | grep -c 'warning:' | sed 's/^/warnings on the checked book (expected 0): /' || true
