#!/usr/bin/env bash
# Installs the distribution packages the build needs, naming each one it installs. Debian 12 package names.
#   scripts/setup-deps.sh           the Linux build's
#   scripts/setup-deps.sh windows   the Windows build's too: the MinGW-w64 cross compiler and its tools, the
#                                   test framework's and the source packages' tools, and Wine to run the tests
#   scripts/setup-deps.sh peer      the benchmark's too: Tesseract and its English model, one of the peers
set -euo pipefail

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

# APT's own output goes to a log, shown when it fails.
echo "vindral: installing ${#missing[@]} distribution packages: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! {
  $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
} >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  exit 1
fi
