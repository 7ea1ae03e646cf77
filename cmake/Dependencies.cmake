# Dependencies from the distribution's packages (Debian 12 names in scripts/setup-deps.sh). The Windows build
# has static ones cross-built into the dependency cache, under the same target names.
if(WIN32)
  include(cmake/WindowsDependencies.cmake)
else()
  # OpenCV's core and imgproc development packages carry no CMake package of their own.
  find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
  foreach(module core imgproc)
    find_library(OPENCV_${module}_LIBRARY opencv_${module} REQUIRED)
    add_library(opencv::${module} UNKNOWN IMPORTED)
    set_target_properties(opencv::${module} PROPERTIES
      IMPORTED_LOCATION ${OPENCV_${module}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${OPENCV_INCLUDE_DIR})
  endforeach()
  set_property(TARGET opencv::imgproc PROPERTY INTERFACE_LINK_LIBRARIES opencv::core)
endif()

find_package(jsoncpp CONFIG REQUIRED)

find_path(CLIPPER_INCLUDE_DIR clipper.hpp PATH_SUFFIXES polyclipping REQUIRED)
find_library(CLIPPER_LIBRARY polyclipping REQUIRED)
add_library(clipper::clipper UNKNOWN IMPORTED)
set_target_properties(clipper::clipper PROPERTIES
  IMPORTED_LOCATION ${CLIPPER_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${CLIPPER_INCLUDE_DIR})

if(VINDRAL_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
endif()
if(VINDRAL_BUILD_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()
if(NOT WIN32)
  include(cmake/Runtimes.cmake)
endif()
