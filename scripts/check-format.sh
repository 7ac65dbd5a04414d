#!/usr/bin/env bash
# Fails when a tracked C++ file does not match .clang-format, naming the files and the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.cc' '*.hpp')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# A few clang-format processes for all the files; each names the files that differ.
status=0
printf '%s\0' "${files[@]}" | xargs -0 -n 200 clang-format --dry-run -Werror >/dev/null 2>"$log" || status=$?
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$log" | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not formatted: %s\n' "${bad[@]}" >&2
  echo "fix with: clang-format -i ${bad[*]}" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "clang-format failed (exit $status)" >&2
  exit 1
fi
echo "format: ${#files[@]} files match .clang-format"
