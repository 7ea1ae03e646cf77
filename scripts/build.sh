#!/usr/bin/env bash
# Configures and builds one preset of CMakePresets.json, saying so: scripts/build.sh PRESET JOBS. The
# compiler's messages pass as they are. On a terminal the build tool keeps its progress on one line of its
# own; otherwise its line per step becomes a plain progress line per quarter, so that a log of a fresh build
# holds its messages and not a few hundred names of objects.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=cache.sh
. "$here/cache.sh"
cd "$here/.."
preset=$1 jobs=$2

[ -f "build/$preset/CMakeCache.txt" ] || say "configuring the $preset build"
cmake --preset "$preset" >/dev/null
say "building the $preset preset with $jobs jobs"
if [ -t 2 ]; then
  cmake --build --preset "$preset" -j "$jobs" >&2
else
  cmake --build --preset "$preset" -j "$jobs" 2>&1 | while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]]; then
      progress "building the $preset preset" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" steps
    else
      printf '%s\n' "$line" >&2
    fi
  done
fi
