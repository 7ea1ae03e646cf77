#!/usr/bin/env bash
# Runs the Windows build's programs under Wine, in a prefix of the build's own (made on first use: 5 s and
# 0.7 GB), so that nothing of the user's own Wine set-up is read or changed.
#
#   scripts/wine.sh run PREFIX PROGRAM [ARGUMENT...]
#       runs one program; the Windows build's CMake runs every test and discovery through this
#   scripts/wine.sh served PREFIX COMMAND [ARGUMENT...]
#       runs COMMAND with one Wine server kept alive for the prefix all along, and stops it after: each
#       program then starts in a tenth of a second instead of two and a half
#
# Wine's own messages are off (WINEDEBUG=-all) unless WINEDEBUG says otherwise.
set -euo pipefail

usage() {
  echo "usage: $0 run|served PREFIX COMMAND [ARGUMENT...]" >&2
  exit 2
}
[ $# -ge 3 ] || usage
mode=$1 prefix=$2
shift 2
mkdir -p "$prefix"
export WINEPREFIX
WINEPREFIX=$(cd "$prefix" && pwd)
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine passes no HOME on: the programs find set-up's dependency cache (the OCR models) through this.
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}"
# No installer for Wine's browser or .NET runtime is offered while the prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Makes the prefix once, under a lock, since several tests may start at the same moment.
prepare() {
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot --init >/dev/null 2>&1
      wineserver --wait
    fi
  ) 9>"$WINEPREFIX.lock"
}

case "$mode" in
  run)
    prepare
    exec wine "$@"
    ;;
  served)
    prepare
    wineserver --persistent
    # Wine's own background services start now, away from COMMAND's pipes: started by a test, they would
    # hold its output open after it ended.
    wine wineboot </dev/null >/dev/null 2>&1
    status=0
    "$@" || status=$?
    wineserver --kill || true
    exit $status
    ;;
  *) usage ;;
esac
