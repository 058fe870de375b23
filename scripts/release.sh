#!/usr/bin/env bash
# Makes the release archives with one command: builds bookpack for Linux, bookpack.exe and
# the launcher for 32-bit Windows and the launcher for 64-bit Windows in trees of its own,
# installs them, and writes under dist/:
#   pagorin-quivo-VERSION-linux-x86_64.tar.gz  bin/bookpack, share/pagorin-quivo/{launcher.exe,
#                                              launcher-x64.exe,README.md}
#   pagorin-quivo-VERSION-windows.zip          bookpack.exe (32-bit), launcher.exe,
#                                              launcher-x64.exe, README.md
#   SHA256SUMS                                 of both archives
# The archives are reproducible: two runs on the same commit give the same bytes (file dates
# from SOURCE_DATE_EPOCH, by default the last commit's time; executables linked without a
# time stamp, see cmake/mingw-common.cmake).
# Usage: scripts/release.sh [BUILD_ROOT]   (default build-release; JOBS=n limits parallelism)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-release}")
jobs=${JOBS:-2}
version=$(sed -n 's/^project(PagorinQuivo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt" >&2; exit 1; }
name=pagorin-quivo-$version
dist=$root/dist
# One date for everything the release records: the archives' file dates, and the PE time
# stamp that strip writes (binutils takes it from SOURCE_DATE_EPOCH when set).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}

configure() {  # tree, then extra cmake arguments
  local tree=$1; shift
  cmake -G Ninja -S "$root" -B "$build/$tree" "$@" >/dev/null
}
# The Windows trees keep the project's defaults for what ships: built for size, with the
# win32-thread compiler variant.
configure win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
configure win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
cmake --build "$build/win32" --target launcher bookpack -j "$jobs"
cmake --build "$build/win64" --target launcher -j "$jobs"
stub32=$build/win32/launcher.exe
stub64=$build/win64/launcher.exe
configure host -DCMAKE_BUILD_TYPE=Release -DQUIVO_SANITIZE=OFF -DQUIVO_LAUNCHER_WIN32="$stub32" -DQUIVO_LAUNCHER_WIN64="$stub64"
cmake --build "$build/host" --target bookpack -j "$jobs"

stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage" "$dist"

# Linux: the install layout itself, so the tool finds its stub without --launcher.
cmake --install "$build/host" --prefix "$stage/$name" --strip >/dev/null

# Windows: a flat folder; bookpack.exe finds launcher.exe beside itself.
windows=$stage/$name-windows
mkdir -p "$windows"
cp "$build/win32/tools/bookpack/bookpack.exe" "$windows/bookpack.exe"
cp "$stub32" "$windows/launcher.exe"
cp "$stub64" "$windows/launcher-x64.exe"
cp "$root/tools/bookpack/README.md" "$windows/README.md"
i686-w64-mingw32-strip "$windows/bookpack.exe"

"$root/scripts/release-archives.sh" "$stage" "$name" "$dist"
echo "release: $dist"
cat "$dist/SHA256SUMS"
