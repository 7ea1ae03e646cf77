#!/usr/bin/env bash
# Installs the distribution packages the build needs, naming each one it installs. Debian 12 package names.
#   scripts/setup-deps.sh           the Linux build's
#   scripts/setup-deps.sh windows   the Windows build's too: the MinGW-w64 cross compiler and its tools, the
#                                   test framework's and the source packages' tools, and Wine to run the tests
set -euo pipefail

packages=(cmake ninja-build g++ clang ccache clang-format pkg-config
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libjsoncpp-dev libpolyclipping-dev
  libgtest-dev libbenchmark-dev openssl
  zlib1g-dev libarchive-tools unzip python3 python3-venv python3-pip)
if [ "${1:-}" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    libz-mingw-w64-dev googletest dpkg-dev wine wine64)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
