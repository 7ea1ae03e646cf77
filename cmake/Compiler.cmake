# Warnings are errors for the project's own code; dependencies come in as system headers.
add_compile_options(-Wall -Wextra -Wpedantic -Werror -Wshadow -Wcast-align -Wconversion -Wsign-conversion
  -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>
  $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

set(VINDRAL_SANITIZE "" CACHE STRING "Sanitizers to build with, for example address,undefined")
if(VINDRAL_SANITIZE)
  add_compile_options(-fsanitize=${VINDRAL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VINDRAL_SANITIZE})
endif()

# The fuzz targets (Clang only) steer by the coverage of the whole program, so every object is instrumented;
# only the targets themselves link the fuzzing engine, in vindral_add_fuzzer.
option(VINDRAL_BUILD_FUZZERS "Build the libFuzzer targets (Clang)" OFF)
if(VINDRAL_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# In a sanitizer build, gives a program (or the objects linked into programs) the dlopen that lets the
# inference runtime's threading library load (SanitizerLoader.c says why); nothing otherwise.
function(vindral_sanitizer_loader target)
  if(VINDRAL_SANITIZE)
    set(loader ${PROJECT_SOURCE_DIR}/cmake/SanitizerLoader.c)
    target_sources(${target} PRIVATE ${loader})
    set_source_files_properties(${loader} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    target_link_options(${target} PUBLIC -Wl,--export-dynamic-symbol=dlopen)
    target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
  endif()
endfunction()

# Precompiled headers of the rooms that see the heavy dependencies.
set(VINDRAL_PCH_STD <map> <memory> <string> <string_view> <vector> <cstdint> <functional>)
set(VINDRAL_PCH_DEPS <opencv2/core.hpp> <json/json.h>)

# Windows: modules are named as the system names them (vindral64.dll, not libvindral64.dll), and every binary
# carries the compiler's runtime inside (-static), so that it needs no MinGW DLL beside it: only system DLLs
# and the inference runtimes'.
if(WIN32)
  set(CMAKE_SHARED_LIBRARY_PREFIX "")
  set(CMAKE_SHARED_MODULE_PREFIX "")
  set(CMAKE_IMPORT_LIBRARY_PREFIX "")
  add_link_options(-static)
endif()
