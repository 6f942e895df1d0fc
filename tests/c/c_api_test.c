/* The C interface against the C++ API: every C selector, built from the same tables as the C++
   one (the unit tests' values, the readings' named cases, PAC scripts), answers the same entries,
   credentials and text for every URL; errors come back as codes; and eight threads share one
   selector.
     c_api_test NAMED_CASES_TSV [PAC_HELPER] */
#define _POSIX_C_SOURCE 200809L

#include <ctype.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "httpproxy/httpproxy.h"
#include "reference.h"

extern char** environ;

static int failures;
static const char* pac_helper;
static httpproxy_list* reused; /* the list that httpproxy_select_into() answers into */

static void fail(const char* what, const char* detail, const char* got, const char* expected) {
  ++failures;
  fprintf(stderr, "FAILED: %s [%s]\n  got:      %s\n  expected: %s\n", what, detail,
          got ? got : "(null)", expected ? expected : "(null)");
}

static void expect_status(httpproxy_status got, httpproxy_status expected, const char* what) {
  if (got != expected)
    fail(what, "status", httpproxy_status_text(got), httpproxy_status_text(expected));
}

/* ---- The environment of a case -------------------------------------------------------------- */

/* Unsets every variable that a reading or the override may read. */
static void clear_proxy_environment(void) {
  char names[256][128];
  size_t count = 0;
  char** entry;
  size_t i;
  for (entry = environ; *entry != NULL && count < 256; ++entry) {
    const char* equals = strchr(*entry, '=');
    size_t length = equals ? (size_t)(equals - *entry) : strlen(*entry);
    char lowered[128];
    size_t j;
    if (length >= sizeof lowered) continue;
    for (j = 0; j < length; ++j) lowered[j] = (char)tolower((unsigned char)(*entry)[j]);
    lowered[length] = '\0';
    if (strstr(lowered, "proxy") == NULL && strcmp(lowered, "request_method") != 0) continue;
    memcpy(names[count], *entry, length);
    names[count][length] = '\0';
    ++count;
  }
  for (i = 0; i < count; ++i) unsetenv(names[i]);
}

static const char* environment_lookup(void* context, const char* name) {
  (void)context;
  return getenv(name);
}

/* ---- Building and describing ---------------------------------------------------------------- */

static httpproxy_status build(const char* description, httpproxy_selector** out) {
  if (strcmp(description, "direct") == 0) return httpproxy_direct_selector_new(out);
  if (strcmp(description, "override") == 0) {
    return httpproxy_override_selector_new(environment_lookup, NULL, out);
  }
  if (strcmp(description, "system") == 0) return httpproxy_system_selector_new(NULL, out);
  if (strncmp(description, "system:", 7) == 0) {
    return httpproxy_system_selector_new(description + 7, out);
  }
  if (strncmp(description, "this:", 5) == 0) {
    return httpproxy_this_proxy_selector_new(description + 5, out);
  }
  if (strcmp(description, "desktop") == 0) return httpproxy_desktop_selector_new(NULL, NULL, out);
  if (strncmp(description, "desktop:", 8) == 0) {
    /* "desktop:NAME|PAC": the PAC selector is freed at once, which the desktop's must outlive. */
    char name[64];
    const char* bar = strchr(description + 8, '|');
    const size_t length = bar ? (size_t)(bar - (description + 8)) : strlen(description + 8);
    httpproxy_selector* pac = NULL;
    httpproxy_status status = HTTPPROXY_OK;
    if (length >= sizeof name) abort();
    memcpy(name, description + 8, length);
    name[length] = '\0';
    if (bar != NULL) status = build(bar + 1, &pac);
    if (status == HTTPPROXY_OK) status = httpproxy_desktop_selector_new(name, pac, out);
    httpproxy_selector_free(pac);
    return status;
  }
#ifdef HTTPPROXY_TEST_PAC
  if (strncmp(description, "pac:", 4) == 0) {
    httpproxy_pac_options options;
    char* error = NULL;
    httpproxy_status status;
    httpproxy_pac_options_init(&options);
    options.helper_path = pac_helper;
    options.name_lookups = 0;
    options.my_ip_address = "10.9.8.7";
    status =
        httpproxy_pac_selector_new(description + 4, strlen(description + 4), &options, out, &error);
    if ((status == HTTPPROXY_OK) != (error == NULL)) fail("PAC error text", description, error, "");
    httpproxy_free(error);
    return status;
  }
#endif
  fprintf(stderr, "no such selector: %s\n", description);
  abort();
}

/* A growing text, on malloc. */
typedef struct {
  char* text;
  size_t length;
} text_buffer;

static void append(text_buffer* buffer, const char* part) {
  size_t size = strlen(part);
  buffer->text = realloc(buffer->text, buffer->length + size + 1);
  if (buffer->text == NULL) abort();
  memcpy(buffer->text + buffer->length, part, size + 1);
  buffer->length += size;
}

/* The entries as reference_answer() writes them. */
static char* describe(const httpproxy_list* list) {
  text_buffer out = {NULL, 0};
  size_t i;
  append(&out, "");
  for (i = 0; i < httpproxy_list_size(list); ++i) {
    char port[16];
    if (i > 0) append(&out, "; ");
    if (httpproxy_list_is_direct(list, i)) {
      append(&out, "DIRECT");
      if (strcmp(httpproxy_list_host(list, i), "") != 0 || httpproxy_list_port(list, i) != 0) {
        append(&out, "(with a host)");
      }
      continue;
    }
    append(&out, httpproxy_list_host(list, i));
    sprintf(port, ":%u", httpproxy_list_port(list, i));
    append(&out, port);
    if (httpproxy_list_username(list, i) != NULL) {
      append(&out, " ");
      append(&out, httpproxy_list_username(list, i));
      append(&out, ":");
      append(&out, httpproxy_list_password(list, i) ? httpproxy_list_password(list, i) : "(none)");
    } else if (httpproxy_list_password(list, i) != NULL) {
      append(&out, " (a password without a user name)");
    }
  }
  return out.text;
}

