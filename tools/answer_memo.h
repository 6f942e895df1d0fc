// The text of the answers written last, kept to be written again.
#ifndef HTTPPROXY_TOOLS_ANSWER_MEMO_H
#define HTTPPROXY_TOOLS_ANSWER_MEMO_H

#include <httpproxy/proxy.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace foundation::httpproxy::tool {

// A batch of URLs gets a handful of answers, and comparing one with the few written last costs
// less than writing it again. Bounded, so that memory stays flat over any number of URLs.
class AnswerMemo {
 public:
  // The text of `answer`: kept from an answer written alike, or made by write(text, answer).
  template <typename Write>
  const std::string& textOf(const ProxyList& answer, Write write) {
    for (const Written& written : recent) {
      // Equal answers are written alike: the text shows hosts, ports and whether there are
      // credentials.
      if (written.answer == answer) return written.text;
    }
    std::string text;
    write(text, answer);
    if (recent.size() == kRecent) recent.pop_back();
    recent.insert(recent.begin(), Written{answer, std::move(text)});
    return recent.front().text;
  }

 private:
  struct Written {
    ProxyList answer;
    std::string text;
  };
  static constexpr std::size_t kRecent = 4;
  std::vector<Written> recent;  // the latest first
};

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_ANSWER_MEMO_H
