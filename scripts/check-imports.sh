#!/usr/bin/env bash
# Checks that each Windows executable imports only DLLs that the system itself provides.
# A DLL named in the import table is loaded before the program's first instruction, so the
# launcher's restriction of the DLL search to the system folder cannot protect it: a runtime
# DLL (libstdc++, libgcc, libwinpthread) would be looked for beside the executable first,
# which for a program started from a downloads folder means someone else's file.
#   check-imports.sh FILE...
set -euo pipefail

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
  echo "check-imports: $file imports ${names[*]}"
done
exit $status
