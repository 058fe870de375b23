#!/usr/bin/env bash
# Runs the package fuzzer (or with --scripts the fuzzer of bookpack's script checks) for SECONDS
# and prints its executions, coverage and crashes.
#   scripts/fuzz.sh [--keep] [--scripts] SECONDS [HOST_TREE]    HOST_TREE defaults to build/host and
#                                          is built if needed (configured, if it is not, from the host preset)
# Exits non-zero when the fuzzer crashed. A crashing input is left under HOST_TREE/fuzz/artifacts/;
# once the fault is fixed, keep it in fuzz/corpus/ so that the host tests replay it. The kept
# corpus is read, not written; `scripts/fuzz.sh --keep SECONDS` merges what a run found into it,
# minimised (only inputs that reach code the kept ones do not).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keep=0
if [ "${1:-}" = --keep ]; then keep=1; shift; fi
name=package
if [ "${1:-}" = --scripts ]; then name=script; shift; fi
seconds=${1:?usage: scripts/fuzz.sh [--keep] [--scripts] SECONDS [HOST_TREE]}
tree=$(realpath -m "${2:-$root/build/host}")
fuzzer=$tree/fuzz/libfuzzer/${name}_fuzzer
if [ "$name" = package ]; then
  seeds=$tree/fuzz/seeds
  kept=$root/fuzz/corpus
  options=(-max_len=12288 -dict="$root/fuzz/package.dict")
else
  # The script fuzzer's seeds are the kept inputs: a page and a script each, written by hand.
  seeds=$root/fuzz/script-corpus
  kept=$root/fuzz/script-corpus
  options=(-max_len=65536 -rss_limit_mb=3072)
fi

if [ ! -x "$fuzzer" ] || [ ! -d "$seeds" ]; then
  [ -f "$tree/CMakeCache.txt" ] || (cd "$root" && cmake --preset host -B "$tree" >/dev/null)
  cmake --build "$tree" -j 2 --target package_fuzzer_build fuzz_seeds
fi

# The working corpus grows across runs on the same tree; the seeds are only read.
corpus=$tree/fuzz/corpus-run
[ "$name" = package ] || corpus=$tree/fuzz/corpus-run-$name
mkdir -p "$corpus" "$tree/fuzz/artifacts"
artifacts=$(mktemp -d "$tree/fuzz/artifacts/run-XXXXXX")
log=$artifacts/fuzzer.log

status=0
"$fuzzer" "$corpus" "$kept" "$seeds" \
  -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  "${options[@]}" -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?

# libFuzzer's status lines look like "#12345 DONE cov: 87 ft: 240 corp: 31/12Kb ...";
# the final stats are "stat::number_of_executed_units: 12345".
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
[ -n "$executions" ] || executions=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | tr -dc '0-9')
features=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | tr -dc '0-9')
crashes=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
  -o -name 'oom-*' \) | wc -l)

echo "fuzz: ${seconds}s, executions: ${executions:-0}," \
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
  "$fuzzer" -merge=1 "$kept" "$corpus" "${options[0]}" >"$tree/fuzz/merge.log" 2>&1
  echo "fuzz: kept corpus ${kept#"$root"/}: $before -> $(find "$kept" -type f | wc -l) inputs"
fi
