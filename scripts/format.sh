#!/usr/bin/env bash
# Formats every C++ source of the tree with the house style (.clang-format),
# or with --check lists the files that clang-format would change and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in "${existing[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
  done
  if [ ${#bad[@]} -gt 0 ]; then
    printf 'not formatted (run make format): %s\n' "${bad[@]}"
    exit 1
  fi
  echo "${#existing[@]} files formatted"
else
  clang-format -i "${existing[@]}"
fi
