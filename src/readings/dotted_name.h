// A name with a '.' in front, looked up among patterns ".domain": "." + name ends in ".domain"
// exactly when the name is the domain or a name under it, the rule every tool applies to its
// no_proxy names, so that one pattern stands for both where two ("domain" and ".domain") would
// double what a long list costs to build and hold.
#ifndef HTTPPROXY_SRC_READINGS_DOTTED_NAME_H
#define HTTPPROXY_SRC_READINGS_DOTTED_NAME_H

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace foundation::httpproxy::readings {

class DottedName {
 public:
  [[gnu::always_inline]] explicit DottedName(std::string_view name) {
    char* out;
    if (name.size() < small.size()) {
      out = small.data();
    } else {
      large.resize(name.size() + 1);
      out = large.data();
    }
    out[0] = '.';
    if (!name.empty()) std::memcpy(out + 1, name.data(), name.size());
    dotted = std::string_view(out, name.size() + 1);
  }
  // Points into the object itself.
  DottedName(const DottedName&) = delete;
  DottedName& operator=(const DottedName&) = delete;

  std::string_view view() const noexcept { return dotted; }

 private:
  std::array<char, 256> small;
  std::string large;
  std::string_view dotted;
};

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_DOTTED_NAME_H
