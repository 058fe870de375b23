#!/usr/bin/env bash
# Fails when a PE file records the time it was linked: the COFF header's TimeDateStamp,
# 4 bytes at 8 bytes past the "PE\0\0" signature, must be 0.
set -euo pipefail
status=0
for exe in "$@"; do
  pe=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
  stamp=$(od -An -tu4 -j$((pe + 8)) -N4 "$exe" | tr -d ' ')
  if [ "$stamp" != 0 ]; then
    echo "$exe: linked with the time stamp $stamp ($(date -u -d "@$stamp"))" >&2
    status=1
  fi
done
exit $status
