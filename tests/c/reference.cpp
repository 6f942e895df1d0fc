/*
 * Builds proxy selectors from short text descriptions, asks them about a URL, and hands the C++
 * library's results to C callers as malloc'd strings and arrays. In reference_answer, each
 * description goes through selectorOf, several selectors are joined into a composite, and the
 * answer is written both by entriesText and by the stream operator. Expected build failures travel
 * as thrown int status codes, which reference_answer catches and returns. The calls share no state
 * beyond the process environment, which has to be set up before a call that reads it.
 */
#include "reference.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "httpproxy/desktop.h"
#include "httpproxy/diagnostics.h"
#include "httpproxy/httpproxy.h"
#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"
#ifdef HTTPPROXY_TEST_PAC
#include "httpproxy/pac.h"
#endif

namespace {

using namespace foundation::httpproxy;

// Uses malloc, not new, because the C caller releases the result with free(). The extra byte
// carries the terminator that c_str() supplies, so empty text still yields a valid one-byte
// string.
char* copied(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// A std::string must not be built from a null pointer, so an unset variable becomes empty text and
// looks the same as one set to nothing.
std::string environmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : value;
}

SystemProxyOptions optionsOf(const char* reading) {
  return reading == nullptr ? SystemProxyOptions{} : systemProxyOptionsNamed(reading);
}

// The C++ selector of one description, or the C status of its failure, thrown as an int.
std::shared_ptr<ProxySelector> selectorOf(std::string_view description, const char* pacHelper) {
  // Call this only once the prefix has been matched: substr throws std::out_of_range when the
  // description is shorter than the prefix.
  const auto after = [&](std::string_view prefix) {
    return std::string(description.substr(prefix.size()));
  };
  if (description == "direct") return directConnectionSelector();
  if (description == "override") return environmentVariableOverrideProxySelector(environmentValue);
  if (description == "system") return systemProxySelector();
  // rfind with position 0 can match only at the start, which makes it a starts-with test.
  if (description.rfind("system:", 0) == 0) {
    try {
      return systemProxySelector(systemProxyOptionsNamed(after("system:")));
    } catch (const std::invalid_argument&) {
      throw int{HTTPPROXY_ERROR_INVALID_ARGUMENT};
    }
  }
  if (description.rfind("this:", 0) == 0) {
    try {
      return thisProxySelector(Proxy(after("this:")));
    } catch (const std::exception&) {
      throw int{HTTPPROXY_ERROR_INVALID_ARGUMENT};
    }
  }
  if (description == "desktop" || description.rfind("desktop:", 0) == 0) {
    DesktopOptions options;
    // "desktop" has 7 characters and "desktop:" has 8, so the min keeps the offset in range: the
    // bare form gives substr(7), which is empty, instead of throwing.
    const std::string_view rest = description.substr(std::min<std::size_t>(8, description.size()));
    // Only the first bar splits, so later ones stay in the nested description: "a|pac:x||y" gives
    // the name "a" and the selector "pac:x||y". Without a bar, substr(0, npos) takes the whole
    // rest as the name.
    const std::size_t bar = rest.find('|');
    options.name = std::string(rest.substr(0, bar));
    if (bar != std::string_view::npos)
      options.pacSelector = selectorOf(rest.substr(bar + 1), pacHelper);
    try {
      return desktopProxySelector(options);
    } catch (const std::invalid_argument&) {
      throw int{HTTPPROXY_ERROR_INVALID_ARGUMENT};
    } catch (const std::runtime_error&) {
      throw int{HTTPPROXY_ERROR_UNAVAILABLE};
    }
  }
#ifdef HTTPPROXY_TEST_PAC
  // Without a helper path, a "pac:" description falls through to the final throw, as an unknown
  // one does.
  if (description.rfind("pac:", 0) == 0 && pacHelper != nullptr) {
    PacOptions options;
    options.helperPath = pacHelper;
    options.nameLookups = false;
    options.myIpAddress = "10.9.8.7";
    try {
      return pacProxySelector(after("pac:"), options);
    } catch (const std::invalid_argument&) {
      throw int{HTTPPROXY_ERROR_INVALID_ARGUMENT};
    } catch (const std::runtime_error&) {
      throw int{HTTPPROXY_ERROR_UNAVAILABLE};
    }
  }
#else
  (void)pacHelper;
#endif
  throw std::invalid_argument("no such selector: " + std::string(description));
}

std::string entriesText(const ProxyList& answer) {
  std::string text;
  for (const Proxy& proxy : answer) {
    // Every entry adds some text, so a non-empty string means that an entry came before. An empty
    // answer gives an empty string.
    if (!text.empty()) text += "; ";
    if (proxy == Proxy::NO_PROXY) {
      text += "DIRECT";
      continue;
    }
    text += shownHost(proxy) + ":" + std::to_string(proxy.getPort());
    if (const ProxyCredentials* credentials = proxy.getCredentials()) {
      text += " " + credentials->getUsername() + ":" + credentials->getPassword();
    }
  }
  return text;
}

}  // namespace

