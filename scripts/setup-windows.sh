#!/usr/bin/env bash
# What the Windows build needs beyond the distribution's packages, made once per machine in the dependency
# cache (scripts/cache.sh): Debian 12's sources of the image codecs, the image library, the JSON reader and the
# polygon clipper, and the test framework, cross-built with MinGW-w64 as static libraries; the inference
# runtimes' Windows files beside them. Each folder is keyed by its version and by the recipe below, so that a
# changed recipe rebuilds it. One line per step on standard error.
#
#   scripts/setup-windows.sh    everything `make windows` needs (after `scripts/setup-deps.sh windows`)
#
# The Windows build of the library, cmake/WindowsDependencies.cmake, finds each folder under the names below.
set -euo pipefail
VINDRAL_SCRIPTS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=setup-runtimes.sh
. "$VINDRAL_SCRIPTS/setup-runtimes.sh"

TOOLCHAIN="$VINDRAL_SCRIPTS/../cmake/MinGW.cmake"
MINGW_ROOT=/usr/x86_64-w64-mingw32
JOBS=${JOBS:-$(nproc)}

# Debian source package, upstream version and the folder name in the cache, per dependency. The Debian
# revision is whatever the archive serves for that upstream version; apt checks it against the archive's
# signed index.
JPEG=(libjpeg-turbo 2.1.5 mingw/libjpeg-turbo-2.1.5)
PNG=(libpng1.6 1.6.39 mingw/libpng-1.6.39)
JSONCPP=(libjsoncpp 1.9.5 mingw/jsoncpp-1.9.5)
CLIPPER=(libpolyclipping 6.4.2 mingw/clipper-6.4.2)
OPENCV=(opencv 4.6.0+dfsg mingw/opencv-4.6.0)
# The test framework comes from the distribution's source package (googletest), already unpacked.
GTEST_SOURCE=/usr/src/googletest
GTEST_FOLDER=mingw/googletest-1.12.1

# A private APT configuration whose only sources are the source archives of the system's own Debian
# archives, so that `apt-get source` works without touching the system's lists.
_apt_config() {
  local dir="$VINDRAL_CACHE/apt-sources"
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Origin: Debian' 'Identifier: Packages' |
    sort -u | while read -r uri release component; do
    echo "deb-src $uri $release $component"
  done >"$dir/sources.list"
  if [ ! -s "$dir/sources.list" ]; then
    echo "setup-windows: the system names no Debian archive to take sources from" >&2
    return 1
  fi
  cat >"$dir/apt.conf" <<EOF
Dir::Etc::SourceList "$dir/sources.list";
Dir::Etc::SourceParts "/dev/null";
Dir::State::Lists "$dir/lists";
Dir::Cache "$dir/cache";
APT::Sandbox::User "root";
EOF
  echo "$dir/apt.conf"
}

# The source indexes are read once per run of this script, and only when something is built.
export VINDRAL_SETUP_RUN="${VINDRAL_SETUP_RUN:-$$-$(date +%s)}"
# _debian_source PACKAGE VERSION: unpacks that source package of the upstream VERSION into the current
# folder and prints the folder it made.
_debian_source() {
  local package=$1 version=$2 config stamp="$VINDRAL_CACHE/apt-sources/updated"
  config=$(_apt_config)
  if [ "$(cat "$stamp" 2>/dev/null)" != "$VINDRAL_SETUP_RUN" ]; then
    APT_CONFIG="$config" apt-get update -qq >&2 && echo "$VINDRAL_SETUP_RUN" >"$stamp"
  fi
  local full
  full=$(APT_CONFIG="$config" apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' |
    grep -E "^([0-9]+:)?${version//+/\\+}-" | sort -V | tail -n 1)
  if [ -z "$full" ]; then
    echo "setup-windows: the archive has no $package $version" >&2
    return 1
  fi
  # apt hands the download to its own user, which must reach the folder.
  chmod go+rx "$PWD"
  if ! APT_CONFIG="$config" apt-get source -q "$package=$full" >"$package.log" 2>&1; then
    cat "$package.log" >&2
    return 1
  fi
  echo "$PWD/$package-$version"
}

