# The dependency cache that the set-up scripts fill (scripts/cache.sh): the same folder as theirs.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(VINDRAL_CACHE_DEFAULT "$ENV{XDG_CACHE_HOME}/vindral")
else()
  set(VINDRAL_CACHE_DEFAULT "$ENV{HOME}/.cache/vindral")
endif()
set(VINDRAL_CACHE "${VINDRAL_CACHE_DEFAULT}" CACHE PATH "The dependency cache that set-up fills")
