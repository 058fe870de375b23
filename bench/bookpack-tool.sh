# Sourced by the bookpack benchmarks: brings a non-sanitized bookpack up to date in $build
# (the bench-host preset) and finds the launcher stub, setting $bookpack and $stub, and gives
# best(), the best wall-clock seconds of $runs runs of a command.
(cd "$root" && cmake --preset bench-host -B "$build" >/dev/null)
cmake --build "$build" --target bookpack -j 2 >/dev/null
bookpack=$build/tools/bookpack/bookpack
stub=$(realpath -m "${STUB:-$root/build/win64/launcher.exe}")
[ -f "$stub" ] || { echo "no launcher stub at $stub: build one (cmake --build --preset win64 --target launcher) or set STUB"; exit 1; }

best() {
  local best=""
  for _ in $(seq 1 "$runs"); do
    local start end
    start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N)
    best=$(python3 -c "import sys; t=float(sys.argv[2])-float(sys.argv[1]); b=sys.argv[3]; print(f'{t:.3f}' if not b or t < float(b) else b)" "$start" "$end" "$best")
  done
  echo "$best"
}
