/* The C interface of httpproxy: the same selectors, answers and diagnostics as the C++ API, for
   C programs and for languages that call C (Python's ctypes, Go's cgo, Rust's FFI).

     httpproxy_selector *selector;
     httpproxy_list *answer;
     if (httpproxy_system_selector_new(NULL, &selector) == HTTPPROXY_OK &&
         httpproxy_select(selector, "https://example.com/", &answer) == HTTPPROXY_OK) {
       for (size_t i = 0; i < httpproxy_list_size(answer); ++i) ...   // try each entry in turn
       httpproxy_list_free(answer);
     }
     httpproxy_selector_free(selector);

   Every call that can fail returns a status; nothing is reported through errno, and no C++
   exception ever leaves a call. A NULL where a call needs a pointer is
   HTTPPROXY_ERROR_INVALID_ARGUMENT. On failure, what `out` points at is left unchanged.
   Selectors are immutable once built: any number of threads may call httpproxy_select() on one
   selector at the same time. Each object is the caller's, freed with its own _free call, which
   accepts NULL.

   Passwords are reachable through httpproxy_list_password() alone: every text these calls write
   shows a password as "***", as the C++ API's texts do (maskPassword() in
   httpproxy/diagnostics.h), and writes ASCII control bytes as escapes ("\t", "\x1b"), so that
   each line of text is one line.

   The calls are in libhttpproxy.so.1 (pkg-config httpproxy), except httpproxy_pac_selector_new(),
   which is in libhttpproxy-pac.so.1 (link -lhttpproxy-pac too). Valid C99 and C++. */
#ifndef HTTPPROXY_HTTPPROXY_H
#define HTTPPROXY_HTTPPROXY_H

#include <stddef.h>

#include "httpproxy/export.h"
#include "httpproxy/version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A selector: opaque, immutable once built. */
typedef struct httpproxy_selector httpproxy_selector;
/* An answer: the proxies to try for one URL, in order; owned by the caller. */
typedef struct httpproxy_list httpproxy_list;

typedef enum httpproxy_status {
  HTTPPROXY_OK = 0,
  HTTPPROXY_ERROR_INVALID_ARGUMENT, /* a NULL pointer, a bad specification, reading name, script */
  HTTPPROXY_ERROR_NO_MEMORY,        /* an allocation failed; nothing was built, nothing leaked */
  HTTPPROXY_ERROR_UNAVAILABLE       /* what is needed cannot be had: the PAC helper cannot start */
} httpproxy_status;

/* A static English text for `status`, such as "out of memory"; "unknown status" for a value
   outside the enum. Never NULL, never to be freed. */
HTTPPROXY_API const char* httpproxy_status_text(httpproxy_status status);

/* The library's version, "1.3.0": HTTPPROXY_VERSION_STRING of the library that runs, which may be
   newer than the header a program was built with. Static, never to be freed. */
HTTPPROXY_API const char* httpproxy_version(void);

/* ---- Selectors ------------------------------------------------------------------------------
   Each _new call builds a new selector into *out, which the caller frees with
   httpproxy_selector_free(). */

/* The system selector (systemProxySelector() in C++): the proxy variables of the process
   environment, read now. `reading` is a reading's name as the httpproxy command's --reading takes
   it ("library", "curl", "go-1.24", "python-3.11"...), or NULL for the library's own. Returns
   HTTPPROXY_ERROR_INVALID_ARGUMENT for a name or version that no reading has. Must not run while
   another thread changes the environment. */
HTTPPROXY_API httpproxy_status httpproxy_system_selector_new(const char* reading,
                                                             httpproxy_selector** out);

/* A selector that answers one proxy for every URL (thisProxySelector(Proxy(specification))):
   "host:port", "http://host[:port]" or "https://host[:port]"; user information in it is dropped,
   so the proxy has no credentials. Returns HTTPPROXY_ERROR_INVALID_ARGUMENT for any other
   specification. */
HTTPPROXY_API httpproxy_status httpproxy_this_proxy_selector_new(const char* specification,
                                                                 httpproxy_selector** out);

/* A selector that answers one direct connection for every URL (directConnectionSelector()). */
HTTPPROXY_API httpproxy_status httpproxy_direct_selector_new(httpproxy_selector** out);

/* The override selector (environmentVariableOverrideProxySelector()): one proxy described by
   "QX_PROXY_HOST", "QX_PROXY_PORT", "QX_PROXY_USERNAME" and "QX_PROXY_PASSWORD", or an empty
   answer when the host is empty or the port no number from 0 to 65535. `lookup` is called exactly
   four times, in that order, during this call only, with `context` and the variable's name; it
   returns the value, which is copied before the next call, or NULL (or "") for a variable that is
   not set. */
HTTPPROXY_API httpproxy_status
httpproxy_override_selector_new(const char* (*lookup)(void* context, const char* name),
                                void* context, httpproxy_selector** out);

/* A selector that asks each of the `count` children in order and answers the concatenation of
   their answers (compositeProxySelector()). The composite keeps its own references to the
   children: the caller may free each child as soon as this returns. `children` may be NULL when
   `count` is 0; a NULL child is HTTPPROXY_ERROR_INVALID_ARGUMENT. */
