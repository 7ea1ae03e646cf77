#!/usr/bin/env bash
# Installs the distribution packages the build needs, naming each one it installs. Debian 12 package names.
#   scripts/setup-deps.sh           the Linux build's
#   scripts/setup-deps.sh windows   the Windows build's too: the MinGW-w64 cross compiler and its tools, the
#                                   test framework's and the source packages' tools, and Wine to run the tests
#   scripts/setup-deps.sh peer      the benchmark's too: Tesseract and its English model, one of the peers
set -euo pipefail
# shellcheck source=cache.sh
. "$(cd "$(dirname "$0")" && pwd)/cache.sh"

# clang-tidy and Clang's runtimes (its sanitizers and libFuzzer, which Debian only recommends) serve the
# checks and fuzz targets that CI runs.
packages=(cmake ninja-build g++ clang libclang-rt-14-dev clang-tidy ccache clang-format pkg-config
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libjsoncpp-dev libpolyclipping-dev
  libgtest-dev libbenchmark-dev openssl
  zlib1g-dev libarchive-tools unzip python3 python3-venv python3-pip)
case "${1:-}" in
  windows)
    packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
      libz-mingw-w64-dev googletest dpkg-dev wine wine64)
    ;;
  peer) packages+=(tesseract-ocr tesseract-ocr-eng) ;;
esac

# Set-up fetches packages of the npm registry with npm, which Debian packages on its own; a Node.js of another
# origin brings its own npm (and conflicts with Debian's), so npm is wanted only when no npm command is there.
commands=(npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
for command in "${commands[@]}"; do
  command -v "$command" >/dev/null || missing+=("$command")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# APT's own output goes to a log, shown when it fails. Its status lines, which it writes to standard output
# beside that output (sudo passes no further descriptor), become a progress line for the download and one for
# the installation; every other line goes on to the log.
say "installing the missing distribution packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
apt_progress() {
  local line kind percent phase=""
  while IFS= read -r line; do
    IFS=: read -r kind _ percent _ <<<"$line"
    case $kind in
      dlstatus) kind="downloading the distribution packages" ;;
      pmstatus) kind="installing the distribution packages" ;;
      *)
        printf '%s\n' "$line" >>"$log"
        continue
        ;;
    esac
    if [ "$kind" != "$phase" ]; then
      [ -z "$phase" ] || [ ! -t 2 ] || echo >&2
      phase=$kind _progress_quarter=-1
    fi
    percent=${percent%%.*}
    progress "$kind" "${percent:-0}" 100 %
  done
}
if ! {
  $sudo apt-get update -qq >"$log" 2>&1 &&
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o APT::Status-Fd=1 \
      "${missing[@]}" 2>>"$log" | apt_progress
}; then
  [ ! -t 2 ] || echo >&2
  tail -n 30 "$log" >&2
  exit 1
fi
# APT's last status comes before its last step; the line ends at the whole once APT has.
progress "installing the distribution packages" 100 100 %
[ ! -t 2 ] || echo >&2
