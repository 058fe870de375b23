#!/usr/bin/env bash
# Fails on C++ code that is not in the format of .clang-format, naming each file and the first
# lines clang-format would change. Format a file in place with `clang-format -i FILE`.
#   scripts/check-format.sh [FILE...]    default: every tracked C++ source and header
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || { echo "format: clang-format not found: run scripts/setup.sh"; exit 1; }
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
unformatted=0
for file in "${files[@]}"; do
  if ! changes=$(clang-format --style=file "$file" | diff -u "$file" - | tail -n +3); then
    unformatted=$((unformatted + 1))
    echo "format: $file is not formatted; clang-format would change:"
    grep '^[-+]' <<<"$changes" | head -n 8 | sed 's/^/  /'
  fi
done
echo "format: ${#files[@]} files checked, $unformatted not formatted"
[ "$unformatted" -eq 0 ]