extern "C" {

int reference_answer(const char* const* descriptions, size_t count, const char* url,
                     const char* pac_helper, char** entries, char** text) {
  std::shared_ptr<ProxySelector> selector;
  try {
    std::vector<std::shared_ptr<ProxySelector>> children;
    for (size_t i = 0; i < count; ++i) children.push_back(selectorOf(descriptions[i], pac_helper));
    // Children keep the order of the descriptions. A count of 0 also takes the composite branch,
    // with no children.
    selector = count == 1 ? children[0] : compositeProxySelector(children);
  } catch (int status) {
    // Returns before *entries and *text are assigned, so the caller must not read or free them
    // unless the status is HTTPPROXY_OK.
    return status;
  }
  const ProxyList answer = selector->select(url);
  std::ostringstream written;
  written << answer;
  *entries = copied(entriesText(answer));
  *text = copied(written.str());
  return HTTPPROXY_OK;
}

char* reference_explain(const char* reading, const char* url) {
  try {
    const ProxyExplanation explanation = explainSystemProxy(url, optionsOf(reading));
    std::string text = explanation.summary + "\n";
    for (const std::string& line : explanation.lines) text += line + "\n";
    return copied(text);
  } catch (const std::invalid_argument&) {
    return nullptr;
  }
}

size_t reference_findings(const char* reading, int with_override, char*** lines) {
  const SystemProxyOptions options = optionsOf(reading);
  // For the Library reading one ProxyEnvironment supplies all the findings, whether or not
  // overrides are wanted. Any other reading appends its own findings after those of the overrides.
  const bool library = options.reading == ProxyReading::Library;
  std::vector<ProxyFinding> findings;
  if (with_override != 0) {
    findings = ProxyEnvironment(environmentValue, library).findings();
  } else if (library) {
    findings = ProxyEnvironment().findings();
  }
  if (!library) {
    for (const ProxyFinding& finding : ProxyEnvironment(options).findings())
      findings.push_back(finding);
  }
  *lines = static_cast<char**>(std::calloc(findings.size() + 1, sizeof(char*)));
  for (size_t i = 0; i < findings.size(); ++i) {
    const ProxyFinding& f = findings[i];
    (*lines)[i] = copied(f.code + "\t" + f.variable + "\t" + f.value + "\t" + f.message);
  }
  return findings.size();
}

char** reference_reading_names(void) {
  std::vector<std::string> names;
  for (const std::string& name : proxyReadingNames()) {
    names.push_back(name);
    for (const std::string& version : proxyReadingVersions(proxyReadingNamed(name)))
      names.push_back(name + "-" + version);
  }
  // calloc zeroes the one extra slot, which becomes the NULL that ends the array.
  char** array = static_cast<char**>(std::calloc(names.size() + 1, sizeof(char*)));
  for (size_t i = 0; i < names.size(); ++i) array[i] = copied(names[i]);
  return array;
}

char* reference_mask(const char* text, int user_info) {
  return copied(user_info != 0 ? maskUserInfo(text) : maskPassword(text));
}

}  // extern "C"
