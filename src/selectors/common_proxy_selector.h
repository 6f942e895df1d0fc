// The system selector: per-scheme proxies and a bypass list, read from the environment once.
#ifndef HTTPPROXY_SRC_SELECTORS_COMMON_PROXY_SELECTOR_H
#define HTTPPROXY_SRC_SELECTORS_COMMON_PROXY_SELECTOR_H

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "environment/environment.h"
#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"
#include "parsing/url_split.h"
#include "patterns/bypass_index.h"

namespace foundation::httpproxy {

class CommonProxySelector final : public ProxySelector {
 public:
  CommonProxySelector(std::map<std::string, ProxyList> proxiesByScheme,
                      std::vector<std::string> bypassList);
  // The same from proxies already in a list, taken over without copying.
  CommonProxySelector(std::vector<std::pair<std::string, ProxyList>> proxiesByScheme,
                      BypassIndex&& bypassList);
  // A bypassed host gives Proxy::NO_PROXY alone; otherwise the URL scheme's proxies (exact
  // scheme, case counts), then Proxy::NO_PROXY. A URL that cannot be parsed gives NO_PROXY alone.
  ProxyList select(const std::string& url) const override;
  // The stored list equal to what select() answers for `url`: one of this selector's own, valid
  // while it lives. For the C interface, whose answers may share it instead of copying it.
  const ProxyList& storedAnswer(std::string_view url) const noexcept;
  ~CommonProxySelector() override;
  // The stored answers are pointed at from within.
  CommonProxySelector(const CommonProxySelector&) = delete;
  CommonProxySelector& operator=(const CommonProxySelector&) = delete;

  // Whether the bypass list matches `host`; allocates nothing.
  [[gnu::always_inline]] bool isBypassed(std::string_view host) const noexcept {
    return bypassIndex.matches(host);
  }

  // What select() decides for a URL, and what it decided from: select() copies `answer`, and the
  // explanation of an answer formats the rest, so that both take one road.
  struct Decision {
    enum class Reason {
      Bypassed,        // a pattern matches the host
      UnreadablePort,  // the URL's port is not a number, or too large for an int
      SchemeAnswer,    // the answer stored for the URL's scheme: its proxy, then DIRECT
      NoProxy,         // no proxy is stored for the scheme: DIRECT alone
    };
    const ProxyList* answer;
    URLView parts;  // views into the URL
    Reason reason;
  };
  // With `kPortValue` false an explicit port of up to seven digits is left unread (0), which is
  // all select() needs; the explanation reads it.
  template <bool kPortValue>
  [[gnu::always_inline]] Decision decide(std::string_view url) const noexcept {
    return splitWebURL<kPortValue>(
        url, [this](const URLView& parts) noexcept { return decide(parts); },
        [this, url]() noexcept { return decide(url_split::splitGeneral(url)); });
  }
  // The same for a URL already split.
  [[gnu::always_inline]] Decision decide(const URLView& parts) const noexcept {
    // A port that cannot be read leaves the direct connection as the whole answer.
    if (parts.portStatus == URLView::Port::NotANumber ||
        parts.portStatus == URLView::Port::TooLarge) {
      return {&directAnswer, parts, Decision::Reason::UnreadablePort};
    }
    const ProxyList* answer = answerForScheme(parts);
    // The bypass list is asked only when there is a proxy to bypass.
    if (answer == &directAnswer) return {answer, parts, Decision::Reason::NoProxy};
    if (isBypassed(parts.host)) return {&directAnswer, parts, Decision::Reason::Bypassed};
    return {answer, parts, Decision::Reason::SchemeAnswer};
  }
  // The bypass index, asked by the explanation for the first matching pattern.
  const BypassIndex& bypass() const noexcept { return bypassIndex; }

 private:
  // The answer stored for the URL's scheme (exact, case counts): "http" and "https", which most
  // URLs name, without a search or a comparison.
  [[gnu::always_inline]] const ProxyList* answerForScheme(const URLView& parts) const noexcept {
    if (parts.webScheme) return parts.secureWeb() ? httpsAnswer : httpAnswer;
    return answerForOtherScheme(parts.scheme);
  }
  const ProxyList* answerForOtherScheme(std::string_view scheme) const noexcept;
  // select()'s answer for text that does not start "http://" or "https://" (see splitWebURL).
  const ProxyList* answerForOtherText(std::string_view url) const noexcept;

  // Every answer with a proxy is built here, once, so that select() copies one stored list and
  // nothing else.
  std::vector<std::pair<std::string, ProxyList>> answersByScheme;  // the proxies, then DIRECT
  // {DIRECT}, which decide() points at; select() returns an equal list built in place instead.
  ProxyList directAnswer;
  // The answers of "http" and "https", which most URLs name: `directAnswer` without a proxy.
  const ProxyList* httpAnswer = &directAnswer;
  const ProxyList* httpsAnswer = &directAnswer;
  BypassIndex bypassIndex;
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_COMMON_PROXY_SELECTOR_H
