# Runs a copy of the C host from a folder of its own, away from the library, with the fixture copied under
# FOLDER too, so that the library must find its own dependencies beside itself, not beside the program, and
# every path to the configuration and resources crosses whole whatever characters it holds. WORK is the
# stand-in model manager's folder, which it reads through the narrow environment.
#   -DHOST=... -DLIBRARY=... -DFIXTURE=... -DFOLDER=... -DWORK=... [-DEMULATOR=program|argument...]
file(REMOVE_RECURSE "${FOLDER}")
file(COPY "${HOST}" DESTINATION "${FOLDER}")
file(COPY "${FIXTURE}/" DESTINATION "${FOLDER}/fixture")
get_filename_component(name "${HOST}" NAME)
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${FOLDER}/${name}" "${LIBRARY}" "${FOLDER}/fixture" "${WORK}"
  WORKING_DIRECTORY "${FOLDER}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "exit ${code}\n${out}${err}")
endif()
message(STATUS "${out}")
