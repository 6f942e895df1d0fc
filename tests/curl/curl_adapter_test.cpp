// The libcurl adapter without servers: the proxy URL it builds, and how it moves through a list
// of entries that cannot be reached. Answers from real proxies are tested end to end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httpproxy/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace foundation::httpproxy;

TEST(CurlAdapterTest, ProxyUrlBracketsIpv6AndRefusesHostsThatCannotStandInAUrl) {
  const struct {
    std::string host;
    unsigned short port;
    std::optional<std::string> url;
  } cases[] = {
      {"proxy.example", 3128, "http://proxy.example:3128"},
      {"127.0.0.1", 8080, "http://127.0.0.1:8080"},
      {"::1", 3128, "http://[::1]:3128"},    // QX_PROXY_HOST=::1 arrives bare
      {"[::1]", 3128, "http://[::1]:3128"},  // http_proxy=http://[::1]:3128 keeps its brackets
      {"fe80::1%eth0", 1, "http://[fe80::1%25eth0]:1"},
      {"[fe80::1%25eth0]", 1, "http://[fe80::1%25eth0]:1"},
      {"[fe80::1%eth0]", 1, std::nullopt},  // a zone in brackets is written %25
      {"ss@proxy", 80, std::nullopt},       // left over from a raw '@' in a password
      {"proxy/x", 80, std::nullopt},
      {"proxy x", 80, std::nullopt},
      {"proxy\r\n", 80, std::nullopt},
      {"[::1", 80, std::nullopt},
      {"[]", 80, std::nullopt},
      {"[proxy]", 80, std::nullopt},
      {"::g", 80, std::nullopt},
      {"", 80, std::nullopt},
      {"proxy", 0, std::nullopt},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(curlProxyUrl(Proxy(test.host, test.port)), test.url) << test.host;
  }
  EXPECT_EQ(curlProxyUrl(Proxy::NO_PROXY), std::nullopt);
  // Credentials never go into the URL.
  EXPECT_EQ(curlProxyUrl(Proxy("p", 1, PasswordCredentials("user", "s3cr3t"))), "http://p:1");
}

// unique_ptr calls this only for a non-null handle, so a failed curl_easy_init needs no cleanup,
// and a test that an ASSERT ends early still frees its handle.
struct HandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Handle = std::unique_ptr<CURL, HandleDeleter>;

// A port on 127.0.0.1 that refuses connections: bound, never listened on, kept until the end.
class ClosedPort {
 public:
  ClosedPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    // The zeroed address leaves the port at 0, which asks the system to pick a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // bind does not report the port picked, so getsockname reads it back into the same address. If
    // either call fails, port_ stays 0, which the test using this class asserts against before it
    // connects.
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  // Closing gives the port back for others to take, so the object must outlive every transfer that
  // counts on a refusal.
  ~ClosedPort() { close(socket_); }
  unsigned short port() const { return port_; }

 private:
  int socket_;
  // In host byte order; 0 until the socket is bound.
  unsigned short port_ = 0;
};

// The reading of the libcurl that runs here, which the peers test proves for Debian's releases.
TEST(CurlAdapterTest, ReadingOptionsNameTheRunningLibcurl) {
  const SystemProxyOptions options = curlProxyReadingOptions();
  EXPECT_EQ(options.reading, ProxyReading::Curl);
  const std::string running = curl_version_info(CURLVERSION_NOW)->version;
  EXPECT_EQ(running.rfind(options.version, 0), 0u) << running << " read as " << options.version;
  EXPECT_EQ(std::count(options.version.begin(), options.version.end(), '.'), 2) << options.version;
  EXPECT_NE(systemProxySelector(options), nullptr);
}

TEST(CurlAdapterTest, HopResultsHaveNamesThatReadBack) {
  for (const CurlHopResult result :
       {CurlHopResult::Answered, CurlHopResult::Unreachable, CurlHopResult::Failed}) {
    EXPECT_EQ(curlHopResultNamed(curlHopResultName(result)), result);
  }
  EXPECT_EQ(curlHopResultName(CurlHopResult::Unreachable), "unreachable");
  EXPECT_THROW((void)curlHopResultNamed("Answered"), std::invalid_argument);
}

