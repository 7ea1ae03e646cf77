# Fails when LIBRARY holds the bytes of the key in KEY_FILE anywhere, as they stand.
file(READ ${KEY_FILE} key HEX)
file(READ ${LIBRARY} image HEX)
string(FIND "${image}" "${key}" at)
if(NOT at EQUAL -1)
  math(EXPR offset "${at} / 2")
  message(FATAL_ERROR "the plain key stands in ${LIBRARY} at byte ${offset}")
endif()
