# Installation, the CMake package, pkg-config and the Debian packages.
include(CMakePackageConfigHelpers)

set(HTTPPROXY_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/httpproxy")

install(TARGETS httpproxy
  EXPORT httpproxyTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Runtime NAMELINK_COMPONENT Development
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime)
install(DIRECTORY include/httpproxy
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  COMPONENT Development)
install(EXPORT httpproxyTargets
  NAMESPACE httpproxy::
  DESTINATION "${HTTPPROXY_CMAKE_DIR}"
  COMPONENT Development)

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

# The .pc file finds its prefix from its own place, so the installed tree can be moved.
file(RELATIVE_PATH HTTPPROXY_PC_TO_PREFIX
  "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" HTTPPROXY_PC_TO_PREFIX "${HTTPPROXY_PC_TO_PREFIX}")
configure_file(cmake/httpproxy.pc.in "${PROJECT_BINARY_DIR}/httpproxy.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/httpproxy.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  COMPONENT Development)

set(CPACK_PACKAGE_NAME httpproxy)
set(CPACK_PACKAGE_VENDOR "httpproxy developers")
set(CPACK_PACKAGE_CONTACT "httpproxy developers <httpproxy@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libhttpproxy${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libhttpproxy-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libhttpproxy${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "The httpproxy shared library and command")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Headers, CMake package and pkg-config file of httpproxy")
include(CPack)
