// The per-request cost: select() on the selectors a client keeps, and the URL parse and bypass
// test inside it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "httpproxy/proxy_selector.h"
#include "parsing/url_components.h"
#include "selectors/bypass_list.h"

namespace {

using namespace foundation::httpproxy;

const std::string kUrl = "https://www.example.com:8443/search/results?q=proxy+selection#top";
const std::string kBypassedUrl = "http://build.intra.corp.example/artifacts/latest.tar.gz";

std::shared_ptr<ProxySelector> systemSelector() {
  ::setenv("https_proxy", "http://proxy.corp.example:3128", 1);
  ::setenv("http_proxy", "http://user:secret@proxy.corp.example:3128", 1);
  ::setenv("no_proxy",
           "localhost,127.0.0.1,[::1],.intra.corp.example,*.svc.cluster.local,"
           "registry.corp.example,10.0.0.1",
           1);
  return systemProxySelector();
}

void BM_ParseURL(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseURL(kUrl));
}
BENCHMARK(BM_ParseURL);

void BM_MatchesBypassList(benchmark::State& state) {
  const std::vector<std::string> patterns = splitList(
      "localhost,127.0.0.1,[::1],.intra.corp.example,*.svc.cluster.local,registry.corp.example,"
      "10.0.0.1",
      ",");
  const std::string host = "www.example.com";
  for (auto _ : state) benchmark::DoNotOptimize(matchesBypassList(patterns, host));
}
BENCHMARK(BM_MatchesBypassList);

void BM_SystemSelectProxied(benchmark::State& state) {
  const auto selector = systemSelector();
  for (auto _ : state) benchmark::DoNotOptimize(selector->select(kUrl));
}
BENCHMARK(BM_SystemSelectProxied);

void BM_SystemSelectProxiedWithCredentials(benchmark::State& state) {
  const auto selector = systemSelector();
  const std::string url = "http://www.example.com/index.html";
  for (auto _ : state) benchmark::DoNotOptimize(selector->select(url));
}
BENCHMARK(BM_SystemSelectProxiedWithCredentials);

void BM_SystemSelectBypassed(benchmark::State& state) {
  const auto selector = systemSelector();
  for (auto _ : state) benchmark::DoNotOptimize(selector->select(kBypassedUrl));
}
BENCHMARK(BM_SystemSelectBypassed);

void BM_OverrideThenSystemSelect(benchmark::State& state) {
  const auto selector = compositeProxySelector(
      {environmentVariableOverrideProxySelector([](const std::string&) { return std::string(); }),
       systemSelector()});
  for (auto _ : state) benchmark::DoNotOptimize(selector->select(kUrl));
}
BENCHMARK(BM_OverrideThenSystemSelect);

}  // namespace