HTTPPROXY_API httpproxy_status httpproxy_composite_selector_new(httpproxy_selector* const* children,
                                                                size_t count,
                                                                httpproxy_selector** out);

/* The desktop selector (desktopProxySelector() in httpproxy/desktop.h): the proxy settings of the
   user's GNOME or KDE desktop, read now from the desktop's own files, as the process environment
   points at them (HOME, XDG_CONFIG_HOME, DCONF_PROFILE...), and answered as the desktop's own
   programs answer. `name` is a desktop reading's name as DesktopOptions takes it ("gnome", "kde",
   "gnome-2.74", "kde-5.103"...), or NULL to detect the desktop from XDG_CURRENT_DESKTOP. `pac`,
   when not NULL, answers for GNOME's mode auto and KDE's PAC mode (built with
   httpproxy_pac_selector_new() from the script that the settings name, which the caller fetched);
   the desktop selector keeps its own reference to it. NULL: those modes propose nothing. Returns
   HTTPPROXY_ERROR_INVALID_ARGUMENT for a name no reading has, or when `name` is NULL and
   XDG_CURRENT_DESKTOP names neither desktop, and HTTPPROXY_ERROR_UNAVAILABLE when a settings
   file cannot be read or is malformed, or GNOME's proxy schemas are installed nowhere. Must not
   run while another thread changes the environment. */
HTTPPROXY_API httpproxy_status httpproxy_desktop_selector_new(const char* name,
                                                              const httpproxy_selector* pac,
                                                              httpproxy_selector** out);

/* Frees a selector; composites that hold it keep it alive for themselves. NULL is fine. */
HTTPPROXY_API void httpproxy_selector_free(httpproxy_selector* selector);

/* PAC, in libhttpproxy-pac.so.1. How a PAC selector evaluates its script (PacOptions in C++).
   Set it up with httpproxy_pac_options_init(), which writes the defaults and `size`, then change
   the fields wanted: a newer library reads only the fields that a program's `size` covers. */
typedef struct httpproxy_pac_options {
  size_t size;               /* sizeof(httpproxy_pac_options), as the program knows it */
  unsigned long timeout_ms;  /* one evaluation's wall-clock time, look-ups included: 1000 */
  int direct_on_failure;     /* on a failure, answer DIRECT alone instead of nothing: 0 */
  int name_lookups;          /* 0: dnsResolve() answers null, nothing is looked up: 1 */
  size_t max_lookups;        /* look-ups one evaluation may make: 32 */
  size_t memory_limit;       /* bytes the script may use: 128 MiB */
  const char* my_ip_address; /* what myIpAddress() answers; NULL: found from the routes */
  const char* helper_path;   /* the helper program; NULL: the one installed with the library */
  /* The addresses of `name`, as text, any family, separated by ';', or NULL (or "") for none;
     copied at once. NULL: the system's resolver (getaddrinfo). Called with `resolve_context` from
     httpproxy_select(), on the thread that calls it, at most max_lookups times an evaluation,
     each answer kept a minute; both must last as long as the selector. */
  const char* (*resolve)(void* context, const char* name);
  void* resolve_context;
} httpproxy_pac_options;

/* Writes the defaults above into `options`, its `size` included. NULL is ignored. */
HTTPPROXY_API void httpproxy_pac_options_init(httpproxy_pac_options* options);

/* A PAC selector (pacProxySelector()): starts its sandboxed helper, compiles the `length` bytes
   of `script` (its text; nothing is downloaded) and runs its top level. `options` NULL: the
   defaults; its strings are copied. Returns HTTPPROXY_ERROR_INVALID_ARGUMENT when the script is
   larger than 4 MiB, does not compile, or its top level throws or does not end in time, and
   HTTPPROXY_ERROR_UNAVAILABLE when the helper cannot be started; `options->size` smaller than
   the struct of 1.3.0 is HTTPPROXY_ERROR_INVALID_ARGUMENT too. On those, when `error_text` is not
   NULL, *error_text is set to the reason (the C++ call's message), which the caller frees with
   httpproxy_free(); on success and on HTTPPROXY_ERROR_NO_MEMORY it is set to NULL. */
HTTPPROXY_API httpproxy_status httpproxy_pac_selector_new(const char* script, size_t length,
                                                          const httpproxy_pac_options* options,
                                                          httpproxy_selector** out,
                                                          char** error_text);

/* ---- Answers -------------------------------------------------------------------------------- */

/* The proxies to try for `url`, in order, into *out, which the caller frees with
   httpproxy_list_free(); an entry for which httpproxy_list_is_direct() is true means a direct
   connection at that point, and an empty answer proposes nothing. Thread-safe on one selector. */
HTTPPROXY_API httpproxy_status httpproxy_select(const httpproxy_selector* selector, const char* url,
                                                httpproxy_list** out);

/* The same into `list`, which the caller keeps from one call to the next (from
   httpproxy_list_new() or an earlier call): its answer is replaced, and every pointer that its
   accessors returned before becomes invalid. A loop over many URLs allocates less so than with
   httpproxy_select(). On failure the list keeps the answer it held. One list serves one thread at
   a time. */
