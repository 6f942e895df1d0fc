#include "readings/go/go_punycode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace foundation::httpproxy::readings {

namespace {

// madd() of Go's punycode.go: a + b * c, or false where that passes the largest int32.
bool addProduct(std::int32_t& a, std::int64_t b, std::int64_t c) noexcept {
  const std::int64_t product = b * c;
  if (product > std::numeric_limits<std::int32_t>::max() - static_cast<std::int64_t>(a)) {
    return false;
  }
  a = static_cast<std::int32_t>(a + product);
  return true;
}

// RFC 3492's constants and bias adaptation.
constexpr std::int32_t kBase = 36;
constexpr std::int32_t kTMin = 1;
constexpr std::int32_t kTMax = 26;

std::int32_t threshold(std::int32_t k, std::int32_t bias) noexcept {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

std::int32_t adapt(std::int32_t delta, std::int32_t points, bool first) noexcept {
  delta = first ? delta / 700 : delta / 2;
  delta += delta / points;
  std::int32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + 38);
}

char encodedDigit(std::int32_t digit) noexcept {
  return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// Go's int32 arithmetic, which wraps where it does not check.
std::int32_t increment(std::int32_t value) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
}

// Go's loop adds one for each earlier code point of the label below the one being written, and
// fails as soon as the count goes negative; `count` of them at once, the same.
bool addCount(std::int32_t& delta, std::size_t count) noexcept {
  if (count == 0) return true;
  if (delta < -1) return false;  // the first one leaves it negative
  const std::int64_t sum = static_cast<std::int64_t>(delta) + static_cast<std::int64_t>(count);
  if (sum > std::numeric_limits<std::int32_t>::max()) return false;
  delta = static_cast<std::int32_t>(sum);
  return true;
}

// How many of the positions marked so far lie before a position: a Fenwick tree.
class MarkedPositions {
 public:
  explicit MarkedPositions(std::size_t size) : tree(size + 1, 0) {}
  void mark(std::size_t position) noexcept {
    for (std::size_t i = position + 1; i < tree.size(); i += i & (~i + 1)) ++tree[i];
  }
  [[nodiscard]] std::size_t before(std::size_t position) const noexcept {
    std::size_t count = 0;
    for (std::size_t i = position; i > 0; i -= i & (~i + 1)) count += tree[i];
    return count;
  }

 private:
  std::vector<std::uint32_t> tree;
};

}  // namespace

std::optional<std::u32string> decodeGoPunycode(std::u32string_view encoded) {
  if (encoded.empty()) return std::u32string();
  // Past the last '-', or 0 without one.
  std::size_t at = encoded.size();
  while (at > 0 && encoded[at - 1] != '-') --at;
  if (at == 1) return std::nullopt;
  if (at == encoded.size()) return std::u32string(encoded.substr(0, at - 1));
  std::u32string out;
  if (at > 0) out.assign(encoded.data(), at - 1);
  std::int32_t i = 0;
  std::int32_t n = 0x80;
  std::int32_t bias = 72;
  while (at < encoded.size()) {
    const std::int32_t oldI = i;
    std::int32_t weight = 1;
    for (std::int32_t k = kBase;; k += kBase) {
      if (at == encoded.size()) return std::nullopt;
      const char32_t c = encoded[at++];
      std::int32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::int32_t>(c - '0') + 26;
      } else if (c >= 'a' && c <= 'z') {
        digit = static_cast<std::int32_t>(c - 'a');
      } else if (c >= 'A' && c <= 'Z') {
        digit = static_cast<std::int32_t>(c - 'A');
      } else {
        return std::nullopt;
      }
      if (!addProduct(i, digit, weight)) return std::nullopt;
      const std::int32_t t = threshold(k, bias);
      if (digit < t) break;
      std::int32_t next = 0;
      if (!addProduct(next, weight, kBase - t)) return std::nullopt;
      weight = next;
    }
    if (out.size() >= 1024) return std::nullopt;
    const auto count = static_cast<std::int32_t>(out.size() + 1);
    bias = adapt(i - oldI, count, oldI == 0);
    const std::int64_t point = static_cast<std::int64_t>(n) + i / count;
    i %= count;
    // A surrogate becomes U+FFFD, which no label may hold.
    if (point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) return std::nullopt;
    n = static_cast<std::int32_t>(point);
    out.insert(static_cast<std::size_t>(i), 1, static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

std::optional<std::string> encodeGoPunycode(std::u32string_view label) {
  std::string out = "xn--";
  std::int32_t basic = 0;
  // The other code points by value, then by position: Go writes each value in turn, at each of
  // its positions, counting the code points below it that come before, then the rest after.
  std::vector<std::pair<char32_t, std::size_t>> order;
  MarkedPositions below(label.size());
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] < 0x80) {
      out += static_cast<char>(label[i]);
      ++basic;
      below.mark(i);
    } else {
      order.emplace_back(label[i], i);
    }
  }
  if (basic > 0) out += '-';
  // The positions come in order, so a stable sort by value alone orders them by both: a radix
  // sort, seven bits of the value's twenty-one at a time, in time linear in the label's length.
  {
    std::vector<std::pair<char32_t, std::size_t>> scratch(order.size());
    for (unsigned shift = 0; shift < 21; shift += 7) {
      std::array<std::size_t, 129> starts{};
      for (const auto& point : order) ++starts[(point.first >> shift & 0x7F) + 1];
      for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
      for (const auto& point : order) scratch[starts[point.first >> shift & 0x7F]++] = point;
      order.swap(scratch);
    }
  }
  std::int32_t delta = 0;
  std::int32_t n = 0x80;
  std::int32_t bias = 72;
  std::int32_t handled = basic;
  for (std::size_t k = 0; k < order.size();) {
    const auto value = static_cast<std::int32_t>(order[k].first);
    if (!addProduct(delta, value - n, handled + 1)) return std::nullopt;
    n = value;
    std::size_t from = 0;
    std::size_t end = k;
    for (; end < order.size() && order[end].first == order[k].first; ++end) {
      const std::size_t at = order[end].second;
      if (!addCount(delta, below.before(at) - below.before(from))) return std::nullopt;
      std::int32_t q = delta;
      for (std::int32_t step = kBase;; step += kBase) {
        const std::int32_t t = threshold(step, bias);
        if (q < t) break;
        out += encodedDigit(t + (q - t) % (kBase - t));
        q = (q - t) / (kBase - t);
      }
      out += encodedDigit(q);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
      from = at + 1;
    }
    if (!addCount(delta, below.before(label.size()) - below.before(from))) return std::nullopt;
    for (; k < end; ++k) below.mark(order[k].second);
    delta = increment(delta);
    ++n;
  }
  return out;
}

}  // namespace foundation::httpproxy::readings