TEST(CurlAdapterTest, SetUpRefusesOnlyUnusableProxies) {
  const Handle handle(curl_easy_init());
  ASSERT_TRUE(handle);
  EXPECT_EQ(setCurlProxy(handle.get(), Proxy::NO_PROXY), CURLE_OK);
  EXPECT_EQ(setCurlProxy(handle.get(), Proxy("proxy", 3128)), CURLE_OK);
  // The ':', '%' and '@' here would be ambiguous inside a URL, yet they are accepted because
  // credentials are kept out of it.
  EXPECT_EQ(setCurlProxy(handle.get(), Proxy("proxy", 3128, PasswordCredentials("a:b", "%41@"))),
            CURLE_OK);
  EXPECT_EQ(setCurlProxy(handle.get(), Proxy("ss@proxy", 3128)), CURLE_BAD_FUNCTION_ARGUMENT);
}

TEST(CurlAdapterTest, ClassifiesWhatCameBack) {
  const Handle handle(curl_easy_init());
  ASSERT_TRUE(handle);
  // A handle that has not transferred anything holds no status.
  EXPECT_EQ(classifyCurlResult(handle.get(), CURLE_OK), CurlHopResult::Answered);
  // These codes let the next entry be tried; those in the loop below end the request.
  for (const CURLcode unreachable :
       {CURLE_COULDNT_CONNECT, CURLE_COULDNT_RESOLVE_PROXY, CURLE_COULDNT_RESOLVE_HOST,
        CURLE_OPERATION_TIMEDOUT, CURLE_GOT_NOTHING, CURLE_RECV_ERROR, CURLE_SEND_ERROR}) {
    EXPECT_EQ(classifyCurlResult(handle.get(), unreachable), CurlHopResult::Unreachable)
        << unreachable;
  }
  for (const CURLcode failed : {CURLE_URL_MALFORMAT, CURLE_ABORTED_BY_CALLBACK,
                                CURLE_PEER_FAILED_VERIFICATION, CURLE_OUT_OF_MEMORY}) {
    EXPECT_EQ(classifyCurlResult(handle.get(), failed), CurlHopResult::Failed) << failed;
  }
}

TEST(CurlAdapterTest, TriesEveryEntryUntilOneIsReached) {
  // Both sockets stay bound together, so the two ports differ and each refusal belongs to one
  // known entry.
  const ClosedPort origin, proxy;
  ASSERT_NE(origin.port(), 0);
  ASSERT_NE(proxy.port(), 0);
  const Handle handle(curl_easy_init());
  ASSERT_TRUE(handle);
  const std::string url = "http://127.0.0.1:" + std::to_string(origin.port()) + "/";
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());

  std::vector<std::size_t> reported;
  // Each entry fails at a different place: a host that no URL can hold, a proxy port that refuses,
  // and a direct connection to an origin that refuses.
  const ProxyList entries{Proxy("ss@proxy", 80), Proxy("127.0.0.1", proxy.port()), Proxy::NO_PROXY};
  const std::vector<CurlAttempt> attempts = performCurlOverProxies(
      handle.get(), entries,
      [&](const CurlAttempt& attempt) { reported.push_back(attempt.entry); });
  // Fatal on a mismatch, because the checks below index into the attempts.
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(attempts[0].result, CURLE_BAD_FUNCTION_ARGUMENT);
  // The unusable host counts as Unreachable too, although setting it up gave a bad argument, so
  // the entries after it still get their turn. No HTTP response arrived, hence code 0.
  for (const CurlAttempt& attempt : attempts) {
    EXPECT_EQ(attempt.outcome, CurlHopResult::Unreachable) << attempt.entry;
    EXPECT_EQ(attempt.responseCode, 0);
  }
  EXPECT_EQ(attempts[1].result, CURLE_COULDNT_CONNECT);
  EXPECT_EQ(attempts[2].result, CURLE_COULDNT_CONNECT);

  // A failure that another entry would not change ends the request at once.
  const std::string bad = "nosuchscheme://127.0.0.1/";
  curl_easy_setopt(handle.get(), CURLOPT_URL, bad.c_str());
  // With two equal entries, a single attempt shows that the second was not tried.
  const auto stopped =
      performCurlOverProxies(handle.get(), ProxyList{Proxy::NO_PROXY, Proxy::NO_PROXY});
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].outcome, CurlHopResult::Failed);
  // An empty list makes no attempt at all; it does not stand for a direct connection.
  EXPECT_TRUE(performCurlOverProxies(handle.get(), ProxyList()).empty());
}

}  // namespace
