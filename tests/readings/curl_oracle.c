/* Asks libcurl itself what it would do: for each case on standard input (a URL, a tab, then the
 * case's whole environment as tab-separated NAME=value entries), the environment is set to
 * exactly that, a fresh easy handle is given only CURLOPT_URL (never a proxy option) and run
 * until libcurl has opened its socket and said its first bytes. One line per case on standard
 * output, in the shape of the httpproxy library's answers:
 *   NONE      libcurl refuses the request, or would speak SOCKS or TLS to its proxy
 *   DIRECT    libcurl connects to the URL's own host
 *   PROXY host:port[ user:password]   the tool connects through the proxy alone
 *
 * Nothing leaves the process. Name look-ups never reach a resolver: this program defines
 * getaddrinfo itself, which answers each name with an address of its own in 127.0.0.0/8 and
 * remembers which name it gave it, so that the socket libcurl opens names the host it wanted.
 * CURLOPT_OPENSOCKETFUNCTION hands libcurl one end of a socketpair, which CURLOPT_SOCKOPTFUNCTION
 * reports as already connected: no connect() is made, and the other end reads what libcurl
 * sends, its CONNECT or absolute-form request and its Proxy-Authorization among it. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

/* ---- the resolver: names to 127.x.y.z, and back ---- */

enum { kNames = 4096 };
static char* names[kNames];
static int nameCount;
static pthread_mutex_t namesLock = PTHREAD_MUTEX_INITIALIZER;

static const char* nameOf(uint32_t address) {
  const uint32_t index = address - ((127u << 24) | (2u << 8));
  const char* name = NULL;
  pthread_mutex_lock(&namesLock);
  if (index < (uint32_t)nameCount) name = names[index];
  pthread_mutex_unlock(&namesLock);
  return name;
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** result) {
  struct addrinfo* info = calloc(1, sizeof *info + sizeof(struct sockaddr_in6));
  if (info == NULL) return EAI_MEMORY;
  info->ai_socktype = hints && hints->ai_socktype ? hints->ai_socktype : SOCK_STREAM;
  info->ai_protocol = IPPROTO_TCP;
  info->ai_addr = (struct sockaddr*)(info + 1);
  const int port = service ? atoi(service) : 0;
  struct in6_addr v6;
  struct sockaddr_in* v4 = (struct sockaddr_in*)info->ai_addr;
  if (node == NULL) {
    free(info);
    return EAI_NONAME;
  }
  if (inet_pton(AF_INET6, node, &v6) == 1) {
    struct sockaddr_in6* six = (struct sockaddr_in6*)info->ai_addr;
    six->sin6_family = AF_INET6;
    six->sin6_addr = v6;
    six->sin6_port = htons((uint16_t)port);
    info->ai_family = AF_INET6;
    info->ai_addrlen = sizeof *six;
  } else {
    v4->sin_family = AF_INET;
    v4->sin_port = htons((uint16_t)port);
    info->ai_family = AF_INET;
    info->ai_addrlen = sizeof *v4;
    if (inet_pton(AF_INET, node, &v4->sin_addr) != 1) {
      pthread_mutex_lock(&namesLock);
      int index = 0;
      while (index < nameCount && strcmp(names[index], node) != 0) ++index;
      if (index == nameCount && nameCount < kNames) names[nameCount++] = strdup(node);
      pthread_mutex_unlock(&namesLock);
      if (index == kNames) {
        free(info);
        return EAI_MEMORY;
      }
      v4->sin_addr.s_addr = htonl((127u << 24) | (2u << 8) | (uint32_t)index);
    }
  }
  *result = info;
  return 0;
}

void freeaddrinfo(struct addrinfo* info) {
  while (info != NULL) {
    struct addrinfo* next = info->ai_next;
    free(info);
    info = next;
  }
}

/* ---- one request ---- */

struct Request {
  int opened;     /* whether libcurl has opened its socket */
  int peer;       /* the accepted end of libcurl's connection, or -1 */
  int closed;     /* whether libcurl has closed it */
  char host[256]; /* the host of the socket libcurl opened */
  int port;
  char said[8192]; /* what libcurl sent */
  size_t saidLength;
};

static int listener = -1; /* ours, on 127.0.0.1 */
static struct sockaddr_in listenerAddress;

static curl_socket_t openSocket(void* data, curlsocktype purpose, struct curl_sockaddr* address) {
  struct Request* request = data;
  (void)purpose;
  if (request->opened) return CURL_SOCKET_BAD; /* one socket a request */
  request->opened = 1;
  if (address->family == AF_INET6) {
    const struct sockaddr_in6* six = (const struct sockaddr_in6*)&address->addr;
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &six->sin6_addr, text, sizeof text);
    snprintf(request->host, sizeof request->host, "[%s]", text);
    request->port = ntohs(six->sin6_port);
  } else {
    const struct sockaddr_in* v4 = (const struct sockaddr_in*)&address->addr;
    const char* name = nameOf(ntohl(v4->sin_addr.s_addr));
    if (name != NULL) {
      snprintf(request->host, sizeof request->host, "%s", name);
    } else {
      inet_ntop(AF_INET, &v4->sin_addr, request->host, sizeof request->host);
    }
    request->port = ntohs(v4->sin_port);
  }
  /* Whatever libcurl wanted, it reaches our listener. */
  address->family = AF_INET;
  address->addrlen = sizeof listenerAddress;
  memcpy(&address->addr, &listenerAddress, sizeof listenerAddress);
  return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}

