#include "readings/go/go_selector.h"

namespace foundation::httpproxy::readings::go_detail {

ReadingDecision GoProxySelector::decide(const std::string& url) const {
  ReadingDecision decision;
  decision.answer = route<true>(url, &decision);
  return decision;
}

}  // namespace foundation::httpproxy::readings::go_detail
