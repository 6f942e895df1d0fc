# The Debian packages, built by CPack: libhttpproxy1, libhttpproxy-dev and httpproxy, and where
# the PAC selector is built, libhttpproxy-pac1 and libhttpproxy-pac-dev, so that the core
# packages gain no dependency.
set(CPACK_PACKAGE_CONTACT "httpproxy developers <httpproxy@users.noreply.github.com>")
set(HTTPPROXY_DEBIAN_RUNTIME "libhttpproxy${PROJECT_VERSION_MAJOR}")
set(HTTPPROXY_DEBIAN_PAC "libhttpproxy-pac${PROJECT_VERSION_MAJOR}")
set(HTTPPROXY_DEBIAN_PACKAGES
  Runtime "${HTTPPROXY_DEBIAN_RUNTIME}"
  Tool httpproxy
  Development libhttpproxy-dev)
if(HTTPPROXY_PAC)
  list(APPEND HTTPPROXY_DEBIAN_PACKAGES Pac "${HTTPPROXY_DEBIAN_PAC}" PacDevelopment
    libhttpproxy-pac-dev)
endif()
# The library packages, each with its symbols file (cmake/debian/<package>.symbols): their
# components, then their packages.
set(HTTPPROXY_DEBIAN_LIBRARIES Runtime "${HTTPPROXY_DEBIAN_RUNTIME}")
if(HTTPPROXY_PAC)
  list(APPEND HTTPPROXY_DEBIAN_LIBRARIES Pac "${HTTPPROXY_DEBIAN_PAC}")
endif()

# The license text as a copyright file's license paragraph: every line indented by one blank, an
# empty line written " .".
file(STRINGS LICENSE HTTPPROXY_LICENSE_LINES)
list(REMOVE_AT HTTPPROXY_LICENSE_LINES 0 1 2 3)  # the title and the copyright line
set(HTTPPROXY_LICENSE_PARAGRAPHS "")
foreach(line IN LISTS HTTPPROXY_LICENSE_LINES)
  if(line STREQUAL "")
    string(APPEND HTTPPROXY_LICENSE_PARAGRAPHS " .\n")
  else()
    string(APPEND HTTPPROXY_LICENSE_PARAGRAPHS " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" HTTPPROXY_LICENSE_PARAGRAPHS "${HTTPPROXY_LICENSE_PARAGRAPHS}")
configure_file(cmake/debian/copyright.in "${PROJECT_BINARY_DIR}/debian/copyright" @ONLY)
configure_file(cmake/debian/changelog.in "${PROJECT_BINARY_DIR}/debian/changelog" @ONLY)
# gzip -n keeps the name and time out of the file, so that packages build reproducibly.
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/debian/changelog.gz"
  COMMAND gzip -9n -c "${PROJECT_BINARY_DIR}/debian/changelog" > "${PROJECT_BINARY_DIR}/debian/changelog.gz"
  DEPENDS "${PROJECT_BINARY_DIR}/debian/changelog")
add_custom_target(httpproxy_debian_changelog ALL DEPENDS "${PROJECT_BINARY_DIR}/debian/changelog.gz")
while(HTTPPROXY_DEBIAN_PACKAGES)
  list(POP_FRONT HTTPPROXY_DEBIAN_PACKAGES component package)
  install(FILES "${PROJECT_BINARY_DIR}/debian/copyright" "${PROJECT_BINARY_DIR}/debian/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}"
    COMPONENT ${component})
endwhile()

# The ldconfig trigger of the shared library package: the dynamic linker's cache is brought up to
# date once dpkg has installed or removed it.
file(WRITE "${PROJECT_BINARY_DIR}/debian/runtime/triggers" "activate-noawait ldconfig\n")
file(WRITE "${PROJECT_BINARY_DIR}/debian/pac/triggers" "activate-noawait ldconfig\n")

set(CPACK_PACKAGE_NAME httpproxy)
set(CPACK_PACKAGE_VENDOR "httpproxy developers")
# Empty, so that each package's description below supplies its own synopsis line.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL Runtime Tool Development)
if(HTTPPROXY_PAC)
  list(APPEND CPACK_COMPONENTS_ALL Pac PacDevelopment)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/httpproxy/httpproxy")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Runtime dependencies come from dpkg-shlibdeps, and the library package gets a shlibs file.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "${HTTPPROXY_DEBIAN_RUNTIME}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The symbols file is written when the packages are, from cmake/debian/libhttpproxy1.symbols,
# once dpkg-gensymbols has found it true of the library (debian/prepare-packages.cmake).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/debian/runtime/triggers"
  "${PROJECT_BINARY_DIR}/debian/runtime/symbols")