/* The libproxy form, checked against the entries; and no password in any text. */
static void check_texts(const httpproxy_list* list, const char* detail) {
  char** urls = NULL;
  char* text = httpproxy_list_text(list);
  size_t i;
  expect_status(httpproxy_list_urls(list, &urls), HTTPPROXY_OK, "list_urls");
  if (urls == NULL || text == NULL) {
    fail("texts", detail, NULL, "texts");
    return;
  }
  for (i = 0; i < httpproxy_list_size(list); ++i) {
    char expected[512];
    if (httpproxy_list_is_direct(list, i)) {
      strcpy(expected, "direct://");
    } else {
      snprintf(expected, sizeof expected, "http://%s:%u", httpproxy_list_host(list, i),
               httpproxy_list_port(list, i));
    }
    if (urls[i] == NULL || strcmp(urls[i], expected) != 0)
      fail("list_urls", detail, urls[i], expected);
    {
      const char* password = httpproxy_list_password(list, i);
      if (password != NULL && strlen(password) > 2 &&
          (strstr(text, password) != NULL || (urls[i] && strstr(urls[i], password) != NULL))) {
        fail("a password in a text", detail, text, "masked");
      }
    }
  }
  if (urls[httpproxy_list_size(list)] != NULL) fail("list_urls", detail, "no NULL at the end", "");
  httpproxy_free(urls);
  httpproxy_free(text);
}

/* Builds the selector of `descriptions` both ways and compares their answers for `url`; returns
   the status of building it. */
static httpproxy_status compare(const char* const* descriptions, size_t count, const char* url,
                                const char* detail) {
  char* expected_entries = NULL;
  char* expected_text = NULL;
  httpproxy_selector* children[8];
  httpproxy_selector* selector = NULL;
  httpproxy_status status = HTTPPROXY_OK;
  const int expected =
      reference_answer(descriptions, count, url, pac_helper, &expected_entries, &expected_text);
  size_t built = 0;
  size_t i;
  while (built < count && status == HTTPPROXY_OK) {
    status = build(descriptions[built], &children[built]);
    if (status == HTTPPROXY_OK) ++built;
  }
  if (status == HTTPPROXY_OK && count == 1) {
    selector = children[0];
    built = 0;
  } else if (status == HTTPPROXY_OK) {
    status = httpproxy_composite_selector_new(children, count, &selector);
  }
  /* The composite holds its children: they are freed before it answers. */
  for (i = 0; i < built; ++i) httpproxy_selector_free(children[i]);
  expect_status(status, (httpproxy_status)expected, detail);
  if (status == HTTPPROXY_OK && expected == HTTPPROXY_OK) {
    httpproxy_list* answer = NULL;
    char* got;
    char* text;
    expect_status(httpproxy_select(selector, url, &answer), HTTPPROXY_OK, detail);
    got = describe(answer);
    if (strcmp(got, expected_entries) != 0) fail("entries", detail, got, expected_entries);
    /* The same into the list the caller keeps, over the answer it held. */
    free(got);
    expect_status(httpproxy_select_into(selector, "http://other.example:1/", reused), HTTPPROXY_OK,
                  detail);
    expect_status(httpproxy_select_into(selector, url, reused), HTTPPROXY_OK, detail);
    got = describe(reused);
    if (strcmp(got, expected_entries) != 0) fail("entries, into", detail, got, expected_entries);
    text = httpproxy_list_text(answer);
    if (text == NULL || strcmp(text, expected_text) != 0) fail("text", detail, text, expected_text);
    check_texts(answer, detail);
    httpproxy_free(text);
    free(got);
    httpproxy_list_free(answer);
  }
  httpproxy_selector_free(selector);
  free(expected_entries);
  free(expected_text);
  return status;
}

static httpproxy_status compare_one(const char* description, const char* url, const char* detail) {
  return compare(&description, 1, url, detail);
}

/* ---- The tables ----------------------------------------------------------------------------- */

static const char* const kUrls[] = {"http://host1/page",
                                    "https://host1/",
                                    "ftp://host1/",
                                    "",
                                    "host1:800",
                                    "http://host1:abc/",
                                    "http://user1:pw@host1:81/x?y#z",
                                    "ws://host1/",
                                    "http://10.1.2.3/",
                                    "http://[::1]:8080/",
                                    "http://build.intra.example/",
                                    NULL};

/* The proxy values of the system selector's unit tests, each as http_proxy and https_proxy. */
static const char* const kProxyValues[] = {"",
                                           "proxy1:800",
                                           "http://proxy1",
                                           "https://proxy1",
                                           "ftp://proxy1",
                                           "socks5://proxy1:900",
                                           "proxy1:800/some/path?x=1",
                                           "proxy1:800,proxy2:900",
                                           "http://[::1]:3128/",
                                           ":0",
                                           "http://:81",
                                           "proxy1:0",
                                           "proxy1:65535",
                                           "proxy1",
                                           "HTTP://proxy1",
                                           "proxy1:-1",
                                           "proxy1:65536",
                                           "proxy1:abc",
                                           "proxy1:99999999999",
                                           " proxy1:800",
                                           "http://user1:secret@proxy1:800",
                                           "http://user1@proxy1:800",
                                           "http://@proxy1:800",
                                           "http://us%40er:p%3Aw%2F%25d@proxy1",
                                           "http://u%zz:100%@proxy1",
                                           "http://u:a:b@proxy1",
                                           "http://alice:P@ssword:2024!@proxy.example:8080",
                                           "a@b@proxy:81",
                                           NULL};

static const char* const kBypassLists[] = {"", ".intra.example, 10.0.0.0/8", "*", NULL};

static char** reading_names;

static void compare_readings(const char* url, const char* detail) {
  char** name;
  compare_one("system", url, detail);
  for (name = reading_names; *name != NULL; ++name) {
    char description[64];
    char line[512];
    snprintf(description, sizeof description, "system:%s", *name);
    snprintf(line, sizeof line, "%s, %s, %s", detail, *name, url);
    compare_one(description, url, line);
  }
}

