# Installs the build into a prefix, moves the prefix elsewhere, and builds and runs against it an outside
# project written here, as a host's developer would write it: find_package(vindral) and the imported target,
# and a program that makes a graph through the public header, runs it and prints a result. The installed
# files are checked against the list below first, since a model-free graph never loads the CPU plugin.
# A sanitizer build's library needs its sanitizers in the program too. The Windows build's project is
# cross-built with the same toolchain file, linked statically as the build's own programs are, and run
# through the emulator with the prefix's bin folder, where the DLLs are, on Wine's search path.
#   -DBUILD=... -DBUILD_TYPE=... -DWORK=... -DFIXTURE=... -DGENERATOR=... -DMAKE_PROGRAM=... -DCXX=...
#   [-DSANITIZE=address,undefined] [-DTOOLCHAIN=cmake/MinGW.cmake -DEMULATOR=program|argument...]
function(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what}: exit ${code}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
run("install" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/staged")
set(prefix "${WORK}/moved prefix")
file(RENAME "${WORK}/staged" "${prefix}")

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
list(SORT installed)
string(TOLOWER "${BUILD_TYPE}" config)
set(package lib/cmake/vindral/vindralConfig-${config}.cmake lib/cmake/vindral/vindralConfig.cmake
  lib/cmake/vindral/vindralConfigVersion.cmake)
if(TOOLCHAIN)
  set(expected bin/morvex.dll bin/openvino.dll bin/openvino_c.dll bin/openvino_intel_cpu_plugin.dll
    bin/openvino_ir_frontend.dll bin/tbb12.dll bin/vindral64.dll include/vindral.h ${package} lib/vindral64.dll.a)
else()
  set(expected include/vindral.h ${package} lib/libopenvino.so.2641 lib/libopenvino_c.so.2641
    lib/libopenvino_intel_cpu_plugin.so lib/libopenvino_ir_frontend.so.2641 lib/libtbb.so.12
    lib/libtensorflowlite_c.so lib/libvindral64.so)
endif()
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()

file(WRITE "${WORK}/project/CMakeLists.txt" [=[
cmake_minimum_required(VERSION 3.16)
project(host LANGUAGES CXX)
find_package(vindral 0.1 REQUIRED)
add_executable(host main.cpp)
target_link_libraries(host PRIVATE vindral::vindral64)
]=])
file(WRITE "${WORK}/project/main.cpp" [=[
// Makes a graph from graph.json in the folder named first, stores a list of words, runs the graph and
// prints the most representative value.
#include <vindral.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder(argv[1]);
  const std::u16string directory = folder.u16string();
  const std::u16string config = (folder / "graph.json").u16string();
  const char16_t* directories[] = {directory.c_str()};
  vindral::GraphInterface* graph = nullptr;
  if (createGraphByPath(directories, 1, config.c_str(), &graph) != vindral::Result_Success) return 1;
  const int32_t words[] = {2, 2, 3, 4, 2, 5, 6};  // two rows of (x, y)
  const vindral::InputDesc input{vindral::InputKind_Int32, 0, 0, words, 7, 0, 0, 0, 0, 0};
  float angle = 0;
  const bool ran = graph->setInput("words", &input) == vindral::Result_Success &&
                   graph->run() == vindral::Result_Success &&
                   graph->getFloat("angle", &angle) == vindral::Result_Success;
  destroyGraph(&graph);
  std::printf("angle %g\n", static_cast<double>(angle));
  return ran && graph == nullptr ? 0 : 1;
}
]=])
set(flags "")
set(link_flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
  set(link_flags "${flags}")
endif()
# A cross toolchain searches for packages under its own root only, so the package is named directly there.
set(find "-DCMAKE_PREFIX_PATH=${prefix}")
set(host "${WORK}/project/build/host")
set(launch "")
if(TOOLCHAIN)
  set(find "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-Dvindral_DIR=${prefix}/lib/cmake/vindral")
  set(link_flags -static)
  set(host "${host}.exe")
  string(REPLACE "|" ";" emulator "${EMULATOR}")
  set(launch ${CMAKE_COMMAND} -E env "WINEPATH=Z:${prefix}/bin" ${emulator})
endif()
run("configure" ${CMAKE_COMMAND} -S "${WORK}/project" -B "${WORK}/project/build" -G "${GENERATOR}"
  "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  ${find} "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}")
run("build" ${CMAKE_COMMAND} --build "${WORK}/project/build")
run("host" ${launch} "${host}" "${FIXTURE}")
# A Windows program's text output may end its lines with a carriage return.
string(REPLACE "\r" "" out "${out}")
if(NOT out STREQUAL "angle 4\n")
  message(FATAL_ERROR "the host printed: ${out}")
endif()
