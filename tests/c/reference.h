/* The C++ API's answers, for the C test to compare the C interface's with: each selector is
   described by a text, the same on both sides:
     "direct", "this:SPECIFICATION", "override" (the QX_PROXY_* variables of the environment),
     "system" or "system:READING" (the process environment), "pac:SCRIPT", "desktop" (detected
     from XDG_CURRENT_DESKTOP), "desktop:NAME" and "desktop:NAME|pac:SCRIPT" (the desktop's
     settings as the process environment points at them, with that PAC selector).
   Valid C99. */
#ifndef HTTPPROXY_TESTS_C_REFERENCE_H
#define HTTPPROXY_TESTS_C_REFERENCE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What the C++ selector of `descriptions` (a composite when `count` is not 1) answers for `url`:
   returns the status that the C interface must give for building it, and on success sets
   *entries to the answer as "host:port[ user:password]" or "DIRECT" entries joined by "; " (the
   host as shownHost() shows it) and *text to what operator<< writes for it. Both are freed with
   free(). `pac_helper` is the PAC helper's path, or NULL without PAC. */
int reference_answer(const char* const* descriptions, size_t count, const char* url,
                     const char* pac_helper, char** entries, char** text);

/* explainSystemProxy(url) in `reading` (NULL: the library's) as httpproxy_explain() writes it:
   its summary, then its lines, each ending in "\n"; NULL when it throws. Freed with free(). */
char* reference_explain(const char* reading, const char* url);

/* The findings of ProxyEnvironment in `reading`, the override variables of the environment
   first when `with_override`, one string each: "code\tvariable\tvalue\tmessage". Returns their
   number; *lines is an array of them, each and the array freed with free(). */
size_t reference_findings(const char* reading, int with_override, char*** lines);

/* The names of the readings and of each of their versions ("library", "curl", "curl-7.88", ...),
   NULL-terminated; freed with free(), each and the array. */
char** reference_reading_names(void);

/* maskPassword(text), and maskUserInfo(text) when `user_info`; freed with free(). */
char* reference_mask(const char* text, int user_info);

#ifdef __cplusplus
}
#endif

#endif /* HTTPPROXY_TESTS_C_REFERENCE_H */
