// Code points read from UTF-8 and written back, and the range tables that the readings' Unicode
// rules look them up in.
#ifndef HTTPPROXY_SRC_READINGS_CODE_POINTS_H
#define HTTPPROXY_SRC_READINGS_CODE_POINTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace foundation::httpproxy::readings {

// Every `step`-th code point from `first` to `last` lowers to itself plus `delta`.
struct LowerRange {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t step;
  std::int32_t delta;
};

// From `first` to `last`, both included.
struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};

// The code point at `at` and its length in bytes, or a length of 0 where no well-formed UTF-8
// sequence starts.
inline std::pair<std::uint32_t, std::size_t> decodeUtf8(std::string_view text,
                                                        std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  std::uint32_t point = 0;
  std::uint32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0Fu;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07u;
    lowest = 0x10000;
  } else {
    return {0, 0};
  }
  if (at + length > text.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80) return {0, 0};
    point = point << 6 | (byte(at + i) & 0x3Fu);
  }
  if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) return {0, 0};
  return {point, length};
}

inline void appendUtf8(std::uint32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// `point` lowered by the table from `begin` to `end`, ordered by `first`.
inline std::uint32_t loweredBy(const LowerRange* begin, const LowerRange* end,
                               std::uint32_t point) noexcept {
  const LowerRange* range = std::upper_bound(
      begin, end, point,
      [](std::uint32_t value, const LowerRange& held) { return value < held.first; });
  if (range == begin) return point;
  --range;
  if (point > range->last || (point - range->first) % range->step != 0) return point;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(point) + range->delta);
}

// Whether one of the ranges from `begin` to `end`, ordered, holds `point`.
inline bool inRanges(const CodeRange* begin, const CodeRange* end, std::uint32_t point) noexcept {
  const CodeRange* range = std::upper_bound(
      begin, end, point,
      [](std::uint32_t value, const CodeRange& held) { return value < held.first; });
  return range != begin && point <= (range - 1)->last;
}

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_CODE_POINTS_H
