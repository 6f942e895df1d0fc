/*
 * Answers a URL through the selector's shared route, recording the reasons beside the proxies.
 */
#include "readings/python/python_selector.h"

namespace foundation::httpproxy::readings::python_detail {

ReadingDecision PythonProxySelector::decide(const std::string& url) const {
  ReadingDecision decision;
  // With true, route() dereferences the pointer unchecked, so it must not be null.
  decision.answer = route<true>(url, &decision);
  return decision;
}

}  // namespace foundation::httpproxy::readings::python_detail
