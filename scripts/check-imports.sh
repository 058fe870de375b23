#!/usr/bin/env bash
# Checks that each Windows executable imports only DLLs that the system itself provides.
# A DLL named in the import table is loaded before the program's first instruction, so the
# launcher's restriction of the DLL search to the system folder cannot protect it: a runtime
# DLL (libstdc++, libgcc, libwinpthread) would be looked for beside the executable first,
# which for a program started from a downloads folder means someone else's file.
# With a list of functions (scripts/launcher-imports.txt), it also checks every imported
# function against the oldest Windows the program supports: each must be on the list with a
# version no newer than the list's "oldest" line, and the PE header's OS and subsystem version
# fields must name that oldest Windows, so that older systems refuse the program themselves.
#   check-imports.sh [--functions LIST] FILE...
set -euo pipefail

functions=""
if [ "${1:-}" = "--functions" ]; then
  functions=$2
  shift 2
  [ -r "$functions" ] || { echo "check-imports: cannot read $functions" >&2; exit 2; }
  oldest=$(awk '$1 == "oldest" { print $2 }' "$functions")
  [ -n "$oldest" ] || { echo "check-imports: $functions names no oldest version" >&2; exit 2; }
fi

# Whether version $1 (major.minor) is newer than version $2.
newer() {
  local a=(${1//./ }) b=(${2//./ })
  (( a[0] > b[0] || (a[0] == b[0] && a[1] > b[1]) ))
}

# Known DLLs are always taken from the system folder. COMCTL32 is not one, but the
# application manifest asks for version 6 from the side-by-side store, which the loader
# takes from there and not from the executable's folder.
allowed=(
  KERNEL32.dll USER32.dll GDI32.dll ADVAPI32.dll SHELL32.dll ole32.dll OLEAUT32.dll
  COMCTL32.dll COMDLG32.dll SHLWAPI.dll msvcrt.dll
  api-ms-win-crt-runtime-l1-1-0.dll
)

objdump=""
for candidate in x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump objdump; do
  if command -v "$candidate" >/dev/null; then objdump=$candidate; break; fi
done
[ -n "$objdump" ] || { echo "check-imports: no objdump found" >&2; exit 2; }
[ $# -gt 0 ] || { echo "usage: check-imports.sh FILE..." >&2; exit 2; }

status=0
for file in "$@"; do
  # The PE reader of either objdump reads both 32-bit and 64-bit images.
  if ! dump=$("$objdump" -p "$file" 2>&1); then
    echo "check-imports: cannot read $file: $dump" >&2
    status=1
    continue
  fi
  mapfile -t names < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
  if [ ${#names[@]} -eq 0 ]; then
    echo "check-imports: $file: no import table found" >&2
    status=1
    continue
  fi
  for name in "${names[@]}"; do
    ok=0
    for allowedName in "${allowed[@]}"; do
      if [ "${name,,}" = "${allowedName,,}" ]; then ok=1; break; fi
    done
    if [ $ok -eq 0 ]; then
      echo "check-imports: $file imports $name, which is not a system DLL on the allow-list" >&2
      status=1
    fi
  done
  if [ -n "$functions" ]; then
    # "DLL function" for every function imported by name; ordinals have no name to look up.
    while read -r dll function; do
      version=$(awk -v d="${dll,,}" -v f="$function" \
        '$1 != "oldest" && $1 !~ /^#/ && tolower($1) == d && $2 == f { print $3; exit }' "$functions")
      if [ -z "$version" ]; then
        echo "check-imports: $file imports $dll $function, which is not on $functions" >&2
        status=1
      elif newer "$version" "$oldest"; then
        echo "check-imports: $file imports $dll $function, which needs Windows $version (oldest supported: $oldest)" >&2
        status=1
      fi
    done < <(awk '/DLL Name:/ { dll = $3; next }
                  dll && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print dll, $3 }' <<<"$dump")
    for field in OSystem Subsystem; do
      major=$(awk -v f="Major${field}Version" '$1 == f { print $2 }' <<<"$dump")
      minor=$(awk -v f="Minor${field}Version" '$1 == f { print $2 }' <<<"$dump")
      if [ "$major.$minor" != "$oldest" ]; then
        echo "check-imports: $file says it runs on Windows $major.$minor ($field version), not $oldest" >&2
        status=1
      fi
    done
  fi
  echo "check-imports: $file imports ${names[*]}"
done
exit $status
