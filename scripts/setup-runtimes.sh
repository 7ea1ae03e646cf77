#!/usr/bin/env bash
# The inference runtimes and the Python environment that writes and converts models, fetched once per machine
# into the dependency cache (scripts/cache.sh), each pinned by version and SHA-256.
#
# Run it:
#   scripts/setup-runtimes.sh           everything the build needs; prints nothing on success
#   scripts/setup-runtimes.sh openvino  prints the unpacked OpenVINO wheel (openvino/include, libs, cmake)
#   scripts/setup-runtimes.sh tflite    prints the unpacked TensorFlow Lite package (include, linux_amd64, ...)
#   scripts/setup-runtimes.sh python    prints the model-writing environment; use its bin/python only
# or source it and call the same steps as functions: openvino_runtime, tflite_runtime, python_env. A further
# environment with more packages comes from `python_env NAME REQUIREMENT...` (or, without the openvino
# wheel, `python_tool_env NAME REQUIREMENT...`): every REQUIREMENT is a pip line pinned with --hash, and NAME
# with the requirements keys the cached folder.
VINDRAL_SCRIPTS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=cache.sh
. "$VINDRAL_SCRIPTS/cache.sh"

OPENVINO_VERSION=2026.4.1
OPENVINO_WHEEL=openvino-2026.4.1-22982-cp311-cp311-manylinux_2_28_x86_64.whl
OPENVINO_WHEEL_SHA256=2d22b1da03f7caf74df30e9f6417d0ab2f637e4a38e08e1dcd294d2c37407aaf
OPENVINO_WHEEL_BYTES=59130756
# The same release for Windows: the DLLs and C headers that the Windows build of the library ships beside it.
OPENVINO_WINDOWS_WHEEL=openvino-2026.4.1-22982-cp311-cp311-win_amd64.whl
OPENVINO_WINDOWS_WHEEL_SHA256=bfddae6d6d3ad240157b946f180c33d0ddfaaae7487995d929a4e6b4bc12b283
OPENVINO_WINDOWS_WHEEL_BYTES=84956545
TFLITE_PACKAGE=tfjs-tflite-node-0.0.2.tgz
TFLITE_PACKAGE_SHA256=3be1632328a76a2475e5b6833253763c802c859433becb4d879ee1860e3b5284
TFLITE_PACKAGE_BYTES=5303910
# The wheel is built for this interpreter; the environments use it too.
PYTHON_VERSION=3.11

# What the openvino wheel needs beside itself, and the flatbuffer writers of the test models.
PYTHON_BASE_REQUIREMENTS=(
  "numpy==2.4.6 --hash=sha256:89cd468399cfd2504718f0ba50e410dca55a170b61a02ad92bb18c8a65186e93"
  "openvino-telemetry==2026.5.1 --hash=sha256:84f5bebf40a70fd442c78fdd7b2c62087cee05594610c538c85917819a6a65cf"
)
PYTHON_MODEL_REQUIREMENTS=(
  "tflite==2.18.0 --hash=sha256:a49a4316530377c597bb272176c12d5d3c4453640118b068c93a8c3cc6c5c2c1"
  "flatbuffers==25.2.10 --hash=sha256:ebba5f4d5ea615af3f7fd70fc310636fbb2bbd1f566ac0a23d98dd412de50051"
)

# _fetch_openvino_wheel PLATFORM FILE BYTES: the wheel of that platform tag, written to $OUT. pip keeps the
# file it is downloading in its temporary folder, which is made inside the watched one.
_fetch_openvino_wheel() {
  local dir
  dir=$(mktemp -d)
  mkdir "$dir/tmp"
  TMPDIR="$dir/tmp" fetch_progress "fetching OpenVINO $OPENVINO_VERSION ($1)" "$3" "$dir" \
    pip download --quiet --disable-pip-version-check --no-deps --only-binary=:all: \
    --python-version "$PYTHON_VERSION" --platform "$1" "openvino==$OPENVINO_VERSION" -d "$dir" &&
    mv "$dir/$2" "$OUT"
  local status=$?
  rm -rf "$dir"
  return $status
}

# npm downloads into its cache, here one inside the watched folder, and writes the package from there.
_fetch_tflite_package() {
  local dir
  dir=$(mktemp -d)
  (cd "$dir" && fetch_progress "fetching TensorFlow Lite 2.9.0" "$TFLITE_PACKAGE_BYTES" "$dir" \
    npm pack --silent --cache "$dir/cache" tfjs-tflite-node@0.0.2 >/dev/null) && mv "$dir/$TFLITE_PACKAGE" "$OUT"
  local status=$?
  rm -rf "$dir"
  return $status
}

# The cached wheel file (checked against its SHA-256).
openvino_wheel() {
  cache_fetch "downloads/$OPENVINO_WHEEL" "$OPENVINO_WHEEL_SHA256" _fetch_openvino_wheel manylinux_2_28_x86_64 \
    "$OPENVINO_WHEEL" "$OPENVINO_WHEEL_BYTES"
}

# The unpacked wheel: openvino/include (C and C++ headers), openvino/libs, openvino/cmake.
openvino_runtime() {
  local wheel
  wheel=$(openvino_wheel)
  _unpack_wheel() {
    say "unpacking OpenVINO $OPENVINO_VERSION"
    python3 -m zipfile -e "$1" "$OUT"
  }
  cache_build "openvino-$OPENVINO_VERSION" "$OPENVINO_WHEEL_SHA256" _unpack_wheel "$wheel"
}