static void test_proxy_values(void) {
  size_t value;
  for (value = 0; kProxyValues[value] != NULL; ++value) {
    size_t bypass;
    for (bypass = 0; kBypassLists[bypass] != NULL; ++bypass) {
      size_t url;
      clear_proxy_environment();
      setenv("http_proxy", kProxyValues[value], 1);
      setenv("HTTPS_PROXY", kProxyValues[value], 1);
      setenv("no_proxy", kBypassLists[bypass], 1);
      for (url = 0; kUrls[url] != NULL; ++url) compare_readings(kUrls[url], kProxyValues[value]);
    }
  }
}

/* The readings' named cases: a name, the URL, then NAME=value entries, tab-separated. */
static void test_named_cases(const char* path) {
  FILE* file = fopen(path, "r");
  char line[4096];
  int cases = 0;
  if (file == NULL) {
    fail("named cases", path, "cannot be read", "");
    return;
  }
  while (fgets(line, sizeof line, file) != NULL) {
    char* fields[32];
    size_t count = 0;
    char* field = line;
    size_t i;
    line[strcspn(line, "\n")] = '\0';
    if (line[0] == '#' || line[0] == '\0') continue;
    for (;;) {
      char* tab = strchr(field, '\t');
      if (count < 32) fields[count++] = field;
      if (tab == NULL) break;
      *tab = '\0';
      field = tab + 1;
    }
    if (count < 2) continue;
    clear_proxy_environment();
    for (i = 2; i < count; ++i) {
      char* equals = strchr(fields[i], '=');
      if (equals == NULL) continue;
      *equals = '\0';
      setenv(fields[i], equals + 1, 1);
    }
    compare_readings(fields[1], fields[0]);
    ++cases;
  }
  fclose(file);
  if (cases < 50) fail("named cases", path, "too few read", "at least 50");
}

static void test_override(void) {
  static const char* const kCases[][4] = {
      {NULL, NULL, NULL, NULL},         {"proxy1", NULL, "user1", "pw"},
      {NULL, "800", "user1", "pw"},     {"proxy1", "800", NULL, NULL},
      {"proxy1", "800", "user1", "pw"}, {"proxy1", "800", "user1", NULL},
      {"proxy1", "800", NULL, "pw"},    {" proxy1 ", "800", NULL, NULL},
      {"proxy1", "080", NULL, NULL},    {"proxy1", "65536", NULL, NULL},
      {"proxy1", "-1", NULL, NULL},     {"proxy1", " 800", NULL, NULL},
      {"proxy1", "", "", ""},           {"a@b", "1", "u", "secret-password"},
  };
  static const char* const kNames[4] = {"QX_PROXY_HOST", "QX_PROXY_PORT", "QX_PROXY_USERNAME",
                                        "QX_PROXY_PASSWORD"};
  size_t c;
  for (c = 0; c < sizeof kCases / sizeof kCases[0]; ++c) {
    size_t i;
    clear_proxy_environment();
    for (i = 0; i < 4; ++i) {
      if (kCases[c][i] != NULL) setenv(kNames[i], kCases[c][i], 1);
    }
    compare_one("override", "http://x/", kCases[c][0] ? kCases[c][0] : "(no host)");
  }
}

static void test_this_proxy_and_direct(void) {
  static const char* const kSpecifications[] = {"this:proxy1:800",
                                                "this:http://proxy1",
                                                "this:https://proxy1",
                                                "this:http://u:p@proxy1:81/x",
                                                "this:http://[::1]:3128",
                                                "this:socks5://x:1",
                                                "this:HTTP://proxy1",
                                                "this:proxy1",
                                                "this:proxy1:70000",
                                                "this:proxy1:abc",
                                                "this:proxy1:99999999999",
                                                "this:",
                                                "direct",
                                                NULL};
  size_t i;
  for (i = 0; kSpecifications[i] != NULL; ++i) {
    compare_one(kSpecifications[i], "http://x/", kSpecifications[i]);
  }
}

static void test_composites(void) {
  static const char* const kOverrideThenSystem[] = {"override", "system"};
  static const char* const kThree[] = {"this:a:1", "direct", "this:b:2"};
  static const char* const kReadings[] = {"system:curl", "direct", "system:python-3.11",
                                          "system:go"};
  static const char* const kRefused[] = {"direct", "this:nope"};
  size_t url;
  clear_proxy_environment();
  setenv("QX_PROXY_HOST", "override.example", 1);
  setenv("QX_PROXY_PORT", "3128", 1);
  setenv("QX_PROXY_USERNAME", "alice", 1);
  setenv("QX_PROXY_PASSWORD", "secret-password", 1);
  setenv("http_proxy", "http://bob:other-secret@proxy.example:8080", 1);
  setenv("no_proxy", ".intra.example", 1);
  for (url = 0; kUrls[url] != NULL; ++url) {
    compare(kOverrideThenSystem, 2, kUrls[url], "override, system");
    compare(kThree, 3, kUrls[url], "a:1, direct, b:2");
    compare(kReadings, 4, kUrls[url], "curl, direct, python, go");
    compare(kRefused, 2, kUrls[url], "a refused child");
  }
  {
    httpproxy_selector* empty = NULL;
    httpproxy_list* answer = NULL;
    char* text;
    expect_status(httpproxy_composite_selector_new(NULL, 0, &empty), HTTPPROXY_OK, "empty");
    expect_status(httpproxy_select(empty, "http://x/", &answer), HTTPPROXY_OK, "empty select");
    text = httpproxy_list_text(answer);
    if (httpproxy_list_size(answer) != 0 || text == NULL || strcmp(text, "NONE") != 0) {
      fail("empty composite", "", text, "NONE");
    }
    httpproxy_free(text);
    httpproxy_list_free(answer);
    httpproxy_selector_free(empty);
  }
}