static void readWhatWasSaid(struct Request* request) {
  if (request->peer < 0 && request->opened)
    request->peer = accept4(listener, NULL, NULL, SOCK_NONBLOCK);
  while (request->peer >= 0 && request->saidLength < sizeof request->said - 1) {
    const ssize_t got = read(request->peer, request->said + request->saidLength,
                             sizeof request->said - 1 - request->saidLength);
    if (got == 0) request->closed = 1;
    if (got <= 0) break;
    request->saidLength += (size_t)got;
  }
  request->said[request->saidLength] = '\0';
}

/* Whether libcurl has said enough to tell what it speaks to whom. */
static int heardEnough(const struct Request* request) {
  if (request->saidLength == 0) return 0;
  const unsigned char first = (unsigned char)request->said[0];
  if (first < 'A' || first > 'Z') return 1; /* TLS or SOCKS */
  return strstr(request->said, "\r\n\r\n") != NULL;
}

static void withoutTrailingDot(char* name) {
  const size_t length = strlen(name);
  if (length > 1 && name[length - 1] == '.') name[length - 1] = '\0';
}

/* Whether the socket libcurl opened goes to the URL's own host and port, as libcurl's own URL
 * parser reads them. */
static int toOrigin(const struct Request* request, const char* url) {
  CURLU* parts = curl_url();
  char* host = NULL;
  char* port = NULL;
  int origin = 0;
  /* libcurl 7.88 looks up a host holding a '%' as it writes it, "%25" for the '%', which is
   * then compared as written rather than decoded. */
  char* written = NULL;
  if (curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &written, 0) == CURLUE_OK &&
      strchr(written, '%') != NULL) {
    char looked[768];
    size_t length = 0;
    for (const char* c = written; *c && length + 3 < sizeof looked; ++c) {
      if (*c == '%') {
        memcpy(looked + length, "%25", 3);
        length += 3;
      } else {
        looked[length++] = *c;
      }
    }
    looked[length] = '\0';
    origin = strcasecmp(looked, request->host) == 0 || strcasecmp(written, request->host) == 0;
  }
  curl_free(written);
  if (!origin && curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &host, CURLU_URLDECODE) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    char wanted[256];
    char opened[256];
    snprintf(wanted, sizeof wanted, "%s", host);
    snprintf(opened, sizeof opened, "%s", request->host);
    withoutTrailingDot(wanted);
    withoutTrailingDot(opened);
    struct in6_addr one, other;
    char bare[256];
    snprintf(bare, sizeof bare, "%.*s", (int)strlen(wanted) - 2, wanted + 1);
    const int sameAddress =
        wanted[0] == '[' && opened[0] == '[' && inet_pton(AF_INET6, bare, &one) == 1 &&
        (opened[strlen(opened) - 1] = '\0', inet_pton(AF_INET6, opened + 1, &other) == 1) &&
        memcmp(&one, &other, sizeof one) == 0;
    const int loopback =
        strncmp(request->host, "127.", 4) == 0 || strcmp(request->host, "[::1]") == 0;
    origin = atoi(port) == request->port && (sameAddress || strcasecmp(wanted, opened) == 0 ||
                                             (strcasecmp(wanted, "localhost") == 0 && loopback));
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parts);
  return origin;
}

/* The request line's target when libcurl speaks to a proxy: an absolute URL or CONNECT's
 * authority. A request to the origin itself starts its target with '/'. */
static int spokeToProxy(const struct Request* request) {
  if (strncmp(request->said, "CONNECT ", 8) == 0) return 1;
  const char* space = strchr(request->said, ' ');
  return space != NULL && space[1] != '/';
}

static size_t decodeBase64(const char* text, char* out, size_t room) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  unsigned value = 0;
  int bits = 0;
  size_t length = 0;
  for (; *text && *text != '\r' && *text != '='; ++text) {
    const char* at = strchr(alphabet, *text);
    if (at == NULL) break;
    value = (value << 6) | (unsigned)(at - alphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      if (length + 1 < room) out[length++] = (char)((value >> bits) & 0xff);
    }
  }
  out[length] = '\0';
  return length;
}

static int debug; /* --debug: what libcurl said, on standard error */

/* What libcurl receives (a file:// URL's directory listing, say) never reaches standard output,
 * which holds the answers. */
static size_t discard(char* data, size_t size, size_t count, void* user) {
  (void)data;
  (void)user;
  return size * count;
}

/* Nor does libcurl read standard input, which holds the cases: a telnet or WebSocket transfer
 * would send what it reads. */