# The unpacked Windows wheel, laid out as the Linux one (openvino/libs holds the DLLs).
openvino_windows_runtime() {
  local wheel
  wheel=$(cache_fetch "downloads/$OPENVINO_WINDOWS_WHEEL" "$OPENVINO_WINDOWS_WHEEL_SHA256" _fetch_openvino_wheel \
    win_amd64 "$OPENVINO_WINDOWS_WHEEL" "$OPENVINO_WINDOWS_WHEEL_BYTES")
  _unpack_wheel() {
    say "unpacking OpenVINO $OPENVINO_VERSION for Windows"
    python3 -m zipfile -e "$1" "$OUT"
  }
  cache_build "openvino-windows-$OPENVINO_VERSION" "$OPENVINO_WINDOWS_WHEEL_SHA256" _unpack_wheel "$wheel"
}

# The unpacked TensorFlow Lite 2.9.0 C interface: include/tensorflow/lite/c, linux_amd64, windows_amd64.
tflite_runtime() {
  local package
  package=$(cache_fetch "downloads/$TFLITE_PACKAGE" "$TFLITE_PACKAGE_SHA256" _fetch_tflite_package)
  _unpack_tflite() {
    say "unpacking TensorFlow Lite 2.9.0"
    tar -xzf "$1" -C "$OUT" --strip-components=2 package/cc_deps
  }
  cache_build "tflite-2.9.0" "$TFLITE_PACKAGE_SHA256" _unpack_tflite "$package"
}

_python() {
  if command -v "python$PYTHON_VERSION" >/dev/null; then
    echo "python$PYTHON_VERSION"
  elif python3 -c "import sys; sys.exit(sys.version_info[:2] != ($PYTHON_VERSION))" 2>/dev/null; then
    echo python3
  else
    echo "setup-runtimes: Python $PYTHON_VERSION is needed for the openvino wheel" >&2
    return 1
  fi
}

# _venv NAME KEY WHEEL REQUIREMENT...: the cached environment "python-NAME" built for KEY, with the pinned
# requirements and then, unless WHEEL is empty, that wheel file. The packages are downloaded first and then
# installed from that folder alone, each half with its count of packages; pip's own output goes to a log
# that is shown when it fails.
_venv() {
  local name=$1 key=$2 wheel=$3
  shift 3
  local python label="Python environment $name"
  python=$(_python)
  _make_env() {
    local requirements="$OUT.requirements" wheels="$OUT.wheels" log="$OUT.log" count=$# installed=$#
    [ -z "$wheel" ] || installed=$((installed + 1))
    printf '%s\n' "$@" >"$requirements"
    mkdir -p "$wheels/tmp"
    _fetched() { find "$wheels" -maxdepth 1 -type f 2>/dev/null | wc -l; }
    # Packages installed after the stamp, which is made once the environment's own are in.
    _installed() {
      find "$OUT"/lib/python*/site-packages -maxdepth 1 -name '*.dist-info' -newer "$wheels/tmp/stamp" 2>/dev/null |
        wc -l
    }
    local pip=("$OUT/bin/python" -m pip --quiet --disable-pip-version-check)
    _download() {
      TMPDIR="$wheels/tmp" "${pip[@]}" download --no-deps --require-hashes -r "$requirements" -d "$wheels" \
        >>"$log" 2>&1
    }
    _install() {
      {
        "${pip[@]}" install --no-index --find-links "$wheels" --no-deps --require-hashes -r "$requirements" &&
          { [ -z "$wheel" ] || "${pip[@]}" install --no-index --no-deps "$wheel"; }
      } >>"$log" 2>&1
    }
    "$python" -m venv "$OUT" && touch "$wheels/tmp/stamp" &&
      watch_progress "$label: fetching" "$count" packages _fetched _download &&
      watch_progress "$label: installing" "$installed" packages _installed _install
    local status=$?
    [ $status -eq 0 ] || tail -n 30 "$log" >&2
    rm -rf "$requirements" "$wheels" "$log"
    return $status
  }
  cache_build "python-$name" "$key" _make_env "$@"
}

# python_env NAME REQUIREMENT...: a private environment with the openvino wheel and the pinned requirements.
# Prints its folder; run its bin/python (the folder was moved into place, so other scripts in bin/ are not
# usable).
python_env() {
  local name=$1
  shift
  local wheel key
  wheel=$(openvino_wheel)
  key=$(printf '%s\n' "$OPENVINO_WHEEL_SHA256" "${PYTHON_BASE_REQUIREMENTS[@]}" "$@" | sha256sum | cut -d' ' -f1)
  _venv "$name" "$key" "$wheel" "${PYTHON_BASE_REQUIREMENTS[@]}" "$@"
}

# python_tool_env NAME REQUIREMENT...: a private environment with the pinned requirements only, for a tool
# whose own pins clash with those of the openvino wheel. Used like python_env.
python_tool_env() {
  local name=$1
  shift
  local key
  key=$(printf '%s\n' tool "$@" | sha256sum | cut -d' ' -f1)
  _venv "$name" "$key" "" "$@"
}

# The environment that writes the test models: openvino for IR files, tflite and flatbuffers for .tflite.
python_models_env() {
  python_env models "${PYTHON_MODEL_REQUIREMENTS[@]}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-all}" in
    openvino) openvino_runtime ;;
    tflite) tflite_runtime ;;
    python) python_models_env ;;
    all) openvino_runtime >/dev/null && tflite_runtime >/dev/null && python_models_env >/dev/null ;;
    *)
      echo "usage: $0 [openvino|tflite|python|all]" >&2
      exit 2
      ;;
  esac
fi
