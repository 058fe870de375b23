#!/usr/bin/env bash
# Runs each fuzzer of bookpack's stub readers (resource section, icon file, version resource,
# whole executable) for SECONDS with scripts/fuzz.sh, which says what each reads and where its
# kept corpus lies.
#   scripts/fuzz-stub.sh SECONDS [HOST_TREE]    HOST_TREE defaults to build/host
# Exits non-zero when any of them crashed; every one runs all the same.
set -uo pipefail
here=$(dirname "$0")
seconds=${1:?usage: scripts/fuzz-stub.sh SECONDS [HOST_TREE]}
failed=0
for name in resource icon version pe; do
  "$here/fuzz.sh" --fuzzer "$name" "$seconds" ${2:+"$2"} || failed=1
done
exit "$failed"
