# What `cmake --install` gives a host's project, every path relative to the prefix so that the prefix may be
# moved: the library (lib/, a DLL in bin/ with its import library in lib/), the inference runtimes beside
# it, the header in include/, and the CMake package in lib/cmake/vindral, whose imported target
# vindral::vindral64 carries the header's folder:
#
#   find_package(vindral 0.1 REQUIRED)
#   target_link_libraries(host PRIVATE vindral::vindral64)
#
# The libraries that the distribution's packages provide (OpenCV's core and imgproc, jsoncpp, Clipper) stay
# the system's.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(vindral64 INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The runtimes are found beside the library wherever the prefix goes.
set_target_properties(vindral64 PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS vindral64 EXPORT vindral
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(WIN32)
  install(FILES ${VINDRAL_SHIPPED_RUNTIMES} DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  install(FILES ${VINDRAL_SHIPPED_RUNTIMES} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/vindral.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/vindral)
install(EXPORT vindral FILE vindralConfig.cmake NAMESPACE vindral:: DESTINATION ${package_folder})
# Until the first major version, a minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vindralConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vindralConfigVersion.cmake DESTINATION ${package_folder})
