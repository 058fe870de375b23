#!/usr/bin/env bash
# Two packings of the same files must give the same release archives, however the files'
# dates, modes and creation order differ between the two builds, and whoever packs them. A
# small project installs stand-ins for the shipped files and packs them with the project's
# own CPack set-up (cmake/QuivoPackaging.cmake, which scripts/release.sh packs the release
# trees with), as a tarball and as a zip, twice.
#   release-archives-test.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
export SOURCE_DATE_EPOCH=1700000000

stage() {  # folder, then the order in which the files are made
  local p=$1; shift
  mkdir -p "$p/files"
  cat >"$p/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(ReleaseArchivesTest VERSION 1.0 LANGUAGES NONE)
list(APPEND CMAKE_MODULE_PATH "$root/cmake")
install(PROGRAMS files/bookpack DESTINATION bin)
install(FILES files/launcher.exe files/README.md DESTINATION share/pagorin-quivo)
include(QuivoPackaging)
END
  for f in "$@"; do
    case $f in
      tool) printf 'ELF tool' >"$p/files/bookpack"; chmod 0755 "$p/files/bookpack" ;;
      stub) printf 'MZ stub' >"$p/files/launcher.exe" ;;
      readme) printf 'read me' >"$p/files/README.md" ;;
    esac
  done
}
pack() {  # folder; packs into folder/dist
  (cd "$1" && cmake -S . -B build >build.log 2>&1 && cd build &&
    cpack -G 'TGZ;ZIP' -B "$1/dist" >>../build.log 2>&1) || { cat "$1/build.log" >&2; exit 1; }
}

(umask 022; stage "$work/a" tool stub readme)
pack "$work/a"
sleep 1
(umask 002; stage "$work/b" readme stub tool)
touch -d '2001-02-03 04:05:06' "$work/b/files/bookpack"
# The second packing runs as another account where this one may start it (root).
as=()
if [ "$(id -u)" = 0 ] && command -v runuser >/dev/null &&
   runuser -u nobody -- test -r "$root/cmake/QuivoPackaging.cmake" 2>/dev/null; then
  chown -R nobody "$work/b"
  as=(runuser -u nobody --)
fi
(umask 002; "${as[@]}" bash -c "$(declare -f pack); pack '$work/b'")

status=0
cd "$work/a/dist"
archives=(*.tar.gz *.zip)
[ ${#archives[@]} = 2 ] && [ -f "${archives[0]}" ] && [ -f "${archives[1]}" ] ||
  { echo "CPack made no tarball and zip: $(ls)" >&2; exit 1; }
for f in "${archives[@]}" "${archives[0]}.sha256" "${archives[1]}.sha256"; do
  if ! cmp -s "$work/a/dist/$f" "$work/b/dist/$f"; then
    echo "differs between two packings: $f" >&2
    status=1
  fi
done
sha256sum --quiet -c "${archives[0]}.sha256" "${archives[1]}.sha256" ||
  { echo "the checksum files do not match the archives" >&2; status=1; }
# The dates inside are the fixed ones, not the day of packing; the owner is root; the entries
# come sorted by name. Listings are taken whole first: grep -q stops reading at its match, and
# tar's broken pipe would fail the pipeline.
listing=$(TZ=UTC tar -tvzf "${archives[0]}" --numeric-owner)
grep -q '^-rwxr-xr-x 0/0 .* 2023-11-14 22:13 pagorin-quivo-1.0/bin/bookpack$' <<<"$listing" ||
  { echo "the tarball's dates, modes or owners are not the fixed ones:" >&2; echo "$listing" >&2; status=1; }
names=$(tar -tzf "${archives[0]}")
[ "$names" = "$(LC_ALL=C sort <<<"$names")" ] ||
  { echo "the tarball's entries are not sorted by name:" >&2; echo "$names" >&2; status=1; }
listing=$(TZ=UTC unzip -Z -T "${archives[1]}")
grep -q '^-rw-r--r-- .* 20231114\.221320 pagorin-quivo-1.0/share/pagorin-quivo/README.md$' <<<"$listing" ||
  { echo "the zip's dates or modes are not the fixed ones:" >&2; echo "$listing" >&2; status=1; }
names=$(unzip -Z1 "${archives[1]}")
[ "$names" = "$(LC_ALL=C sort <<<"$names")" ] ||
  { echo "the zip's entries are not sorted by name:" >&2; echo "$names" >&2; status=1; }
exit $status
