#!/usr/bin/env bash
# Runs each stub fuzzer (resource section, icon file, version resource, whole executable) for
# SECONDS and prints its executions, coverage and crashes.
#   scripts/fuzz-stub.sh SECONDS [HOST_TREE]    HOST_TREE defaults to build/host and is built if needed
# The seeds are written anew for each run, from bookpack's own writers and from the real stubs
# and icon of the Windows trees that the host tree names (QUIVO_STUB_TREES), when those are
# built. Exits non-zero when a fuzzer crashed; a crashing input is left under
# HOST_TREE/fuzz/artifacts/. Once its fault is mended, keep it in fuzz/stub/corpus/TARGET/, where
# the host tests replay it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: scripts/fuzz-stub.sh SECONDS [HOST_TREE]}
tree=$(realpath -m "${2:-$root/build/host}")
targets="resource icon version pe"

need_build=0
for t in $targets; do [ -x "$tree/fuzz/libfuzzer/${t}_fuzzer" ] || need_build=1; done
[ -x "$tree/fuzz/make_stub_seeds" ] || need_build=1
if [ "$need_build" = 1 ]; then
  [ -f "$tree/CMakeCache.txt" ] || (cd "$root" && cmake --preset host -B "$tree" >/dev/null)
  cmake --build "$tree" -j 2 --target package_fuzzer_build make_stub_seeds
fi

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
seeds=$tree/fuzz/stub-seeds
"$tree/fuzz/make_stub_seeds" "$seeds" "${real[@]}"
echo "fuzz-stub: seeds from bookpack's writers and $(( ${#real[@]} / 2 )) real stubs and icons"

mkdir -p "$tree/fuzz/artifacts"
failed=0
for t in $targets; do
  corpus=$tree/fuzz/corpus-$t
  kept=$root/fuzz/stub/corpus/$t
  mkdir -p "$corpus"
  artifacts=$(mktemp -d "$tree/fuzz/artifacts/$t-XXXXXX")
  log=$artifacts/fuzzer.log
  status=0
  # Inputs up to 256 KiB: a real stub is about 200 KiB, its resource section 19 KiB.
  "$tree/fuzz/libfuzzer/${t}_fuzzer" "$corpus" "$kept" "$seeds/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=262144 \
    -print_final_stats=1 -dict="$root/fuzz/stub/$t.dict" -artifact_prefix="$artifacts/" \
    >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | tr -dc '0-9')
  crashes=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  echo "fuzz-stub: $t: ${seconds}s, executions: ${executions:-0}, coverage: ${edges:-0} edges," \
    "corpus: $(find "$corpus" -type f | wc -l) inputs, crashes: $crashes"
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    echo "fuzz-stub: $t failed with status $status; its report:"
    grep -v '^#[0-9]' "$log" | tail -n 60
    find "$artifacts" -type f ! -name fuzzer.log -exec echo "fuzz-stub: crashing input {}" \;
    failed=1
  else
    rm -rf "$artifacts"
  fi
done
exit "$failed"
