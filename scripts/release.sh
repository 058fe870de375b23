#!/usr/bin/env bash
# Makes the release archives with one command: configures and builds the release trees of
# CMakePresets.json (build-release/win32: bookpack.exe and the launcher for 32-bit Windows;
# build-release/win64: the launcher for 64-bit Windows; build-release/host: bookpack for
# Linux), and packs their installs with CPack into dist/:
#   pagorin-quivo-VERSION-linux-x86_64.tar.gz  bin/bookpack, share/pagorin-quivo/{launcher.exe,
#                                              launcher-x64.exe,README.md}
#   pagorin-quivo-VERSION-windows.zip          bookpack.exe (32-bit), launcher.exe,
#                                              launcher-x64.exe, README.md
#   SHA256SUMS                                 of both archives (CPack's checksums)
# What goes in is install()'s (tools/bookpack/CMakeLists.txt); how it is packed is
# cmake/QuivoPackaging.cmake's. The archives are reproducible: two runs on the same commit give
# the same bytes (file dates from SOURCE_DATE_EPOCH, by default the last commit's time;
# executables linked without a time stamp, see cmake/mingw-common.cmake).
# Usage: scripts/release.sh   (JOBS=n limits parallelism)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${JOBS:-2}
version=$(sed -n 's/^project(PagorinQuivo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt" >&2; exit 1; }
name=pagorin-quivo-$version
dist=$root/dist
# One date for everything the release records: the archives' file dates, and the PE time
# stamp that strip writes into bookpack.exe (binutils takes it from SOURCE_DATE_EPOCH).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

# The Windows trees first: the Linux tarball and the Windows zip carry their stubs.
for tree in release-win32 release-win64 release-host; do
  cmake --preset "$tree" >/dev/null
  cmake --build --preset "$tree" -j "$jobs"
done

mkdir -p "$dist"
rm -f "$dist/$name-linux-x86_64.tar.gz"* "$dist/$name-windows.zip"* "$dist/SHA256SUMS"
cpack --preset release-host >/dev/null
cpack --preset release-win32 >/dev/null
# CPack writes one checksum file per archive; the release has one list of both. Its staging
# folder (kept in the package folder) is no part of the release.
(cd "$dist" && cat "$name-linux-x86_64.tar.gz.sha256" "$name-windows.zip.sha256" >SHA256SUMS &&
  rm -r "$name-linux-x86_64.tar.gz.sha256" "$name-windows.zip.sha256" _CPack_Packages)
echo "release: $dist"
cat "$dist/SHA256SUMS"
