# Sourced by the bookpack benchmarks that time build and verify on books of their own:
#   bench_bookpack BUILD_DIR STUB_DEFAULT     sets $bookpack (non-sanitized, from the bench-host
#                                             preset) and $stub (STUB or STUB_DEFAULT), or exits
#   best RUNS COMMAND...                      prints the best wall-clock seconds of RUNS runs
bench_bookpack() {
  local build=$1
  (cd "$root" && cmake --preset bench-host -B "$build" >/dev/null)
  cmake --build "$build" --target bookpack -j 2 >/dev/null
  bookpack=$build/tools/bookpack/bookpack
  stub=$(realpath -m "${STUB:-$2}")
  [ -f "$stub" ] || { echo "no launcher stub at $stub: build one in a Windows tree (cmake --build --preset win64 --target launcher) or set STUB"; exit 1; }
}

best() {
  local runs=$1 best=""
  shift
  for _ in $(seq 1 "$runs"); do
    local start end
    start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N)
    best=$(python3 -c "import sys; t=float(sys.argv[2])-float(sys.argv[1]); b=sys.argv[3]; print(f'{t:.3f}' if not b or t < float(b) else b)" "$start" "$end" "$best")
  done
  echo "$best"
}
