# The inference runtimes, unpacked into the dependency cache by scripts/setup-runtimes.sh (run by `make`).
# Their libraries are copied beside the library in the build folder, where every binary finds them through
# its RPATH ($ORIGIN).
include(${PROJECT_SOURCE_DIR}/cmake/DependencyCache.cmake)

set(VINDRAL_OPENVINO_ROOT "${VINDRAL_CACHE}/openvino-2026.4.1/openvino")
set(VINDRAL_TFLITE_ROOT "${VINDRAL_CACHE}/tflite-2.9.0")
set(VINDRAL_MODEL_PYTHON "${VINDRAL_CACHE}/python-models/bin/python")
foreach(required "${VINDRAL_OPENVINO_ROOT}/include/openvino/c/openvino.h"
                 "${VINDRAL_TFLITE_ROOT}/include/tensorflow/lite/c/c_api.h" "${VINDRAL_MODEL_PYTHON}")
  if(NOT EXISTS "${required}")
    message(FATAL_ERROR "${required} is missing: run scripts/setup-runtimes.sh (make does)")
  endif()
endforeach()

# What a process needs of OpenVINO: the C interface, the runtime, its threading library, the CPU plugin
# (found by file name beside the runtime) and the reader of IR files.
set(VINDRAL_OPENVINO_LIBS libopenvino_c.so.2641 libopenvino.so.2641 libtbb.so.12
  libopenvino_intel_cpu_plugin.so libopenvino_ir_frontend.so.2641)
list(TRANSFORM VINDRAL_OPENVINO_LIBS PREPEND "${VINDRAL_OPENVINO_ROOT}/libs/" OUTPUT_VARIABLE openvino_files)
vindral_ship_runtimes(${openvino_files} "${VINDRAL_TFLITE_ROOT}/linux_amd64/libtensorflowlite_c.so")

# Headers for the one source that calls each runtime, and the libraries that whatever holds the inference
# room links.
set(VINDRAL_OPENVINO_INCLUDE "${VINDRAL_OPENVINO_ROOT}/include")
set(VINDRAL_TFLITE_INCLUDE "${VINDRAL_TFLITE_ROOT}/include")
set(VINDRAL_OPENVINO_C_LIBRARY "${CMAKE_BINARY_DIR}/libopenvino_c.so.2641")
set(VINDRAL_RUNTIME_LIBRARIES "${VINDRAL_OPENVINO_C_LIBRARY}" "${CMAKE_BINARY_DIR}/libtensorflowlite_c.so")
# OpenVINO's threading library, which the system's OpenCV needs under the same name. A process holds one
# library per name, and the first needed wins: the library names this copy itself, ahead of OpenCV.
set(VINDRAL_THREADING_LIBRARY "${CMAKE_BINARY_DIR}/libtbb.so.12")
