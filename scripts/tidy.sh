#!/usr/bin/env bash
# Runs clang-tidy over every source that the tidy preset compiles (library, tests, benchmarks, examples,
# fuzz targets) with the checks of .clang-tidy: scripts/tidy.sh JOBS. Prints the findings, with a progress
# line instead of a line per file, and fails when there is any.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=cache.sh
. "$here/cache.sh"
cd "$here/.."
jobs=$1
runner=${VINDRAL_RUN_CLANG_TIDY:-run-clang-tidy-14}

[ -f build/tidy/CMakeCache.txt ] || say "configuring the tidy build (compile commands only)"
cmake --preset tidy >/dev/null
total=$(grep -c '"file":' build/tidy/compile_commands.json)
say "checking $total sources with clang-tidy, $jobs at a time"
status=0
checked=0
# The runner names each file it starts, and clang-tidy counts the warnings that it suppressed (those in
# dependencies' headers); both become the progress line. Findings pass as they are.
"$runner" -p build/tidy -j "$jobs" -quiet 2>&1 | while IFS= read -r line; do
  if [[ $line =~ ^clang-tidy[-0-9]*\  ]]; then
    checked=$((checked + 1))
    progress "clang-tidy" "$checked" "$total" sources
  elif [[ ! $line =~ ^[0-9]+\ warnings?\ generated\.$ ]]; then
    printf '%s\n' "$line"
  fi
done || status=$?
[ -t 2 ] && printf '\n' >&2
if [ "$status" -ne 0 ]; then
  say "clang-tidy found something to mend (above)"
  exit 1
fi
say "clang-tidy: no findings"
