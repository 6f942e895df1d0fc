// Asks GIO's default proxy resolver, which must be glib-networking's GNOME one, what it answers
// for each URL read from standard input, and how a GIO client takes each proxy URI it returns.
// Prints per URL: the URL, the resolver's URIs (passwords masked) and the answer in this
// library's shape: "PROXY host:port" for an http proxy, "DIRECT", and the list ends at the first
// URI a client cannot use or whose protocol is not http; "NONE" when nothing stands.
//
// How a client takes a URI is asked of GIO itself: a GProxyAddressEnumerator (the one
// GSocketClient uses, gio/gproxyaddressenumerator.c) is given that URI alone through a
// GSimpleProxyResolver, and what it yields is read back. Names are never looked up: a resolver
// of our own answers every name with 192.0.2.1 (TEST-NET-1), and nothing connects; a name that
// is not a host name (a blank, a control character: glibc's res_hnok() test) is not found, as the
// system's lookup would not find it.
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

typedef GResolver FakeResolver;
typedef GResolverClass FakeResolverClass;
GType fake_resolver_get_type(void);
G_DEFINE_TYPE(FakeResolver, fake_resolver, G_TYPE_RESOLVER)

static GList* fake_lookup(GResolver* resolver, const gchar* name, GCancellable* cancellable,
                          GError** error) {
  (void)resolver, (void)cancellable;
  for (const char* c = name; *c; c++) {
    if (!g_ascii_isalnum(*c) && !strchr("-._", *c) && !((unsigned char)*c & 0x80)) {
      g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "not a host name");
      return NULL;
    }
  }
  return g_list_append(NULL, g_inet_address_new_from_string("192.0.2.1"));
}
static GList* fake_lookup_with_flags(GResolver* resolver, const gchar* name,
                                     GResolverNameLookupFlags flags, GCancellable* cancellable,
                                     GError** error) {
  (void)flags;
  return fake_lookup(resolver, name, cancellable, error);
}
static void fake_resolver_class_init(FakeResolverClass* klass) {
  klass->lookup_by_name = fake_lookup;
  klass->lookup_by_name_with_flags = fake_lookup_with_flags;
}
static void fake_resolver_init(FakeResolver* resolver) { (void)resolver; }

// The stretch from the first ':' after "scheme://" to the last '@' reads "***".
static void print_masked(const char* uri) {
  const char* start = strstr(uri, "://");
  start = start ? start + 3 : uri;
  const char* colon = strchr(start, ':');
  const char* at = strrchr(start, '@');
  if (colon && at && colon < at) {
    fwrite(uri, 1, (size_t)(colon - uri + 1), stdout);
    fputs("***", stdout);
    fputs(at, stdout);
  } else {
    fputs(uri, stdout);
  }
}

// Appends how a client takes URI to ANSWER; returns FALSE where the answer ends.
static gboolean take(const char* url, const char* uri, GString* answer) {
  GProxyResolver* single = g_simple_proxy_resolver_new(uri, NULL);
  GSocketConnectable* destination =
      G_SOCKET_CONNECTABLE(g_inet_socket_address_new_from_string("192.0.2.2", 80));
  GSocketAddressEnumerator* enumerator =
      g_object_new(G_TYPE_PROXY_ADDRESS_ENUMERATOR, "connectable", destination, "uri", url,
                   "proxy-resolver", single, NULL);
  GError* error = NULL;
  GSocketAddress* address = g_socket_address_enumerator_next(enumerator, NULL, &error);
  gboolean going_on = FALSE;
  if (address && G_IS_PROXY_ADDRESS(address)) {
    GProxyAddress* proxy = G_PROXY_ADDRESS(address);
    if (strcmp(g_proxy_address_get_protocol(proxy), "http") == 0) {
      GSocketConnectable* parsed = g_network_address_parse_uri(uri, 0, NULL);
      const char* host = parsed ? g_network_address_get_hostname(G_NETWORK_ADDRESS(parsed)) : "?";
      guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(address));
      g_string_append_printf(answer, "%sPROXY %s%s%s:%u", answer->len ? "; " : "",
                             strchr(host, ':') ? "[" : "", host, strchr(host, ':') ? "]" : "",
                             port);
      going_on = TRUE;
      if (parsed) g_object_unref(parsed);
    }
  } else if (address) {
    g_string_append_printf(answer, "%sDIRECT", answer->len ? "; " : "");
    going_on = TRUE;
  }
  g_clear_error(&error);
  if (address) g_object_unref(address);
  g_object_unref(enumerator);
  g_object_unref(destination);
  g_object_unref(single);
  return going_on;
}

int main(void) {
  g_resolver_set_default(g_object_new(fake_resolver_get_type(), NULL));
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  const char* type = G_OBJECT_TYPE_NAME(resolver);
  if (strcmp(type, "GProxyResolverGnome") != 0) {
    fprintf(stderr, "gnome_oracle: the default proxy resolver is %s, not GNOME's\n", type);
    return 2;
  }
  char line[8192];
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\n")] = '\0';
    GError* error = NULL;
    gchar** uris = g_proxy_resolver_lookup(resolver, line, NULL, &error);
    printf("%s\t", line);
    GString* answer = g_string_new("");
    if (!uris) {
      printf("error: %s", error->message);
      g_clear_error(&error);
    } else {
      gboolean going_on = TRUE;
      for (gchar** uri = uris; *uri; uri++) {
        if (uri != uris) putchar(' ');
        print_masked(*uri);
        if (going_on) going_on = take(line, *uri, answer);
      }
      g_strfreev(uris);
    }
    printf("\t%s\n", answer->len ? answer->str : "NONE");
    g_string_free(answer, TRUE);
    fflush(stdout);
  }
  return 0;
}
