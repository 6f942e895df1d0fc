# Installation, the CMake package, pkg-config and the Debian packages.
include(CMakePackageConfigHelpers)

set(HTTPPROXY_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/httpproxy")

install(TARGETS httpproxy
  EXPORT httpproxyTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Runtime NAMELINK_COMPONENT Development
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime)
install(DIRECTORY include/httpproxy
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  COMPONENT Development
  PATTERN curl.h EXCLUDE
  PATTERN pac.h EXCLUDE)
install(EXPORT httpproxyTargets
  NAMESPACE httpproxy::
  DESTINATION "${HTTPPROXY_CMAKE_DIR}"
  COMPONENT Development)
# The libcurl adapter goes into an export file of its own, which the package configuration loads
# only where libcurl is found.
if(HTTPPROXY_CURL_ADAPTER)
  install(FILES include/httpproxy/curl.h
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/httpproxy"
    COMPONENT Development)
  install(TARGETS httpproxy_curl EXPORT httpproxyCurlTargets)
  install(EXPORT httpproxyCurlTargets
    NAMESPACE httpproxy::
    DESTINATION "${HTTPPROXY_CMAKE_DIR}"
    COMPONENT Development)
endif()

# The PAC selector: its library and helper in a component of their own, the package `pac`, in
# an export file of its own that the package configuration loads when asked for it.
if(HTTPPROXY_PAC)
  install(FILES include/httpproxy/pac.h
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/httpproxy"
    COMPONENT PacDevelopment)
  install(TARGETS httpproxy_pac
    EXPORT httpproxyPacTargets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Pac NAMELINK_COMPONENT PacDevelopment
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT PacDevelopment)
  # Beside the library, where it looks: lib/httpproxy/ in any prefix.
  install(TARGETS httpproxy_pac_helper
    RUNTIME DESTINATION "${CMAKE_INSTALL_LIBDIR}/httpproxy" COMPONENT Pac)
  if(PROJECT_IS_TOP_LEVEL)
    install(FILES cmake/debian/libhttpproxy-pac1.lintian-overrides
      DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
      RENAME "libhttpproxy-pac${PROJECT_VERSION_MAJOR}"
      COMPONENT Pac
      EXCLUDE_FROM_ALL)
  endif()
  install(EXPORT httpproxyPacTargets
    NAMESPACE httpproxy::
    DESTINATION "${HTTPPROXY_CMAKE_DIR}"
    COMPONENT PacDevelopment)
endif()

configure_package_config_file(cmake/httpproxyConfig.cmake.in
  "${PROJECT_BINARY_DIR}/httpproxyConfig.cmake"
  INSTALL_DESTINATION "${HTTPPROXY_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/httpproxyConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/httpproxyConfig.cmake"
  "${PROJECT_BINARY_DIR}/httpproxyConfigVersion.cmake"
  DESTINATION "${HTTPPROXY_CMAKE_DIR}"
  COMPONENT Development)

# The .pc file of an installed tree finds its prefix from its own place, so the tree can be moved;
# installed into /usr (as the Debian packages are), it says prefix=/usr, so that pkg-config can
# leave out the system directories.
# The PAC library's file, httpproxy-pac.pc, goes with its development files.
file(RELATIVE_PATH HTTPPROXY_PC_TO_PREFIX
  "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" HTTPPROXY_PC_TO_PREFIX "${HTTPPROXY_PC_TO_PREFIX}")
set(HTTPPROXY_PC_FILES httpproxy Development)
if(HTTPPROXY_PAC)
  list(APPEND HTTPPROXY_PC_FILES httpproxy-pac PacDevelopment)
endif()
while(HTTPPROXY_PC_FILES)
  list(POP_FRONT HTTPPROXY_PC_FILES pc component)
  set(HTTPPROXY_PC_PREFIX "\${pcfiledir}/${HTTPPROXY_PC_TO_PREFIX}")
  configure_file(cmake/${pc}.pc.in "${PROJECT_BINARY_DIR}/pkgconfig/relocatable/${pc}.pc" @ONLY)
  set(HTTPPROXY_PC_PREFIX /usr)
  configure_file(cmake/${pc}.pc.in "${PROJECT_BINARY_DIR}/pkgconfig/usr/${pc}.pc" @ONLY)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(httpproxy_pc \"${PROJECT_BINARY_DIR}/pkgconfig/usr/${pc}.pc\")
    else()
      set(httpproxy_pc \"${PROJECT_BINARY_DIR}/pkgconfig/relocatable/${pc}.pc\")
    endif()
    file(INSTALL \"\${httpproxy_pc}\"
      DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")"
    COMPONENT ${component})
endwhile()

# The license, in an installed tree; each Debian package carries it in its machine-readable
# copyright file instead, with a changelog, in /usr/share/doc/<package>/, so the component of the
# plain file is in no package.
install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/httpproxy" COMPONENT License)

# cmake --build BUILD --target uninstall removes what the last install of BUILD wrote; under a
# parent, the target is the parent's to define.
if(PROJECT_IS_TOP_LEVEL AND NOT TARGET uninstall)
  configure_file(cmake/uninstall.cmake.in "${PROJECT_BINARY_DIR}/uninstall.cmake" @ONLY)
  add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P "${PROJECT_BINARY_DIR}/uninstall.cmake")
endif()

# The Debian packages are the top-level project's: under a parent, CPack is the parent's.
if(PROJECT_IS_TOP_LEVEL)
  include(cmake/debian.cmake)
endif()
