# Cross-compiles for 64-bit Windows with MinGW-w64's POSIX-threaded GCC (std::thread and std::mutex need it).
# VINDRAL_WINDOWS_DEPS names the folder of the dependencies that set-up cross-built, searched before the
# compiler's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")

if(DEFINED ENV{VINDRAL_WINDOWS_DEPS})
  set(VINDRAL_WINDOWS_DEPS "$ENV{VINDRAL_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH ${VINDRAL_WINDOWS_DEPS} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