#ifdef HTTPPROXY_TEST_PAC
static const char* const kScripts[] = {
    "pac:function FindProxyForURL(url, host) { return 'PROXY p:1; DIRECT'; }",
    "pac:function FindProxyForURL(url, host) {\n"
    "  if (dnsDomainIs(host, '.intra.example')) return 'DIRECT';\n"
    "  if (isPlainHostName(host)) return 'PROXY plain:8080';\n"
    "  return 'PROXY a:1; SOCKS s:2; PROXY b:3';\n}\n",
    "pac:function FindProxyForURL(url, host) { return 'HTTPS t:443'; }",
    "pac:function FindProxyForURL(url, host) { return myIpAddress() == '10.9.8.7' ?"
    " 'PROXY mine:1' : 'DIRECT'; }",
    "pac:function FindProxyForURL(url, host) { return (url) => 'DIRECT'; }",
    "pac:function FindProxyForURL(url, host) {",
    "pac:throw new Error('refused at the top');",
    NULL};

static const char* test_resolve(void* context, const char* name) {
  ++*(int*)context;
  if (strcmp(name, "intranet.example") == 0) return "10.1.2.3;fd00::5";
  if (strcmp(name, "empty.example") == 0) return "";
  return NULL;
}

/* Name look-ups through the program's resolver, which sees every name and alone answers. */
static void test_pac_resolver(void) {
  static const char* const kCases[][2] = {{"http://intranet.example/", "PROXY inside:1"},
                                          {"http://empty.example/", "DIRECT"},
                                          {"http://unknown.example/", "DIRECT"}};
  const char* script =
      "function FindProxyForURL(url, host) {\n"
      "  return isInNet(dnsResolve(host) || '0.0.0.0', '10.0.0.0', '255.0.0.0') ?\n"
      "      'PROXY inside:1' : 'DIRECT';\n}\n";
  httpproxy_pac_options options;
  httpproxy_selector* selector = NULL;
  int calls = 0;
  size_t i;
  httpproxy_pac_options_init(&options);
  if (options.resolve != NULL || options.resolve_context != NULL) {
    fail("PAC defaults", "resolve", "set", "(null)");
  }
  options.helper_path = pac_helper;
  options.resolve = test_resolve;
  options.resolve_context = &calls;
  expect_status(httpproxy_pac_selector_new(script, strlen(script), &options, &selector, NULL),
                HTTPPROXY_OK, "a PAC selector with a resolver");
  for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    httpproxy_list* answer = NULL;
    char* text;
    expect_status(httpproxy_select(selector, kCases[i][0], &answer), HTTPPROXY_OK, kCases[i][0]);
    text = httpproxy_list_text(answer);
    if (text == NULL || strcmp(text, kCases[i][1]) != 0)
      fail("resolver", kCases[i][0], text, kCases[i][1]);
    httpproxy_free(text);
    httpproxy_list_free(answer);
  }
  if (calls != 3) fail("resolver", "calls", calls == 0 ? "none" : "other than 3", "3");
  httpproxy_selector_free(selector);
}

static void test_pac(void) {
  static const char* const kWithDirect[] = {"direct", NULL};
  size_t script;
  size_t url;
  clear_proxy_environment();
  for (script = 0; kScripts[script] != NULL; ++script) {
    for (url = 0; kUrls[url] != NULL; ++url) {
      const char* pair[2];
      pair[0] = kScripts[script];
      pair[1] = kWithDirect[0];
      compare_one(kScripts[script], kUrls[url], kScripts[script]);
      compare(pair, 2, kUrls[url], kScripts[script]);
    }
  }
  {
    httpproxy_pac_options options;
    httpproxy_selector* selector = NULL;
    char* error = NULL;
    const char* script = "function FindProxyForURL(u, h) { return 'DIRECT'; }";
    httpproxy_pac_options_init(&options);
    if (options.size != sizeof options || options.timeout_ms != 1000 || options.name_lookups != 1 ||
        options.max_lookups != 32 || options.direct_on_failure != 0) {
      fail("PAC defaults", "", "other values", "PacOptions' defaults");
    }
    options.helper_path = "/nonexistent/httpproxy-pac-helper";
    expect_status(httpproxy_pac_selector_new(script, strlen(script), &options, &selector, &error),
                  HTTPPROXY_ERROR_UNAVAILABLE, "a helper that cannot start");
    if (error == NULL || selector != NULL) fail("PAC unavailable", "", error, "a reason");
    httpproxy_free(error);
    error = NULL;
    options.helper_path = pac_helper;
    expect_status(httpproxy_pac_selector_new("function", 8, &options, &selector, &error),
                  HTTPPROXY_ERROR_INVALID_ARGUMENT, "a script that does not compile");
    if (error == NULL || strstr(error, "line") == NULL) fail("PAC refused", "", error, "its line");
    httpproxy_free(error);
    options.size = 4;
    expect_status(httpproxy_pac_selector_new(script, strlen(script), &options, &selector, NULL),
                  HTTPPROXY_ERROR_INVALID_ARGUMENT, "options of no known size");
    expect_status(httpproxy_pac_selector_new(NULL, 0, NULL, &selector, NULL),
                  HTTPPROXY_ERROR_INVALID_ARGUMENT, "no script");
    expect_status(httpproxy_pac_selector_new(script, strlen(script), NULL, NULL, NULL),
                  HTTPPROXY_ERROR_INVALID_ARGUMENT, "no out");
  }
}
#endif

/* ---- Diagnostics ---------------------------------------------------------------------------- */

