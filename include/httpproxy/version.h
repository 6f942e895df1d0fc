/* The version of the httpproxy headers, for a program that tests for a call at compile time:

     #include <httpproxy/version.h>
     #if HTTPPROXY_VERSION_NUMBER >= 0x010300   // 1.3.0 or later
     ...
     #endif

   The version of the library a program runs with is the command's `httpproxy --version`, and the
   version node of each call in the library's symbols (docs/building.md). CMake reads the version
   from this file, so it is written here alone. Valid C and C++. */
#ifndef HTTPPROXY_VERSION_H
#define HTTPPROXY_VERSION_H

#define HTTPPROXY_VERSION_MAJOR 1
#define HTTPPROXY_VERSION_MINOR 3
#define HTTPPROXY_VERSION_PATCH 0
#define HTTPPROXY_VERSION_STRING "1.3.0"
/* 0xMMmmpp: major, minor and patch, a byte each. */
#define HTTPPROXY_VERSION_NUMBER \
  ((HTTPPROXY_VERSION_MAJOR << 16) | (HTTPPROXY_VERSION_MINOR << 8) | HTTPPROXY_VERSION_PATCH)

#endif /* HTTPPROXY_VERSION_H */