# Each description is its synopsis line, then the extended description; CPack indents it.
set(HTTPPROXY_DEBIAN_ABOUT "httpproxy is a small C++ library that answers, for each URL a program is
about to fetch, which proxy servers to try, in which order, with which
credentials, and where a direct connection stands in that order. It reads
http_proxy, https_proxy, ftp_proxy and no_proxy.")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "proxy selection for each request URL (shared library)
${HTTPPROXY_DEBIAN_ABOUT}

This package holds the shared library.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME httpproxy)
# The commands link libhttpproxy.so.1, and with the PAC part libhttpproxy-pac.so.1, which
# dpkg-shlibdeps finds in the build tree rather than installed; their packages are written here.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "${HTTPPROXY_DEBIAN_RUNTIME} (>= ${PROJECT_VERSION})")
if(HTTPPROXY_PAC)
  string(APPEND CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS
    ", ${HTTPPROXY_DEBIAN_PAC} (>= ${PROJECT_VERSION})")
endif()
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION net)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "shows the proxies a program would try for each URL
The httpproxy command prints, for each URL, the proxy servers that a program
using the httpproxy library would try, in order, from the environment it runs
in, and with --explain how that answer came about.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libhttpproxy-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${HTTPPROXY_DEBIAN_RUNTIME} (= ${PROJECT_VERSION})")
# httpproxy/curl.h, the libcurl adapter, is of use only with libcurl's headers.
if(HTTPPROXY_CURL_ADAPTER)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "libcurl4-openssl-dev | libcurl-dev")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "proxy selection for each request URL (development files)
${HTTPPROXY_DEBIAN_ABOUT}

This package holds the headers, the CMake package and the pkg-config file.")
set(CPACK_DEBIAN_PAC_PACKAGE_NAME "${HTTPPROXY_DEBIAN_PAC}")
# The PAC library links libhttpproxy.so.1, which dpkg-shlibdeps finds in the build tree rather
# than installed; the dependency on its package is written here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}")
set(CPACK_DEBIAN_PAC_PACKAGE_DEPENDS "${HTTPPROXY_DEBIAN_RUNTIME} (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PAC_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PAC_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/debian/pac/triggers"
  "${PROJECT_BINARY_DIR}/debian/pac/symbols")
set(CPACK_DEBIAN_PAC_DESCRIPTION "proxy selection from proxy auto-config scripts (shared library)
${HTTPPROXY_DEBIAN_ABOUT}

This package holds the PAC selector's library, which evaluates a proxy
auto-config script in a sandboxed helper process (also in this package) with
Duktape, and fails closed.")
set(CPACK_DEBIAN_PACDEVELOPMENT_PACKAGE_NAME libhttpproxy-pac-dev)
set(CPACK_DEBIAN_PACDEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACDEVELOPMENT_PACKAGE_DEPENDS
  "${HTTPPROXY_DEBIAN_PAC} (= ${PROJECT_VERSION}), libhttpproxy-dev (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PACDEVELOPMENT_DESCRIPTION
  "proxy selection from proxy auto-config scripts (development files)
${HTTPPROXY_DEBIAN_ABOUT}

This package holds the PAC selector's header, its CMake component and its
pkg-config file.")

# Correct packages need dpkg-shlibdeps (dpkg-dev) for their Depends and file for CPack to find the
# shared objects; without either, CPack would write packages that declare no dependencies. So the
# configuration says so, and cpack stops with that line before writing anything.
find_program(HTTPPROXY_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(HTTPPROXY_FILE file)
set(HTTPPROXY_PACKAGING_MISSING "")
if(NOT HTTPPROXY_DPKG_SHLIBDEPS)
  list(APPEND HTTPPROXY_PACKAGING_MISSING "dpkg-shlibdeps (install dpkg-dev)")
endif()
if(NOT HTTPPROXY_FILE)
  list(APPEND HTTPPROXY_PACKAGING_MISSING "file (install file)")
endif()
list(JOIN HTTPPROXY_PACKAGING_MISSING " and " HTTPPROXY_PACKAGING_MISSING)
if(HTTPPROXY_PACKAGING_MISSING)
  message(STATUS "httpproxy: Debian packages (cpack -G DEB): not possible, "
    "${HTTPPROXY_PACKAGING_MISSING} is missing")
else()
  message(STATUS "httpproxy: Debian packages (cpack -G DEB): possible")
endif()
configure_file(cmake/debian/check-packaging-tools.cmake.in
  "${PROJECT_BINARY_DIR}/debian/check-packaging-tools.cmake" @ONLY)
configure_file(cmake/debian/prepare-packages.cmake.in
  "${PROJECT_BINARY_DIR}/debian/prepare-packages.cmake" @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_BINARY_DIR}/debian/check-packaging-tools.cmake"
  "${PROJECT_BINARY_DIR}/debian/prepare-packages.cmake")

# CPack gives every package holding a shared library postinst and postrm scripts that call
# ldconfig; the ldconfig trigger above does that job, so they are taken out again.
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/debian/drop-ldconfig-scripts.cmake")
include(CPack)
