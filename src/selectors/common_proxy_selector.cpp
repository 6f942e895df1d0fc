#include "selectors/common_proxy_selector.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "environment/environment.h"
#include "model/proxy_list_access.h"
#include "selectors/bypass_list.h"

namespace foundation::httpproxy {

namespace {

std::vector<std::pair<std::string, ProxyList>> listOf(std::map<std::string, ProxyList> proxies) {
  std::vector<std::pair<std::string, ProxyList>> list;
  list.reserve(proxies.size());
  for (auto& [scheme, schemeProxies] : proxies) list.emplace_back(scheme, std::move(schemeProxies));
  return list;
}

}  // namespace

CommonProxySelector::CommonProxySelector(std::map<std::string, ProxyList> proxies,
                                         std::vector<std::string> patterns)
    : CommonProxySelector(listOf(std::move(proxies)), BypassIndex(std::move(patterns))) {}

CommonProxySelector::CommonProxySelector(std::vector<std::pair<std::string, ProxyList>> proxies,
                                         BypassIndex&& patterns)
    : directAnswer(Proxy::NO_PROXY), bypassIndex(std::move(patterns)) {
  answersByScheme.reserve(proxies.size());
  // A scheme without proxies answers the direct connection alone, like an unknown one.
  for (auto& [scheme, answer] : proxies) {
    if (answer.empty()) continue;
    answer.append(Proxy::NO_PROXY);
    answersByScheme.emplace_back(std::move(scheme), std::move(answer));
  }
  // The first of a scheme's answers, as the lookup in answerForAnyURL finds it.
  for (auto stored = answersByScheme.rbegin(); stored != answersByScheme.rend(); ++stored) {
    if (stored->first == "http") httpAnswer = &stored->second;
    if (stored->first == "https") httpsAnswer = &stored->second;
  }
}

CommonProxySelector::~CommonProxySelector() = default;

const ProxyList* CommonProxySelector::answerForOtherScheme(std::string_view scheme) const noexcept {
  // A handful of schemes: comparing them in turn beats any lookup structure.
  for (const auto& [stored, answer] : answersByScheme) {
    if (stored == scheme) return &answer;
  }
  return &directAnswer;
}

// Out of line, so that the view it splits, which comes back through memory, stays out of
// select()'s frame: select() then keeps everything in registers and needs no stack protector on
// any URL.
[[gnu::noinline]] const ProxyList* CommonProxySelector::answerForOtherText(
    std::string_view url) const noexcept {
  return decide(url_split::splitGeneral(url)).answer;
}

ProxyList CommonProxySelector::select(const std::string& url) const {
  const ProxyList* answer = splitWebURL<false>(
      url, [this](const URLView& parts) noexcept { return decide(parts).answer; },
      [this, &url]() noexcept { return answerForOtherText(url); });
  // Nothing about the URL may make select() fail: should copying a proxy's answer fail, the
  // direct connection alone is the answer, and only a failure to build that leaves select().
  if (answer != &directAnswer) {
    try {
      return *answer;
    } catch (...) {
    }
  }
  return ProxyListAccess::directConnection();
}

const ProxyList& CommonProxySelector::storedAnswer(std::string_view url) const noexcept {
  return *splitWebURL<false>(
      url, [this](const URLView& parts) noexcept { return decide(parts).answer; },
      [this, url]() noexcept { return answerForOtherText(url); });
}

}  // namespace foundation::httpproxy