HTTPPROXY_API httpproxy_status httpproxy_select_into(const httpproxy_selector* selector,
                                                     const char* url, httpproxy_list* list);

/* An empty answer into *out, for httpproxy_select_into(); the caller frees it with
   httpproxy_list_free(). */
HTTPPROXY_API httpproxy_status httpproxy_list_new(httpproxy_list** out);

/* The accessors below take an entry's `index`, counted from 0 and less than the list's size. Each
   returned pointer stays valid until the list is freed or answered into again
   (httpproxy_select_into()). Any number of threads may read one list at once. */

/* The number of entries; 0 for NULL. */
HTTPPROXY_API size_t httpproxy_list_size(const httpproxy_list* list);
/* 1 when the entry is a direct connection, else 0 (also for a bad index or NULL). */
HTTPPROXY_API int httpproxy_list_is_direct(const httpproxy_list* list, size_t index);
/* The proxy's host, "" for DIRECT; NULL for a bad index or NULL. A host holding '@', which only a
   password with a raw '@' leaves, reads "***" up to its last '@' (shownHost() in C++). */
HTTPPROXY_API const char* httpproxy_list_host(const httpproxy_list* list, size_t index);
/* The proxy's port, 0 to 65535; 0 for DIRECT, a bad index or NULL. */
HTTPPROXY_API unsigned httpproxy_list_port(const httpproxy_list* list, size_t index);
/* The user name of the entry's credentials, possibly ""; NULL when it has none. */
HTTPPROXY_API const char* httpproxy_list_username(const httpproxy_list* list, size_t index);
/* The password of the entry's credentials, possibly ""; NULL when it has none. */
HTTPPROXY_API const char* httpproxy_list_password(const httpproxy_list* list, size_t index);

/* The answer as the httpproxy command writes it: "PROXY host:port" or "DIRECT" for each entry,
   joined by "; ", "NONE" when empty; no credentials. A new text that the caller frees with
   httpproxy_free(); NULL when `list` is NULL or memory runs out. */
HTTPPROXY_API char* httpproxy_list_text(const httpproxy_list* list);

/* The answer as libproxy's px_proxy_factory_get_proxies() writes it: "http://host:port" for a
   proxy, "direct://" for DIRECT, no credentials, into *out, a NULL-terminated array of
   httpproxy_list_size() strings. The array and its strings are one block, which the caller frees
   with httpproxy_free(*out). */
HTTPPROXY_API httpproxy_status httpproxy_list_urls(const httpproxy_list* list, char*** out);

/* Frees an answer. NULL is fine. */
HTTPPROXY_API void httpproxy_list_free(httpproxy_list* list);

/* Frees a text or an array that a call of this interface returned. NULL is fine. */
HTTPPROXY_API void httpproxy_free(void* text);

/* ---- Diagnostics ---------------------------------------------------------------------------- */

/* Why the system selector, built now in `reading` (as httpproxy_system_selector_new() takes it),
   answers `url` as it does (explainSystemProxy() in C++), as text into *out: the explanation's
   summary line, then each of its lines as `httpproxy --explain` prints them under the answer,
   every line ending in "\n". The caller frees it with httpproxy_free(). */
HTTPPROXY_API httpproxy_status httpproxy_explain(const char* reading, const char* url, char** out);

/* The findings of `httpproxy --check` in `reading` (NULL: the library's), as the command prints
   them, into *out: for each finding a line "code<TAB>variable<TAB>value<TAB>message", and where
   the readings answer differently for it, a line "readings<TAB>variable<TAB>url<TAB>" and each
   reading's answer ("library PROXY p:3128; DIRECT | curl DIRECT"); every line ends in "\n", and
   "" means the settings mean what they say. With a `lookup` (as httpproxy_override_selector_new()
   takes it), the override variables are checked too, first, as the command does; NULL: as
   `httpproxy --check --no-override`. The caller frees *out with httpproxy_free(). */
HTTPPROXY_API httpproxy_status httpproxy_check(const char* reading,
                                               const char* (*lookup)(void* context,
                                                                     const char* name),
                                               void* context, char** out);

/* `text` with its password stretch as "***", by the rule of maskPassword() in C++: from just
   after the first ':' (after a leading "scheme://") to the last '@'. For a program that logs
   proxy settings of its own. A new text that the caller frees with httpproxy_free(); NULL when
   `text` is NULL or memory runs out. */
HTTPPROXY_API char* httpproxy_mask_password(const char* text);

/* A request URL with its user information as "***" (maskUserInfo() in C++):
   "http://alice:pw@host/a@b" reads "http://" followed by "***@host/a@b", as the httpproxy
   command shows URLs. A new text that the caller frees with httpproxy_free(); NULL when `url` is
   NULL or memory runs out. */
HTTPPROXY_API char* httpproxy_mask_user_info(const char* url);

#ifdef __cplusplus
}
#endif

#endif /* HTTPPROXY_HTTPPROXY_H */
