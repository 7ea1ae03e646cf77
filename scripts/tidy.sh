#!/usr/bin/env bash
# Runs clang-tidy over every source that the tidy preset compiles (library, tests, benchmarks, examples,
# fuzz targets), and over the Windows layer and its tests where the Windows build exists, with the checks of
# .clang-tidy: scripts/tidy.sh JOBS. Prints the findings, with a progress
# line instead of a line per file, and fails when there is any.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=cache.sh
. "$here/cache.sh"
cd "$here/.."
jobs=$1
runner=${VINDRAL_RUN_CLANG_TIDY:-run-clang-tidy-14}

# Checks the sources of one compile-commands folder that match a pattern: check FOLDER PATTERN
# [clang-tidy argument...]. The runner names each file it starts, and clang-tidy counts the warnings that it
# suppressed (those in dependencies' headers); both become the progress line. Findings pass as they are.
status=0
check() {
  local folder=$1 pattern=$2
  shift 2
  local extra=() argument total checked=0
  for argument in "$@"; do extra+=(-extra-arg="$argument"); done
  total=$(grep -o '"file": *"[^"]*"' "$folder/compile_commands.json" | sed 's/^"file": *"//; s/"$//' |
    grep -cE "$pattern" || true)
  say "checking $total sources of $folder with clang-tidy, $jobs at a time"
  "$runner" -p "$folder" -j "$jobs" -quiet "${extra[@]}" "$pattern" 2>&1 | while IFS= read -r line; do
    if [[ $line =~ ^clang-tidy[-0-9]*\  ]]; then
      checked=$((checked + 1))
      progress "clang-tidy" "$checked" "$total" sources
    elif [[ ! $line =~ [0-9]+\ warnings?\ generated\.$ ]]; then
      printf '%s\n' "$line"
    fi
  done || status=$?
  [ -t 2 ] && printf '\n' >&2
  return 0
}

[ -f build/tidy/CMakeCache.txt ] || say "configuring the tidy build (compile commands only)"
cmake --preset tidy >/dev/null
check build/tidy '.'

# The Windows layer and its tests, from the Windows build's compile commands where that build exists: Clang
# reads them for the MinGW-w64 target with the cross compiler's own C++ library, and without the build's
# precompiled headers, which are GCC's.
if [ -f build/windows/compile_commands.json ] && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  mkdir -p build/tidy-windows
  python3 - build/windows/compile_commands.json build/tidy-windows/compile_commands.json <<'PY'
import json, re, sys
commands = json.load(open(sys.argv[1]))
for entry in commands:
    entry["command"] = re.sub(r" -include \S+cmake_pch\.hxx| -Winvalid-pch| -fno-keep-inline-dllexport", "",
                              entry["command"])
json.dump(commands, open(sys.argv[2], "w"), indent=1)
PY
  library=$(x86_64-w64-mingw32-g++-posix -print-file-name=include)/c++
  check build/tidy-windows '/win32/[^/]*\.cpp$' --target=x86_64-w64-mingw32 -nostdinc++ \
    -isystem"$library" -isystem"$library/x86_64-w64-mingw32" -Wno-unknown-warning-option
else
  say "no Windows build (make windows): its layer is not checked"
fi

if [ "$status" -ne 0 ]; then
  say "clang-tidy found something to mend (above)"
  exit 1
fi
say "clang-tidy: no findings"