static size_t nothingToSend(char* data, size_t size, size_t count, void* user) {
  (void)data;
  (void)size;
  (void)count;
  (void)user;
  return 0;
}

static void answer(const char* url) {
  /* Each case its own names: a fresh handle keeps none from the case before. */
  pthread_mutex_lock(&namesLock);
  while (nameCount > 0) free(names[--nameCount]);
  pthread_mutex_unlock(&namesLock);
  CURLM* multi = curl_multi_init();
  struct Request request = {.peer = -1};
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openSocket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &request);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, nothingToSend);
  /* No certificate store for the origin: loading one takes longer than the rest of the case,
   * and no handshake is ever finished. Nothing here concerns the proxy. */
  curl_easy_setopt(easy, CURLOPT_CAINFO, NULL);
  curl_easy_setopt(easy, CURLOPT_CAPATH, NULL);
  curl_easy_setopt(easy, CURLOPT_VERBOSE, (long)debug);
  curl_multi_add_handle(multi, easy);

  int running = 1;
  int finished = 0;
  int quietRounds = 0;
  for (int round = 0; round < 5000 && running; ++round) {
    curl_multi_perform(multi, &running);
    readWhatWasSaid(&request);
    if (heardEnough(&request) || request.closed) break;
    int messages;
    CURLMsg* message;
    while ((message = curl_multi_info_read(multi, &messages)) != NULL) {
      if (message->msg == CURLMSG_DONE) finished = 1;
    }
    if (finished) break;
    /* A server may have to speak first (FTP): once libcurl has had a few rounds on the open
     * connection and said nothing, it waits for one. */
    if (request.peer >= 0 && ++quietRounds > 5) break;
    struct curl_waitfd extra = {.fd = request.peer >= 0 ? request.peer : listener,
                                .events = CURL_WAIT_POLLIN};
    curl_multi_poll(multi, &extra, 1, 1, NULL);
  }

  const char* answer = "NONE";
  char line[8192 + 300];
  const unsigned char first = (unsigned char)request.said[0];
  const int text = request.saidLength > 0 && first >= 'A' && first <= 'Z';
  if (!request.opened) {
    /* libcurl refused the request or its proxy */
  } else if (text && !spokeToProxy(&request)) {
    answer = "DIRECT";
  } else if (!text) {
    /* TLS, SOCKS or silence: a direct connection to the origin, otherwise to a proxy that this
     * library cannot speak to */
    if (toOrigin(&request, url)) answer = "DIRECT";
  } else {
    int length = snprintf(line, 300, "PROXY %s:%d", request.host, request.port);
    const char* authorization = strcasestr(request.said, "\r\nProxy-Authorization: Basic ");
    if (authorization != NULL) {
      char credentials[4096];
      decodeBase64(authorization + 29, credentials, sizeof credentials);
      length += snprintf(line + length, sizeof line - (size_t)length, " %s", credentials);
    }
    answer = line;
  }
  printf("%s\n", answer);
  if (debug) fprintf(stderr, "[%s:%d] %.200s\n", request.host, request.port, request.said);

  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  if (request.peer >= 0) close(request.peer);
}

int main(int argc, char** argv) {
  debug = argc == 2 && strcmp(argv[1], "--debug") == 0;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  if (curl_version_info(CURLVERSION_NOW)->ares != NULL) {
    /* c-ares would ask a DNS server rather than the getaddrinfo above */
    fprintf(stderr, "curl_oracle: this libcurl resolves with c-ares\n");
    return 2;
  }
  listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  listenerAddress.sin_family = AF_INET;
  listenerAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof listenerAddress;
  if (listener < 0 || bind(listener, (struct sockaddr*)&listenerAddress, length) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, (struct sockaddr*)&listenerAddress, &length) != 0) {
    perror("curl_oracle: listener");
    return 2;
  }
  /* Every case is read before the first is asked: a transfer that libcurl makes of a case (a
   * file, telnet) may read standard input, which then holds /dev/null alone. */
  size_t size = 0;
  size_t room = 1 << 20;
  char* cases = malloc(room + 1);
  for (size_t got; cases != NULL && (got = fread(cases + size, 1, room - size, stdin)) > 0;) {
    size += got;
    if (size == room) cases = realloc(cases, (room *= 2) + 1);
  }
  if (cases == NULL || freopen("/dev/null", "r", stdin) == NULL) {
    perror("curl_oracle: cases");
    return 2;
  }
  cases[size] = '\0';
  char* next = cases;
  while (*next != '\0') {
    char* input = next;
    next = input + strcspn(input, "\n");
    if (*next == '\n') *next++ = '\0';
    clearenv();
    char* save = NULL;
    const char* url = strtok_r(input, "\t", &save);
    if (url == NULL) continue;
    for (char* entry = strtok_r(NULL, "\t", &save); entry; entry = strtok_r(NULL, "\t", &save)) {
      char* equals = strchr(entry, '=');
      if (equals == NULL) continue;
      *equals = '\0';
      setenv(entry, equals + 1, 1);
    }
    answer(url);
    fflush(stdout);
  }
  curl_global_cleanup();
  return 0;
}
