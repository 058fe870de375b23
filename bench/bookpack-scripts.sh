#!/usr/bin/env bash
# What parsing a book's scripts costs `bookpack build` and `verify`: a book of PAGES pages
# running MIB MiB of ES5 scripts (twenty bundles shared by the pages, and an inline script on
# each page), built once as it is and once as a twin whose pages name no script (same files,
# same bytes but for the script tags). Prints seconds for each, best of RUNS, and the
# difference as seconds per 10 MiB of script, with a non-sanitized bookpack.
# Usage: [STUB=launcher.exe] bench/bookpack-scripts.sh [BUILD_DIR] [PAGES] [MIB] [RUNS]
#   BUILD_DIR defaults to build-bench/host (the bench-host preset); PAGES to 2000; MIB to 20;
#   RUNS to 3; STUB, a launcher built in a Windows tree, to build/win64/launcher.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench/host}")
pages=${2:-2000}
mib=${3:-20}
runs=${4:-3}

. "$root/bench/bookpack-tool.sh"

work=$(mktemp -d /tmp/bookpack-scripts.XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$pages" "$mib" <<'PY'
import os, random, sys
work, pages, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(27)
bundles = 20
per_bundle = mib * 1024 * 1024 // bundles

def function(n):
    # ES5 as bundlers write it: nested functions, object literals, strings, regular
    # expressions, arithmetic, let and const, a guarded use of a later built-in.
    k = rng.getrandbits(32)
    return (
        f"  function f{n}(a, b) {{\n"
        f"    var o = {{name: 'item{k:x}', size: {k % 1000}, list: [1, 2, 3], nested: {{x: a, y: b}}}};\n"
        f"    let total = 0; const limit = {k % 97} * 2 + (a / 3) | 0;\n"
        f"    for (var i = 0; i < limit; i++) {{ total += o.list[i % 3] * i; if (/^item[0-9a-f]+$/i.test(o.name)) {{ total -= 1; }} }}\n"
        f"    var p = typeof Promise !== 'undefined' ? Promise.resolve(total) : null;\n"
        f"    return function (c) {{ return c ? o.nested.x + total : \"none \\\"quoted\\\" {n}\"; }};\n"
        f"  }}\n"
    )

for b in range(bundles):
    parts, size, n = ["(function (root) {\n"], 0, 0
    while size < per_bundle:
        text = function(n)
        parts.append(text)
        size += len(text)
        n += 1
    parts.append(f"  root.bundle{b} = f0;\n}})(this);\n")
    os.makedirs(os.path.join(work, "with", "js"), exist_ok=True)
    with open(os.path.join(work, "with", "js", f"bundle{b:02}.js"), "w") as out:
        out.write("".join(parts))

def page(i, scripts):
    tags = "".join(f'<script src="../js/bundle{(i + k) % bundles:02}.js"></script>' for k in range(3)) if scripts else ""
    inline = f"<script>var page = {i}; bundle{i % bundles}(page, 2);</script>" if scripts else ""
    body = "".join(f"<p>{rng.getrandbits(64):x} words of the page</p>" for _ in range(10))
    return ('<!DOCTYPE html><html><head><meta http-equiv="X-UA-Compatible" content="IE=edge">'
            f"<title>{i}</title>{tags}</head><body>{body}{inline}</body></html>")

os.makedirs(os.path.join(work, "with", "pages"), exist_ok=True)
for i in range(pages):
    with open(os.path.join(work, "with", "pages", f"page{i:04}.html"), "w") as out:
        out.write(page(i, True))
with open(os.path.join(work, "with", "index.html"), "w") as out:
    out.write('<meta http-equiv="X-UA-Compatible" content="IE=edge"><a href="pages/page0000.html">start</a>')

# The twin: the same scripts, pages that run none of them.
os.makedirs(os.path.join(work, "without", "pages"), exist_ok=True)
os.makedirs(os.path.join(work, "without", "js"))
for name in os.listdir(os.path.join(work, "with", "js")):
    os.link(os.path.join(work, "with", "js", name), os.path.join(work, "without", "js", name))
for i in range(pages):
    with open(os.path.join(work, "without", "pages", f"page{i:04}.html"), "w") as out:
        out.write(page(i, False))
with open(os.path.join(work, "without", "index.html"), "w") as out:
    out.write('<meta http-equiv="X-UA-Compatible" content="IE=edge"><a href="pages/page0000.html">start</a>')
PY


script_mib=$(du -sb "$work/with/js" | awk '{printf "%.1f", $1 / 1048576}')
printf '%-8s %6s %10s %10s %10s\n' "book" "pages" "script MiB" "build s" "verify s"
declare -A build verify
for twin in with without; do
  build[$twin]=$(best "$bookpack" build "$work/$twin" --main index.html --launcher "$stub" -o "$work/$twin.exe" --quiet)
  verify[$twin]=$(best "$bookpack" verify "$work/$twin.exe" --quiet)
  printf '%-8s %6s %10s %10s %10s\n' "$twin" "$pages" "$script_mib" "${build[$twin]}" "${verify[$twin]}"
done
python3 -c "
import sys
mib, bw, bo, vw, vo = map(float, sys.argv[1:])
print(f'script checks: build {(bw - bo) / mib * 10:.3f} s, verify {(vw - vo) / mib * 10:.3f} s per 10 MiB of script')
" "$script_mib" "${build[with]}" "${build[without]}" "${verify[with]}" "${verify[without]}"
"$bookpack" build "$work/with" --main index.html --launcher "$stub" -o "$work/check.exe" 2>&1 \
  | grep -cE '^bookpack: (breaks|degrades):' | sed 's/^/warnings on the book with scripts (expected 0): /' || true