static void test_explain_and_check(void) {
  static const char* const kReadings[] = {NULL, "library", "curl", "go-1.19", "python", NULL};
  size_t reading;
  clear_proxy_environment();
  setenv("http_proxy", "http://alice:secret-password@proxy.example:3128", 1);
  setenv("https_proxy", "proxy.example", 1);
  setenv("no_proxy", ".intra.example,10.0.0.0/8,\x1b[31m", 1);
  setenv("QX_PROXY_HOST", "override.example", 1);
  setenv("QX_PROXY_PORT", "99999", 1);
  setenv("QX_PROXY_PASSWORD", "hunter2-secret", 1);
  for (reading = 0; reading < 5; ++reading) {
    const char* name = kReadings[reading];
    const char* detail = name ? name : "(library)";
    size_t url;
    int with_override;
    for (url = 0; kUrls[url] != NULL; ++url) {
      char* expected = reference_explain(name, kUrls[url]);
      char* got = NULL;
      expect_status(httpproxy_explain(name, kUrls[url], &got), HTTPPROXY_OK, "explain");
      if (got == NULL || expected == NULL || strcmp(got, expected) != 0) {
        fail("explain", detail, got, expected);
      }
      if (got != NULL && (strstr(got, "secret-password") || strchr(got, '\x1b'))) {
        fail("explain shows a password or a control byte", detail, got, "");
      }
      free(expected);
      httpproxy_free(got);
    }
    for (with_override = 0; with_override < 2; ++with_override) {
      char** lines;
      const size_t count = reference_findings(name, with_override, &lines);
      char* got = NULL;
      size_t i;
      size_t found = 0;
      const char* line;
      expect_status(httpproxy_check(name, with_override ? environment_lookup : NULL, NULL, &got),
                    HTTPPROXY_OK, "check");
      if (got == NULL) continue;
      if (count == 0 && (name == NULL || with_override)) {
        fail("check", detail, "no findings", "findings to test on");
      }
      /* The finding lines, in order, and after each at most one line of the readings. */
      for (line = got, i = 0; *line != '\0'; line = strchr(line, '\n') + 1) {
        const size_t length = strcspn(line, "\n");
        if (line[length] != '\n') {
          fail("check", detail, line, "a line that ends");
          break;
        }
        if (strncmp(line, "readings\t", 9) == 0) continue;
        if (i < count && (strlen(lines[i]) != length || strncmp(line, lines[i], length) != 0)) {
          fail("check", detail, line, lines[i]);
        }
        ++i;
        ++found;
      }
      if (found != count) fail("check", detail, got, "one line per finding");
      if (strstr(got, "secret-password") || strstr(got, "hunter2-secret") || strchr(got, '\x1b')) {
        fail("check shows a password or a control byte", detail, got, "");
      }
      for (i = 0; i < count; ++i) free(lines[i]);
      free(lines);
      httpproxy_free(got);
    }
  }
  {
    char* text = NULL;
    expect_status(httpproxy_explain("nonesuch", "http://x/", &text),
                  HTTPPROXY_ERROR_INVALID_ARGUMENT, "explain in no reading");
    expect_status(httpproxy_check("curl-1.0", NULL, NULL, &text), HTTPPROXY_ERROR_INVALID_ARGUMENT,
                  "check in no version");
    if (text != NULL) fail("out on failure", "", text, "(null)");
  }
}

static void test_masks(void) {
  static const char* const kTexts[] = {"http://alice:pw@host/a@b",
                                       "http://alice:P@ssword:2024!@proxy.example:8080",
                                       "alice:pw#x@proxy:80",
                                       "user://////@proxy:3128",
                                       "http://host/",
                                       "a@b@proxy:81",
                                       "",
                                       NULL};
  size_t i;
  int user_info;
  for (i = 0; kTexts[i] != NULL; ++i) {
    for (user_info = 0; user_info < 2; ++user_info) {
      char* expected = reference_mask(kTexts[i], user_info);
      char* got =
          user_info ? httpproxy_mask_user_info(kTexts[i]) : httpproxy_mask_password(kTexts[i]);
      if (got == NULL || strcmp(got, expected) != 0) fail("mask", kTexts[i], got, expected);
      free(expected);
      httpproxy_free(got);
    }
  }
  if (httpproxy_mask_password(NULL) != NULL || httpproxy_mask_user_info(NULL) != NULL) {
    fail("mask", "NULL", "a text", "(null)");
  }
}

/* ---- The desktop ---------------------------------------------------------------------------- */

static char desktop_root[64];

/* Writes `text` to DESKTOP_ROOT/relative, making its folders. */
static void write_desktop_file(const char* relative, const char* text) {
  char path[256];
  char* slash;
  FILE* file;
  snprintf(path, sizeof path, "%s/%s", desktop_root, relative);
  for (slash = strchr(path + strlen(desktop_root) + 1, '/'); slash;
       slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    mkdir(path, 0700);
    *slash = '/';
  }
  file = fopen(path, "w");
  if (file == NULL || fputs(text, file) < 0 || fclose(file) != 0) abort();
}

static void remove_desktop_file(const char* relative) {
  char path[256];
  snprintf(path, sizeof path, "%s/%s", desktop_root, relative);
  remove(path);
}

/* What `description` answers for `url`, as text, with the first entry's password after a space
   when it has one: a check that the settings were read, beside the comparison. */
static void expect_desktop_answer(const char* description, const char* url, const char* expected) {
  httpproxy_selector* selector = NULL;
  httpproxy_list* answer = NULL;
  char got[256] = "(not built)";
  if (build(description, &selector) == HTTPPROXY_OK &&
      httpproxy_select(selector, url, &answer) == HTTPPROXY_OK) {
    char* text = httpproxy_list_text(answer);
    const char* password = httpproxy_list_password(answer, 0);
    snprintf(got, sizeof got, "%s%s%s", text ? text : "(null)", password ? " " : "",
             password ? password : "");
    httpproxy_free(text);
  }
  if (strcmp(got, expected) != 0) fail("desktop answer", description, got, expected);
  httpproxy_list_free(answer);
  httpproxy_selector_free(selector);
}

/* The desktop selector against desktopProxySelector() on the same files: KDE's kioslaverc and
   GNOME's keyfile backend in a temporary home, each in its modes, named and detected. */
