// Feeds arbitrary bytes to the PAC part's view of a request URL and to its reading of an answer,
// and checks what must hold for every input: the view is the same for a URL and for the URL as
// maskUserInfo() writes it, so no byte the mask hides reaches the script, and is its own view;
// an answer's usable entries come first, and an unusable one ends it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "httpproxy/diagnostics.h"
#include "pac/pac_answer.h"
#include "pac/pac_url.h"

using namespace foundation::httpproxy;

namespace {

bool sameView(const pac::ScriptView& a, const pac::ScriptView& b) {
  return a.url == b.url && a.host == b.host && a.failure.empty() == b.failure.empty();
}

void checkView(const std::string& url) {
  const std::string masked = maskUserInfo(url);
  for (const bool hideEveryPath : {false, true}) {
    const pac::ScriptView view = pac::scriptView(url, hideEveryPath);
    if (!sameView(view, pac::scriptView(masked, hideEveryPath))) std::abort();
    if (!view.failure.empty()) {
      if (!view.url.empty() || !view.host.empty()) std::abort();
      continue;
    }
    if (view.host.empty() || view.url.find("://") == std::string::npos) std::abort();
    // Read again, the view is itself, unless its path ends in what the reading drops at the end.
    if (static_cast<unsigned char>(view.url.back()) > 0x20 &&
        !sameView(pac::scriptView(view.url, hideEveryPath), view)) {
      std::abort();
    }
    if (hideEveryPath && view.url.back() != '/') std::abort();
  }
}

void checkAnswer(const std::string& returned) {
  const pac::ReadAnswer read = pac::readAnswer(returned);
  std::size_t kept = 0;
  bool ended = false;
  for (const PacEntry& entry : read.entries) {
    if (entry.kept) {
      if (ended || !entry.why.empty()) std::abort();
      ++kept;
    } else {
      if (entry.why.empty()) std::abort();
      ended = true;
    }
    // A password in an entry is never shown.
    if (maskPassword(entry.text) != entry.text) std::abort();
  }
  if (kept != read.proxies.size() || ended == read.ended.empty()) std::abort();
  for (const Proxy& proxy : read.proxies) {
    if (proxy == Proxy::NO_PROXY) continue;
    if (proxy.getHost().empty() || proxy.getPort() == 0 || proxy.hasCredentials()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkView(text);
  checkAnswer(text);
  return 0;
}
