# The dependency cache that the set-up scripts fill (scripts/cache.sh): the same folder as theirs.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(VINDRAL_CACHE_DEFAULT "$ENV{XDG_CACHE_HOME}/vindral")
else()
  set(VINDRAL_CACHE_DEFAULT "$ENV{HOME}/.cache/vindral")
endif()
set(VINDRAL_CACHE "${VINDRAL_CACHE_DEFAULT}" CACHE PATH "The dependency cache that set-up fills")

# vindral_ship_runtimes(FILE...): copies each runtime file beside the library in the build folder and adds the
# copy to VINDRAL_SHIPPED_RUNTIMES, the files that an installation puts beside the library too.
function(vindral_ship_runtimes)
  set(shipped ${VINDRAL_SHIPPED_RUNTIMES})
  foreach(file ${ARGN})
    file(COPY "${file}" DESTINATION "${CMAKE_BINARY_DIR}")
    get_filename_component(name "${file}" NAME)
    list(APPEND shipped "${CMAKE_BINARY_DIR}/${name}")
  endforeach()
  set(VINDRAL_SHIPPED_RUNTIMES ${shipped} PARENT_SCOPE)
endfunction()
