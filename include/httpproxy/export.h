// Marks the declarations that form the library's exported interface. The library is built with
// hidden visibility, so only what carries HTTPPROXY_API is visible to programs that link it.
#ifndef HTTPPROXY_EXPORT_H
#define HTTPPROXY_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define HTTPPROXY_API __attribute__((visibility("default")))
#else
#define HTTPPROXY_API
#endif

#endif  // HTTPPROXY_EXPORT_H