static void test_desktop(void) {
  static const char* const kVariables[] = {"HOME",
                                           "XDG_CONFIG_HOME",
                                           "XDG_CONFIG_DIRS",
                                           "XDG_DATA_HOME",
                                           "XDG_DATA_DIRS",
                                           "XDG_RUNTIME_DIR",
                                           "DCONF_PROFILE",
                                           "GSETTINGS_BACKEND",
                                           "GSETTINGS_SCHEMA_DIR",
                                           "XDG_CURRENT_DESKTOP",
                                           "MY_HTTP"};
  enum { kSaved = sizeof kVariables / sizeof kVariables[0] };
  char* saved[kSaved];
  char path[128];
  static const struct {
    const char* kioslaverc; /* [Proxy Settings] */
    const char* keyfile;    /* GNOME's keyfile backend, from [system/proxy] */
  } kSettings[] = {
      {"ProxyType=1\nhttpProxy=http://bob:kde-secret@p 3128\nhttpsProxy=http://s:8443\n"
       "NoProxyFor=.intra.example,10.0.0.0/8\n",
       "mode='manual'\nignore-hosts=['.intra.example', '10.0.0.0/8']\n[system/proxy/http]\n"
       "host='p'\nport=3128\nuse-authentication=true\nauthentication-user='bob'\n"
       "authentication-password='gnome-secret'\n[system/proxy/https]\nhost='s'\nport=8443\n"},
      {"ProxyType=1\nhttpProxy=http://p:1\nsocksProxy=socks5://s 1080\nNoProxyFor=.intra.example\n"
       "ReversedException=true\n",
       "mode='manual'\n[system/proxy/http]\nhost='a@b'\nport=81\n[system/proxy/socks]\nhost='s'\n"
       "port=1080\n"},
      {"ProxyType=4\nhttpProxy=MY_HTTP\n", "mode='none'\n[system/proxy/http]\nhost='p'\nport=1\n"},
      {"ProxyType=2\nProxy Config Script=http://wpad/p.pac\n",
       "mode='auto'\nautoconfig-url='http://wpad/p.pac'\n"},
  };
  static const char* const kReadings[] = {"desktop:kde",
                                          "desktop:kde-5.103",
                                          "desktop:gnome",
                                          "desktop:gnome-2.74",
#ifdef HTTPPROXY_TEST_PAC
                                          "desktop:kde|pac:function FindProxyForURL(u, h) { "
                                          "return 'PROXY pac:2; DIRECT'; }",
                                          "desktop:gnome|pac:function FindProxyForURL(u, h) { "
                                          "return 'PROXY pac:2; DIRECT'; }",
#endif
                                          NULL};
  static const char* const kDetected[][2] = {
      {"KDE", "OK"}, {"ubuntu:GNOME", "OK"}, {"XFCE", "INVALID"}, {NULL, "INVALID"}};
  size_t i;
  for (i = 0; i < kSaved; ++i) {
    const char* value = getenv(kVariables[i]);
    saved[i] = value ? strdup(value) : NULL;
    unsetenv(kVariables[i]);
  }
  strcpy(desktop_root, "/tmp/httpproxy-c-desktop-XXXXXX");
  if (mkdtemp(desktop_root) == NULL) abort();
  setenv("HOME", desktop_root, 1);
  snprintf(path, sizeof path, "%s/config", desktop_root);
  setenv("XDG_CONFIG_HOME", path, 1);
  snprintf(path, sizeof path, "%s/xdg", desktop_root);
  setenv("XDG_CONFIG_DIRS", path, 1);
  snprintf(path, sizeof path, "%s/data", desktop_root);
  setenv("XDG_DATA_HOME", path, 1);
  snprintf(path, sizeof path, "%s/profile", desktop_root);
  setenv("DCONF_PROFILE", path, 1);
  setenv("XDG_DATA_DIRS", "/usr/share", 1);
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  setenv("MY_HTTP", "http://env:3128", 1);
  write_desktop_file("profile", "user-db:user\n");
  clear_proxy_environment();
  for (i = 0; i < sizeof kSettings / sizeof kSettings[0]; ++i) {
    char text[1024];
    size_t reading;
    snprintf(text, sizeof text, "[Proxy Settings]\n%s", kSettings[i].kioslaverc);
    write_desktop_file("config/kioslaverc", text);
    snprintf(text, sizeof text, "[system/proxy]\n%s", kSettings[i].keyfile);
    write_desktop_file("config/glib-2.0/settings/keyfile", text);
    for (reading = 0; kReadings[reading] != NULL; ++reading) {
      size_t url;
      for (url = 0; kUrls[url] != NULL; ++url) {
        char detail[256];
        snprintf(detail, sizeof detail, "%s, settings %u, %s", kReadings[reading], (unsigned)i,
                 kUrls[url]);
        if (compare_one(kReadings[reading], kUrls[url], detail) != HTTPPROXY_OK) {
          fail("desktop", detail, "not built", "a selector");
        }
      }
    }
    if (i == 0) {
      expect_desktop_answer("desktop:kde", "http://host1/", "PROXY p:3128 kde-secret");
      expect_desktop_answer("desktop:gnome", "http://host1/", "PROXY p:3128 gnome-secret");
      expect_desktop_answer("desktop:kde", "http://a.intra.example/", "DIRECT");
    }
#ifdef HTTPPROXY_TEST_PAC
    if (i == 3) {
      expect_desktop_answer(kReadings[4], "http://host1/", "PROXY pac:2; DIRECT");
      expect_desktop_answer(kReadings[5], "http://host1/", "PROXY pac:2; DIRECT");
      expect_desktop_answer("desktop:gnome", "http://host1/", "NONE");
    }
#endif
    for (reading = 0; reading < sizeof kDetected / sizeof kDetected[0]; ++reading) {
      if (kDetected[reading][0] != NULL) {
        setenv("XDG_CURRENT_DESKTOP", kDetected[reading][0], 1);
      } else {
        unsetenv("XDG_CURRENT_DESKTOP");
      }
      compare_one("desktop", "http://example.com/", kDetected[reading][1]);
    }
  }
  unsetenv("XDG_CURRENT_DESKTOP");
  {
    httpproxy_selector* selector = NULL;
    expect_status(httpproxy_desktop_selector_new("kde", NULL, NULL),
                  HTTPPROXY_ERROR_INVALID_ARGUMENT, "desktop, no out");
    expect_status(httpproxy_desktop_selector_new("", NULL, &selector),
                  HTTPPROXY_ERROR_INVALID_ARGUMENT, "desktop, an empty name");
    expect_status(httpproxy_desktop_selector_new("gnome-9.0", NULL, &selector),
                  HTTPPROXY_ERROR_INVALID_ARGUMENT, "desktop, a version of no reading");
    /* A malformed keyfile, and GNOME with no schemas anywhere: the settings cannot be had. */
    write_desktop_file("config/glib-2.0/settings/keyfile", "[system/proxy]\nno equals sign\n");
    expect_status(httpproxy_desktop_selector_new("gnome", NULL, &selector),
                  HTTPPROXY_ERROR_UNAVAILABLE, "desktop, a malformed keyfile");
    compare_one("desktop:gnome", "http://x/", "a malformed keyfile");
    write_desktop_file("config/glib-2.0/settings/keyfile", "[system/proxy]\nmode='none'\n");
    setenv("XDG_DATA_DIRS", desktop_root, 1);
    expect_status(httpproxy_desktop_selector_new("gnome", NULL, &selector),
                  HTTPPROXY_ERROR_UNAVAILABLE, "desktop, no schemas");
    if (selector != NULL) fail("out on failure", "desktop", "set", "(null)");
  }
  remove_desktop_file("config/glib-2.0/settings/keyfile");
  remove_desktop_file("config/glib-2.0/settings");
  remove_desktop_file("config/glib-2.0");
  remove_desktop_file("config/kioslaverc");
  remove_desktop_file("config");
  remove_desktop_file("profile");
  if (remove(desktop_root) != 0) fail("desktop", desktop_root, "left files behind", "");
  for (i = 0; i < kSaved; ++i) {
    if (saved[i] != NULL) {
      setenv(kVariables[i], saved[i], 1);
    } else {
      unsetenv(kVariables[i]);
    }
    free(saved[i]);
  }
}

