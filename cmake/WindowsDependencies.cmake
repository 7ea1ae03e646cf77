# The Windows build's dependencies: static libraries that scripts/setup-windows.sh cross-built into the
# dependency cache, MinGW-w64's own zlib, and the inference runtimes' Windows DLLs. Targets have the names
# of the Linux build's, so the rooms do not tell the two apart; cmake/Dependencies.cmake finds the ones that
# both builds find alike (jsoncpp, the clipper, GoogleTest) once the search roots below are set.
include(${PROJECT_SOURCE_DIR}/cmake/DependencyCache.cmake)

set(VINDRAL_MINGW_DEPS "${VINDRAL_CACHE}/mingw")
set(roots libjpeg-turbo-2.1.5 libpng-1.6.39 jsoncpp-1.9.5 clipper-6.4.2 opencv-4.6.0 googletest-1.12.1 morvex-2.9.0)
foreach(root ${roots})
  if(NOT EXISTS "${VINDRAL_MINGW_DEPS}/${root}/.key")
    message(FATAL_ERROR "${VINDRAL_MINGW_DEPS}/${root} is missing: run scripts/setup-windows.sh (make windows does)")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${VINDRAL_MINGW_DEPS}/${root}")
endforeach()

# zlib linked into the binaries, so that no zlib1.dll is needed beside them.
find_library(VINDRAL_ZLIB_STATIC NAMES libz.a REQUIRED)
find_path(VINDRAL_ZLIB_INCLUDE zlib.h REQUIRED)
set(ZLIB_LIBRARY "${VINDRAL_ZLIB_STATIC}" CACHE FILEPATH "zlib, static")
set(ZLIB_INCLUDE_DIR "${VINDRAL_ZLIB_INCLUDE}" CACHE PATH "zlib's header")

# OpenCV's static libraries, each with what it needs after it on the link line.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(VINDRAL_PNG_LIBRARY libpng16.a REQUIRED)
find_library(VINDRAL_JPEG_LIBRARY libjpeg.a REQUIRED)
set(needs_core "${VINDRAL_ZLIB_STATIC}")
set(needs_imgproc opencv::core)
set(needs_imgcodecs opencv::imgproc "${VINDRAL_JPEG_LIBRARY}" "${VINDRAL_PNG_LIBRARY}" "${VINDRAL_ZLIB_STATIC}")
foreach(module core imgproc imgcodecs)
  find_library(OPENCV_${module}_STATIC libopencv_${module}.a REQUIRED)
  add_library(opencv::${module} STATIC IMPORTED)
  set_target_properties(opencv::${module} PROPERTIES
    IMPORTED_LOCATION ${OPENCV_${module}_STATIC}
    INTERFACE_INCLUDE_DIRECTORIES ${OPENCV_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "${needs_${module}}")
endforeach()
# The example and the benchmark look the codecs up by this name.
set(OPENCV_imgcodecs_LIBRARY opencv::imgcodecs CACHE STRING "OpenCV's image codecs")

# The inference runtimes: OpenVINO's C interface, the runtime, its threading library, the CPU plugin (found
# by file name beside the runtime) and the reader of IR files, from the win_amd64 wheel; TensorFlow Lite's
# DLL under the name morvex.dll, which the library imports through an import library of that name. Both
# are copied beside the library in the build folder, where Windows finds them.
set(VINDRAL_OPENVINO_ROOT "${VINDRAL_CACHE}/openvino-windows-2026.4.1/openvino")
set(VINDRAL_MORVEX_ROOT "${VINDRAL_MINGW_DEPS}/morvex-2.9.0")
set(VINDRAL_TFLITE_ROOT "${VINDRAL_CACHE}/tflite-2.9.0")
set(VINDRAL_MODEL_PYTHON "${VINDRAL_CACHE}/python-models/bin/python")
foreach(required "${VINDRAL_OPENVINO_ROOT}/include/openvino/c/openvino.h"
                 "${VINDRAL_TFLITE_ROOT}/include/tensorflow/lite/c/c_api.h" "${VINDRAL_MODEL_PYTHON}")
  if(NOT EXISTS "${required}")
    message(FATAL_ERROR "${required} is missing: run scripts/setup-runtimes.sh and scripts/setup-windows.sh")
  endif()
endforeach()
set(VINDRAL_OPENVINO_LIBS openvino_c.dll openvino.dll tbb12.dll openvino_intel_cpu_plugin.dll
  openvino_ir_frontend.dll)
list(TRANSFORM VINDRAL_OPENVINO_LIBS PREPEND "${VINDRAL_OPENVINO_ROOT}/libs/" OUTPUT_VARIABLE openvino_files)
vindral_ship_runtimes(${openvino_files} "${VINDRAL_MORVEX_ROOT}/morvex.dll")

set(VINDRAL_OPENVINO_INCLUDE "${VINDRAL_OPENVINO_ROOT}/include")
set(VINDRAL_TFLITE_INCLUDE "${VINDRAL_TFLITE_ROOT}/include")
# MinGW's linker takes a DLL as its own import library.
set(VINDRAL_OPENVINO_C_LIBRARY "${CMAKE_BINARY_DIR}/openvino_c.dll")
set(VINDRAL_RUNTIME_LIBRARIES "${VINDRAL_OPENVINO_C_LIBRARY}" "${VINDRAL_MORVEX_ROOT}/libmorvex.dll.a")
# OpenCV here has no threading library of its own: nothing has to come first.
set(VINDRAL_THREADING_LIBRARY "")

# What the DLL may import: system modules, which every Windows has, and the two runtimes beside it.
set(VINDRAL_WINDOWS_IMPORTS KERNEL32.dll msvcrt.dll ADVAPI32.dll SHELL32.dll USER32.dll ole32.dll OLEAUT32.dll
  bcrypt.dll PSAPI.DLL USERENV.dll WTSAPI32.dll SHLWAPI.dll openvino_c.dll morvex.dll)
