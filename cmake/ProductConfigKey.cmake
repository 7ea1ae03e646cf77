# The product configuration key: the 32 printable ASCII characters of VINDRAL_PRODUCT_CONFIG_KEY, kept in
# the library only in stored form. Byte i is stored as ((key[i] + 0x3D + 11 * i) mod 256) ^ 0xA7; the
# library inverts that at run time. Also runs as a script (cmake -DKEY=... -P) to check a key.

function(vindral_store_product_config_key key out)
  string(LENGTH "${key}" length)
  if(NOT length EQUAL 32)
    message(FATAL_ERROR "VINDRAL_PRODUCT_CONFIG_KEY must be 32 printable ASCII characters; it has ${length}")
  endif()
  set(stored "")
  foreach(i RANGE 31)
    string(SUBSTRING "${key}" ${i} 1 character)
    string(HEX "${character}" hex)
    math(EXPR code "0x${hex}")
    if(code LESS 32 OR code GREATER 126)
      message(FATAL_ERROR "VINDRAL_PRODUCT_CONFIG_KEY must be 32 printable ASCII characters; byte ${i} is ${code}")
    endif()
    math(EXPR byte "((${code} + 61 + 11 * ${i}) % 256) ^ 167" OUTPUT_FORMAT HEXADECIMAL)
    list(APPEND stored ${byte})
  endforeach()
  list(JOIN stored ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vindral_store_product_config_key("${KEY}" stored)
  message(STATUS "${stored}")
endif()