/* ---- Errors as codes ------------------------------------------------------------------------ */

static const char* always_null(void* context, const char* name) {
  (void)context;
  (void)name;
  return NULL;
}

static void test_errors(void) {
  httpproxy_selector* selector = NULL;
  httpproxy_selector* direct = NULL;
  httpproxy_selector* children[2];
  httpproxy_list* list = NULL;
  char* text = NULL;
  char** urls = NULL;
  const httpproxy_status statuses[] = {HTTPPROXY_OK, HTTPPROXY_ERROR_INVALID_ARGUMENT,
                                       HTTPPROXY_ERROR_NO_MEMORY, HTTPPROXY_ERROR_UNAVAILABLE};
  size_t i;
  for (i = 0; i < 4; ++i) {
    size_t j;
    for (j = 0; j < i; ++j) {
      if (strcmp(httpproxy_status_text(statuses[i]), httpproxy_status_text(statuses[j])) == 0) {
        fail("status texts", "two alike", httpproxy_status_text(statuses[i]), "");
      }
    }
  }
  if (strcmp(httpproxy_status_text((httpproxy_status)99), "unknown status") != 0) {
    fail("status text", "99", httpproxy_status_text((httpproxy_status)99), "unknown status");
  }
  if (strcmp(httpproxy_version(), HTTPPROXY_VERSION_STRING) != 0 ||
      strcmp(httpproxy_version(), "1.3.0") != 0) {
    fail("version", "", httpproxy_version(), HTTPPROXY_VERSION_STRING);
  }

  expect_status(httpproxy_system_selector_new(NULL, NULL), HTTPPROXY_ERROR_INVALID_ARGUMENT, "1");
  expect_status(httpproxy_system_selector_new("nonesuch", &selector),
                HTTPPROXY_ERROR_INVALID_ARGUMENT, "a reading of no name");
  expect_status(httpproxy_system_selector_new("curl-9.99", &selector),
                HTTPPROXY_ERROR_INVALID_ARGUMENT, "a version of no reading");
  expect_status(httpproxy_this_proxy_selector_new(NULL, &selector),
                HTTPPROXY_ERROR_INVALID_ARGUMENT, "2");
  expect_status(httpproxy_this_proxy_selector_new("p:1", NULL), HTTPPROXY_ERROR_INVALID_ARGUMENT,
                "3");
  expect_status(httpproxy_direct_selector_new(NULL), HTTPPROXY_ERROR_INVALID_ARGUMENT, "4");
  expect_status(httpproxy_override_selector_new(NULL, NULL, &selector),
                HTTPPROXY_ERROR_INVALID_ARGUMENT, "5");
  expect_status(httpproxy_override_selector_new(always_null, NULL, NULL),
                HTTPPROXY_ERROR_INVALID_ARGUMENT, "6");
  expect_status(httpproxy_composite_selector_new(NULL, 1, &selector),
                HTTPPROXY_ERROR_INVALID_ARGUMENT, "7");
  if (selector != NULL) fail("out on failure", "selector", "set", "(null)");
  expect_status(httpproxy_direct_selector_new(&direct), HTTPPROXY_OK, "direct");
  children[0] = direct;
  children[1] = NULL;
  expect_status(httpproxy_composite_selector_new(children, 2, &selector),
                HTTPPROXY_ERROR_INVALID_ARGUMENT, "a NULL child");
  expect_status(httpproxy_composite_selector_new(children, 1, NULL),
                HTTPPROXY_ERROR_INVALID_ARGUMENT, "8");
  expect_status(httpproxy_select(NULL, "http://x/", &list), HTTPPROXY_ERROR_INVALID_ARGUMENT, "9");
  expect_status(httpproxy_select(direct, NULL, &list), HTTPPROXY_ERROR_INVALID_ARGUMENT, "10");
  expect_status(httpproxy_select(direct, "http://x/", NULL), HTTPPROXY_ERROR_INVALID_ARGUMENT,
                "11");
  expect_status(httpproxy_list_urls(NULL, &urls), HTTPPROXY_ERROR_INVALID_ARGUMENT, "12");
  expect_status(httpproxy_select_into(direct, "http://x/", NULL), HTTPPROXY_ERROR_INVALID_ARGUMENT,
                "16");
  expect_status(httpproxy_select_into(NULL, "http://x/", reused), HTTPPROXY_ERROR_INVALID_ARGUMENT,
                "17");
  expect_status(httpproxy_list_new(NULL), HTTPPROXY_ERROR_INVALID_ARGUMENT, "18");
  expect_status(httpproxy_explain(NULL, NULL, &text), HTTPPROXY_ERROR_INVALID_ARGUMENT, "13");
  expect_status(httpproxy_explain(NULL, "http://x/", NULL), HTTPPROXY_ERROR_INVALID_ARGUMENT, "14");
  expect_status(httpproxy_check(NULL, NULL, NULL, NULL), HTTPPROXY_ERROR_INVALID_ARGUMENT, "15");
  if (list != NULL || text != NULL || urls != NULL) fail("out on failure", "", "set", "(null)");

  /* NULL lists and indexes past the end. */
  if (httpproxy_list_size(NULL) != 0 || httpproxy_list_is_direct(NULL, 0) != 0 ||
      httpproxy_list_host(NULL, 0) != NULL || httpproxy_list_port(NULL, 0) != 0 ||
      httpproxy_list_username(NULL, 0) != NULL || httpproxy_list_password(NULL, 0) != NULL ||
      httpproxy_list_text(NULL) != NULL) {
    fail("a NULL list", "", "an answer", "nothing");
  }
  expect_status(httpproxy_select(direct, "http://x/", &list), HTTPPROXY_OK, "select");
  if (httpproxy_list_size(list) != 1 || httpproxy_list_is_direct(list, 0) != 1 ||
      httpproxy_list_is_direct(list, 1) != 0 || httpproxy_list_host(list, 1) != NULL ||
      httpproxy_list_port(list, 1) != 0 || httpproxy_list_username(list, 0) != NULL) {
    fail("past the end", "", "an answer", "nothing");
  }
  httpproxy_list_free(list);
  httpproxy_list_free(NULL);
  httpproxy_selector_free(direct);
  httpproxy_selector_free(NULL);
  httpproxy_free(NULL);
}

