# Installs the build into a prefix, moves the prefix elsewhere, and builds and runs against it an outside
# project written here, as a host's developer would write it: find_package(vindral) and the imported target,
# and a program that makes a graph through the public header, runs it and prints a result. The installed
# files are checked against the list below first, since a model-free graph never loads the CPU plugin.
# A sanitizer build's library needs its sanitizers in the program too.
#   -DBUILD=... -DBUILD_TYPE=... -DWORK=... -DFIXTURE=... -DGENERATOR=... -DMAKE_PROGRAM=... -DCXX=...
#   [-DSANITIZE=address,undefined]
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
set(expected include/vindral.h lib/cmake/vindral/vindralConfig-${config}.cmake lib/cmake/vindral/vindralConfig.cmake
  lib/cmake/vindral/vindralConfigVersion.cmake lib/libopenvino.so.2641 lib/libopenvino_c.so.2641
  lib/libopenvino_intel_cpu_plugin.so lib/libopenvino_ir_frontend.so.2641 lib/libtbb.so.12
  lib/libtensorflowlite_c.so lib/libvindral64.so)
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
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()
run("configure" ${CMAKE_COMMAND} -S "${WORK}/project" -B "${WORK}/project/build" -G "${GENERATOR}"
  "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run("build" ${CMAKE_COMMAND} --build "${WORK}/project/build")
run("host" "${WORK}/project/build/host" "${FIXTURE}")
if(NOT out STREQUAL "angle 4\n")
  message(FATAL_ERROR "the host printed: ${out}")
endif()
