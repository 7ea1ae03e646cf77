#!/usr/bin/env bash
# Installs the distribution packages the build needs, naming each one it installs. Debian 12 package names.
set -euo pipefail

packages=(cmake ninja-build g++ clang ccache clang-format pkg-config
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libjsoncpp-dev libpolyclipping-dev
  libgtest-dev libbenchmark-dev openssl
  zlib1g-dev libarchive-tools unzip python3 python3-venv python3-pip)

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
