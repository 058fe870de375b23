#!/usr/bin/env bash
# Runs a fuzzer for SECONDS and prints its executions, coverage and crashes.
#   scripts/fuzz.sh [--keep] [--fuzzer NAME] SECONDS [HOST_TREE]
# NAME is package (the package reader, the default), book-audit (list and verify on a whole
# book), pages (the page and style-sheet checks), scripts (the script checks: a page and the
# script it runs), or one of bookpack's readers of a launcher stub: resource (its resource
# section), icon (an icon file), version (a version resource) or pe (a whole executable);
# scripts/fuzz-stub.sh runs those four. HOST_TREE defaults to build/host and is built if needed
# (configured, if it is not, from the host preset).
# Exits non-zero when the fuzzer crashed. A crashing input is left under HOST_TREE/fuzz/artifacts/;
# once the fault is fixed, keep it in the fuzzer's kept corpus (fuzz/corpus/ for the package
# fuzzer, so that the host tests replay it; fuzz/audit/corpus/ for the book audit;
# fuzz/page-corpus/ for the page checks; fuzz/script-corpus/ for the script checks;
# fuzz/stub/corpus/NAME/ for the stub readers). The kept
# corpus is read, not written; `scripts/fuzz.sh --keep SECONDS` merges what a run found into it,
# minimised (only inputs that reach code the kept ones do not).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keep=0
name=package
extra=()
usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1; shift ;;
    --fuzzer) name=${2:?--fuzzer needs a name}; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "fuzz: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) break ;;
  esac
done
seconds=${1:?usage: scripts/fuzz.sh [--keep] [--fuzzer NAME] SECONDS [HOST_TREE]}
# A word taken for the time would make libFuzzer run without end.
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "fuzz: SECONDS must be a whole number of seconds, not \"$seconds\"" >&2
  exit 2
fi
tree=$(realpath -m "${2:-$root/build/host}")
case $name in
  package)
    fuzzer=$tree/fuzz/libfuzzer/package_fuzzer
    kept=$root/fuzz/corpus
    seeds=$tree/fuzz/seeds
    dict=$root/fuzz/package.dict
    max_len=12288
    ;;
  book-audit)
    fuzzer=$tree/fuzz/libfuzzer/book_audit_fuzzer
    kept=$root/fuzz/audit/corpus
    seeds=$tree/fuzz/audit-seeds
    dict=$root/fuzz/package.dict
    # The seeds are whole books: the sample book with a real stub is about 250 KB.
    max_len=1048576
    ;;
  pages)
    # The seeds are the sample book's pages and style sheet (read recursively).
    fuzzer=$tree/fuzz/libfuzzer/page_fuzzer
    kept=$root/fuzz/page-corpus
    seeds=$root/examples/sample-book
    dict=$root/fuzz/page.dict
    max_len=65536
    ;;
  scripts)
    # The seeds are the kept inputs: a page and a script each, written by hand. A script may
    # take the parser's heap of up to 768 MiB, which the address checks make larger.
    fuzzer=$tree/fuzz/libfuzzer/script_fuzzer
    kept=$root/fuzz/script-corpus
    seeds=$root/fuzz/script-corpus
    dict=
    max_len=65536
    extra=(-rss_limit_mb=3072)
    ;;
  resource | icon | version | pe)
    fuzzer=$tree/fuzz/libfuzzer/${name}_fuzzer
    kept=$root/fuzz/stub/corpus/$name
    seeds=$tree/fuzz/stub-seeds/$name
    dict=$root/fuzz/stub/$name.dict
    # Inputs up to 256 KiB: a real stub is about 200 KiB, its resource section 19 KiB.
    max_len=262144
    extra=(-rss_limit_mb=4096)
    ;;
  *)
    echo "fuzz: no fuzzer named $name (package, book-audit, pages, scripts, resource, icon," \
         "version, pe)" >&2
    exit 2
    ;;
esac

if [ ! -x "$fuzzer" ] || [ ! -d "$tree/fuzz/seeds" ] || [ ! -x "$tree/fuzz/make_stub_seeds" ]; then
  [ -f "$tree/CMakeCache.txt" ] || (cd "$root" && cmake --preset host -B "$tree" >/dev/null)
  cmake --build "$tree" -j 2 --target package_fuzzer_build fuzz_seeds make_stub_seeds bookpack
fi