/* ---- Threads -------------------------------------------------------------------------------- */

enum { kThreads = 8, kRounds = 200 };

typedef struct {
  httpproxy_selector* selector;
  char* expected[16];
} shared_selector;

typedef struct {
  const shared_selector* shared;
  int mismatches;
} thread_work;

static void* select_repeatedly(void* argument) {
  thread_work* work = argument;
  const shared_selector* shared = work->shared;
  int round;
  for (round = 0; round < kRounds; ++round) {
    size_t url;
    for (url = 0; kUrls[url] != NULL; ++url) {
      httpproxy_list* answer = NULL;
      char* got;
      if (httpproxy_select(shared->selector, kUrls[url], &answer) != HTTPPROXY_OK) {
        ++work->mismatches;
        continue;
      }
      got = describe(answer);
      if (strcmp(got, shared->expected[url]) != 0) {
        ++work->mismatches;
      }
      free(got);
      httpproxy_list_free(answer);
    }
  }
  return NULL;
}

/* Eight threads on one selector: the composite of `descriptions`, or the one selector itself. */
static void test_threads_on(const char* const* descriptions, size_t count) {
  httpproxy_selector* children[8];
  shared_selector shared;
  pthread_t threads[kThreads];
  thread_work work[kThreads];
  int mismatches = 0;
  size_t i;
  clear_proxy_environment();
  setenv("QX_PROXY_HOST", "override.example", 1);
  setenv("QX_PROXY_PORT", "3128", 1);
  setenv("http_proxy", "http://bob:pw@proxy.example:8080", 1);
  setenv("no_proxy", ".intra.example", 1);
  for (i = 0; i < count; ++i) expect_status(build(descriptions[i], &children[i]), HTTPPROXY_OK, "");
  if (count == 1) {
    shared.selector = children[0];
  } else {
    expect_status(httpproxy_composite_selector_new(children, count, &shared.selector), HTTPPROXY_OK,
                  "threads' composite");
    for (i = 0; i < count; ++i) httpproxy_selector_free(children[i]);
  }
  for (i = 0; kUrls[i] != NULL; ++i) {
    char* text;
    expect_status((httpproxy_status)reference_answer(descriptions, count, kUrls[i], pac_helper,
                                                     &shared.expected[i], &text),
                  HTTPPROXY_OK, "reference");
    free(text);
  }
  for (i = 0; i < kThreads; ++i) {
    work[i].shared = &shared;
    work[i].mismatches = 0;
    if (pthread_create(&threads[i], NULL, select_repeatedly, &work[i]) != 0) abort();
  }
  for (i = 0; i < kThreads; ++i) {
    pthread_join(threads[i], NULL);
    mismatches += work[i].mismatches;
  }
  if (mismatches != 0) fail("threads", "", "mismatches", "none");
  for (i = 0; kUrls[i] != NULL; ++i) free(shared.expected[i]);
  httpproxy_selector_free(shared.selector);
}

static void test_threads(void) {
  static const char* const kComposite[] = {
      "override", "system:curl", "system", "this:p:1"
#ifdef HTTPPROXY_TEST_PAC
      ,
      "pac:function FindProxyForURL(u, h) { return 'PROXY pac:2'; }"
#endif
  };
  /* The library's reading alone, whose answers every thread's lists share with it. */
  static const char* const kSystem[] = {"system"};
  test_threads_on(kComposite, sizeof kComposite / sizeof kComposite[0]);
  test_threads_on(kSystem, 1);
}

int main(int argc, char** argv) {
  char** name;
  if (argc < 2) {
    fprintf(stderr, "usage: c_api_test NAMED_CASES_TSV [PAC_HELPER]\n");
    return 2;
  }
  pac_helper = argc > 2 ? argv[2] : NULL;
  reading_names = reference_reading_names();
  expect_status(httpproxy_list_new(&reused), HTTPPROXY_OK, "list_new");
  if (httpproxy_list_size(reused) != 0) fail("list_new", "", "entries", "none");
  test_errors();
  test_proxy_values();
  test_named_cases(argv[1]);
  test_override();
  test_this_proxy_and_direct();
  test_composites();
#ifdef HTTPPROXY_TEST_PAC
  test_pac();
  test_pac_resolver();
#endif
  test_explain_and_check();
  test_masks();
  test_desktop();
  test_threads();
  for (name = reading_names; *name != NULL; ++name) free(*name);
  free(reading_names);
  httpproxy_list_free(reused);
  if (failures != 0) {
    fprintf(stderr, "%d failures\n", failures);
    return 1;
  }
  printf("the C interface answers as the C++ API\n");
  return 0;
}
