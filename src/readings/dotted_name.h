// A name with a '.' in front, looked up among patterns ".domain": "." + name ends in ".domain"
// exactly when the name is the domain or a name under it, the rule every tool applies to its
// no_proxy names, so that one pattern stands for both where two ("domain" and ".domain") would
// double what a long list costs to build and hold.
#ifndef HTTPPROXY_SRC_READINGS_DOTTED_NAME_H
#define HTTPPROXY_SRC_READINGS_DOTTED_NAME_H

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace foundation::httpproxy::readings {

class DottedName {
 public:
  [[gnu::always_inline]] explicit DottedName(std::string_view name) {
    char* out = small.data();
    if (name.size() >= small.size()) {
      large = std::make_unique<char[]>(name.size() + 1);
      out = large.get();
    }
    out[0] = '.';
    copy(out + 1, name.data(), name.size());
    dotted = std::string_view(out, name.size() + 1);
  }
  // Points into the object itself.
  DottedName(const DottedName&) = delete;
  DottedName& operator=(const DottedName&) = delete;

  std::string_view view() const noexcept { return dotted; }

 private:
  // Most hosts are short: two moves of a fixed size, which overlap, copy them without a call.
  [[gnu::always_inline]] static void copy(char* out, const char* in, std::size_t size) noexcept {
    if (size > 32) {
      std::memcpy(out, in, size);
    } else if (size >= 16) {
      std::memcpy(out, in, 16);
      std::memcpy(out + size - 16, in + size - 16, 16);
    } else if (size >= 8) {
      std::memcpy(out, in, 8);
      std::memcpy(out + size - 8, in + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(out, in, 4);
      std::memcpy(out + size - 4, in + size - 4, 4);
    } else {
      for (std::size_t i = 0; i < size; ++i) out[i] = in[i];
    }
  }

  std::array<char, 256> small;
  std::unique_ptr<char[]> large;  // for a name that `small` cannot hold
  std::string_view dotted;
};

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_DOTTED_NAME_H