# The stub readers start from seeds written anew for each run, from bookpack's own writers and
# from the real stubs and icon of the Windows trees that the host tree names
# (QUIVO_STUB_TREES), when those are built.
case $name in
  resource | icon | version | pe)
    real=()
    stub_trees=$(sed -n 's/^QUIVO_STUB_TREES:[A-Z]*=//p' "$tree/CMakeCache.txt")
    for stub in "$tree/tools/bookpack/launcher.exe" "$tree/tools/bookpack/launcher-x64.exe"; do
      [ -f "$stub" ] && real+=(--stub "$stub")
    done
    if [ -n "$stub_trees" ]; then
      for icon in "$stub_trees"/win32/resources/appres/launcher.ico \
                  "$stub_trees"/win64/resources/appres/launcher.ico; do
        [ -f "$icon" ] && real+=(--icon "$icon")
      done
    fi
    "$tree/fuzz/make_stub_seeds" "$(dirname "$seeds")" "${real[@]}"
    echo "fuzz: $name: seeds from bookpack's writers and $((${#real[@]} / 2)) real stubs and icons"
    ;;
esac

# The book audit starts from books that bookpack builds now: the sample book on the smallest
# launcher it accepts, and on each product stub whose tree is built (the build tree's tool
# links them beside itself), plain and dressed with an icon and version texts.
if [ "$name" = book-audit ]; then
  tool=$tree/tools/bookpack/bookpack
  rm -rf "$seeds"
  mkdir -p "$seeds"
  sample=$root/examples/sample-book
  "$tool" build "$sample" --main index.html --launcher "$tree/fuzz/minimal-launcher.exe" \
    -o "$seeds/sample-minimal.exe" >/dev/null
  for stub in "$tree"/tools/bookpack/launcher*.exe; do
    [ -e "$stub" ] || continue
    base=$(basename "$stub" .exe)
    "$tool" build "$sample" --main index.html --launcher "$stub" -o "$seeds/sample-$base.exe" \
      >/dev/null
    icon=$(dirname "$(realpath "$stub")")/resources/appres/launcher.ico
    dressing=(--title "Seed" --publisher "Fuzz Press" --book-version 1.2.3 --copyright "(c) 2026")
    [ -f "$icon" ] && dressing+=(--icon "$icon")
    "$tool" build "$sample" --main index.html --launcher "$stub" "${dressing[@]}" \
      -o "$seeds/sample-$base-dressed.exe" >/dev/null
  done
fi

# The working corpus grows across runs on the same tree; the seeds are only read.
corpus=$tree/fuzz/corpus-run$([ "$name" = package ] || echo "-$name")
mkdir -p "$corpus" "$kept" "$tree/fuzz/artifacts"
artifacts=$(mktemp -d "$tree/fuzz/artifacts/run-XXXXXX")
log=$artifacts/fuzzer.log

status=0
"$fuzzer" "$corpus" "$kept" "$seeds" \
  -max_total_time="$seconds" -timeout=10 -max_len="$max_len" -print_final_stats=1 \
  ${dict:+-dict="$dict"} "${extra[@]}" -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?

# libFuzzer's status lines look like "#12345 DONE cov: 87 ft: 240 corp: 31/12Kb ...";
# the final stats are "stat::number_of_executed_units: 12345".
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
[ -n "$executions" ] || executions=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#' || true)
# A crash on the first inputs leaves no status line: the report must still be printed.
edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | tr -dc '0-9' || true)
features=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | tr -dc '0-9' || true)
crashes=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
  -o -name 'oom-*' \) | wc -l)

echo "fuzz: $name, ${seconds}s, executions: ${executions:-0}," \
  "coverage: ${edges:-0} edges, ${features:-0} features," \
  "corpus: $(find "$corpus" -type f | wc -l) inputs, crashes: $crashes"
if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
  echo "fuzz: the fuzzer failed with status $status; its report:"
  grep -v '^#[0-9]' "$log" | tail -n 60
  find "$artifacts" -type f ! -name fuzzer.log -exec echo "fuzz: crashing input {}" \;
  exit 1
fi
rm -rf "$artifacts"
if [ "$keep" = 1 ]; then
  before=$(find "$kept" -type f | wc -l)
  "$fuzzer" -merge=1 "$kept" "$corpus" -max_len="$max_len" >"$tree/fuzz/merge.log" 2>&1
  echo "fuzz: kept corpus ${kept#"$root"/}: $before -> $(find "$kept" -type f | wc -l) inputs"
fi