# _cmake_build SOURCE PREFIX ARGUMENTS...: configures, builds and installs a CMake project for Windows.
_cmake_build() {
  local source=$1 prefix=$2
  shift 2
  local log="$source/build-windows.log"
  if ! { cmake -S "$source" -B "$source/build-windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
    cmake --build "$source/build-windows" -j "$JOBS" && cmake --install "$source/build-windows"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    return 1
  fi
}

_build_jpeg() {
  local source
  source=$(_debian_source "${JPEG[0]}" "${JPEG[1]}") &&
    _cmake_build "$source" "$OUT" -DWITH_SIMD=OFF -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF
}

_build_png() {
  local source
  source=$(_debian_source "${PNG[0]}" "${PNG[1]}") &&
    _cmake_build "$source" "$OUT" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
      -DZLIB_LIBRARY="$MINGW_ROOT/lib/libz.a" -DZLIB_INCLUDE_DIR="$MINGW_ROOT/include"
}

_build_jsoncpp() {
  local source
  source=$(_debian_source "${JSONCPP[0]}" "${JSONCPP[1]}") &&
    _cmake_build "$source" "$OUT" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
      -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF
}

# The clipper's own CMake installs a shared library only: its one source is compiled here.
_build_clipper() {
  local source
  source=$(_debian_source "${CLIPPER[0]}" "${CLIPPER[1]}") &&
    mkdir -p "$OUT/include/polyclipping" "$OUT/lib" &&
    cp "$source/cpp/clipper.hpp" "$OUT/include/polyclipping/" &&
    x86_64-w64-mingw32-g++-posix -O2 -DNDEBUG -c "$source/cpp/clipper.cpp" -o "$source/clipper.o" &&
    x86_64-w64-mingw32-gcc-ar-posix rcs "$OUT/lib/libpolyclipping.a" "$source/clipper.o"
}

# OpenCV's core, image processing and codecs. Debian's source has no bundled third-party code, so every
# codec but PNG, JPEG and the built-in ones is off; zlib is MinGW's static one (else zlib1.dll is needed);
# no version in the library names; the parallel framework is POSIX threads (else none: one thread); no CPU
# dispatch, since GCC for Windows cannot align the stack for AVX code.
_build_opencv() {
  local source jpeg=$1 png=$2 off=()
  source=$(_debian_source "${OPENCV[0]}" "${OPENCV[1]}") || return 1
  for feature in IPP ITT ADE PROTOBUF QUIRC LAPACK EIGEN OPENCL OPENCLAMDFFT OPENCLAMDBLAS VA VA_INTEL DSHOW \
    MSMF MSMF_DXVA DIRECTX VTK FFMPEG GSTREAMER WIN32UI 1394 TIFF WEBP JASPER OPENJPEG OPENEXR GDAL GDCM \
    OBSENSOR CUDA TBB OPENMP HPX GTK QT OPENGL VULKAN CAROTENE FLATBUFFERS; do
    off+=("-DWITH_$feature=OFF")
  done
  _cmake_build "$source" "$OUT" -DBUILD_LIST=core,imgproc,imgcodecs -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DBUILD_opencv_apps=OFF \
    -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF -DBUILD_ZLIB=OFF -DBUILD_PNG=OFF -DBUILD_JPEG=OFF \
    -DBUILD_TIFF=OFF -DBUILD_WEBP=OFF -DBUILD_OPENJPEG=OFF -DBUILD_JASPER=OFF -DBUILD_OPENEXR=OFF \
    -DBUILD_PROTOBUF=OFF -DBUILD_ITT=OFF -DBUILD_IPP_IW=OFF "${off[@]}" -DWITH_PNG=ON -DWITH_JPEG=ON \
    -DZLIB_LIBRARY="$MINGW_ROOT/lib/libz.a" -DZLIB_INCLUDE_DIR="$MINGW_ROOT/include" \
    -DPNG_LIBRARY="$png/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$png/include" \
    -DJPEG_LIBRARY="$jpeg/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$jpeg/include" \
    -DOPENCV_DLLVERSION= -DOPENCV_DEBUG_POSTFIX= -DHAVE_PTHREAD=1 -DWITH_PTHREADS_PF=ON -DCPU_DISPATCH= \
    -DOPENCV_GENERATE_PKGCONFIG=OFF -DOPENCV_PYTHON_SKIP_DETECTION=ON -DINSTALL_CREATE_DISTRIB=OFF -DOpenCV_INSTALL_BINARIES_PREFIX= \
    -DOPENCV_LIB_INSTALL_PATH=lib -DOPENCV_3P_LIB_INSTALL_PATH=lib -DOPENCV_CONFIG_INSTALL_PATH=lib/cmake/opencv4 \
    -DOPENCV_INCLUDE_INSTALL_PATH=include/opencv4 -DOPENCV_BIN_INSTALL_PATH=bin \
    -DOPENCV_OTHER_INSTALL_PATH=share/opencv4 -DOPENCV_LICENSES_INSTALL_PATH=share/licenses/opencv4
}

_build_gtest() {
  local source="$PWD/googletest"
  cp -r "$GTEST_SOURCE" "$source" && _cmake_build "$source" "$OUT" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
}

# _dependency LABEL FOLDER BUILDER DEPENDENCY...: the cached FOLDER, built by BUILDER in a scratch folder
# (with the cached folders of its dependencies as arguments) when its key changed: the compiler, the
# recipe's text and the keys of the dependencies.
_dependency() {
  local label=$1 folder=$2 builder=$3
  shift 3
  local key started
  key=$({
    x86_64-w64-mingw32-g++-posix --version | head -n 1
    declare -f _debian_source _cmake_build "$builder"
    for argument in "$@"; do cat "$argument/.key"; done
  } | sha256sum | cut -d' ' -f1)
  if [ -f "$VINDRAL_CACHE/$folder/.key" ] && [ "$(cat "$VINDRAL_CACHE/$folder/.key")" = "$key" ]; then
    say "$label: cached"
    echo "$VINDRAL_CACHE/$folder"
    return 0
  fi
  say "$label: cross-building"
  started=$SECONDS
  _in_scratch() {
    local scratch status
    scratch=$(mktemp -d)
    (cd "$scratch" && "$@")
    status=$?
    rm -rf "$scratch"
    return $status
  }
  cache_build "$folder" "$key" _in_scratch "$builder" "$@"
  say "$label: built in $((SECONDS - started)) s"
}

# The OpenVINO DLLs and C headers from the win_amd64 wheel, and TensorFlow Lite's Windows DLL with an import
# library under the module name morvex.dll, which is the name the library imports it by.
_make_morvex() {
  local dll=$1
  cp "$dll" "$OUT/morvex.dll" &&
    (cd "$OUT" && gendef - morvex.dll 2>/dev/null | sed 's/^LIBRARY .*/LIBRARY "morvex.dll"/' >morvex.def) &&
    grep -q '^LIBRARY "morvex.dll"' "$OUT/morvex.def" &&
    x86_64-w64-mingw32-dlltool -d "$OUT/morvex.def" -D morvex.dll -l "$OUT/libmorvex.dll.a"
}

windows_runtimes() {
  say "OpenVINO $OPENVINO_VERSION for Windows"
  openvino_windows_runtime >/dev/null
  say "TensorFlow Lite's Windows DLL as morvex.dll"
  local tflite
  tflite=$(tflite_runtime)
  cache_build mingw/morvex-2.9.0 "$TFLITE_PACKAGE_SHA256" _make_morvex "$tflite/windows_amd64/tensorflowlite_c.dll" \
    >/dev/null
}

windows_dependencies() {
  local jpeg png
  jpeg=$(_dependency "libjpeg-turbo ${JPEG[1]}" "${JPEG[2]}" _build_jpeg)
  png=$(_dependency "libpng ${PNG[1]}" "${PNG[2]}" _build_png)
  _dependency "jsoncpp ${JSONCPP[1]}" "${JSONCPP[2]}" _build_jsoncpp >/dev/null
  _dependency "clipper ${CLIPPER[1]}" "${CLIPPER[2]}" _build_clipper >/dev/null
  _dependency "OpenCV ${OPENCV[1]} (core, imgproc, imgcodecs)" "${OPENCV[2]}" _build_opencv "$jpeg" "$png" >/dev/null
  _dependency "GoogleTest 1.12.1" "$GTEST_FOLDER" _build_gtest >/dev/null
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  windows_dependencies
  windows_runtimes
fi
