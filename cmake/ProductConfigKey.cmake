# The product configuration key: the 32 printable ASCII characters of VINDRAL_PRODUCT_CONFIG_KEY, kept in
# the library only in stored form. Byte i is stored as ((key[i] + 0x3D + 11 * i) mod 256) ^ 0xA7; the
# library inverts that at run time. Also runs as a script (cmake -DKEY=... -P) to check a key.

include(${CMAKE_CURRENT_LIST_DIR}/StoredSecret.cmake)

function(vindral_store_product_config_key key out)
  vindral_store_secret(VINDRAL_PRODUCT_CONFIG_KEY "${key}" 32 61 11 167 stored)
  list(JOIN stored ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vindral_store_product_config_key("${KEY}" stored)
  message(STATUS "${stored}")
endif()
