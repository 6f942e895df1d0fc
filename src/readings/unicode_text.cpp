/*
 * Lowers and trims UTF-8 text in the manner of Python and Go, without the process locale. Text
 * passes through decode() one code point at a time. Lowering looks each point up in a sorted
 * constant table and encodes the result into a new string, while trimming only narrows the view it
 * was given. Bytes that are not well-formed UTF-8 are never an error: lowering copies them through
 * and trimming stops at them. Nothing here holds mutable state, so calls may come in any order.
 */
#include "readings/unicode_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "parsing/ascii.h"

namespace foundation::httpproxy::readings {

namespace {

// Every `step`-th code point from `first` to `last` lowers to itself plus `delta`.
struct LowerRange {
  // The ranges must stay ascending by `first` and must not overlap, since lowered() finds its
  // range by binary search and looks at that one alone.
  std::uint32_t first;
  // Inclusive: a range of one code point has `last` equal to `first`.
  std::uint32_t last;
  // 2 where capitals and small letters alternate: from 0x0100 to 0x012E the even points lower by
  // 1, and the odd ones between them are already lower case.
  std::uint32_t step;
  // Signed, as some lower-case forms lie below their capital: 0x0178 plus -121 is 0x00FF.
  std::int32_t delta;
};

// Written by tests/readings/python/lower_table.py from str.lower() itself, which the peers test
// runs again on each Debian release's Python to hold this table to it.
constexpr LowerRange kLowerRanges[] = {
    // clang-format off
    // generated: begin
    {0x0041, 0x005A, 1, 32},
    {0x00C0, 0x00D6, 1, 32},
    {0x00D8, 0x00DE, 1, 32},
    {0x0100, 0x012E, 2, 1},
    {0x0132, 0x0136, 2, 1},
    {0x0139, 0x0147, 2, 1},
    {0x014A, 0x0176, 2, 1},
    {0x0178, 0x0178, 1, -121},
    {0x0179, 0x017D, 2, 1},
    {0x0181, 0x0181, 1, 210},
    {0x0182, 0x0184, 2, 1},
    {0x0186, 0x0186, 1, 206},
    {0x0187, 0x0187, 1, 1},
    {0x0189, 0x018A, 1, 205},
    {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018E, 1, 79},
    {0x018F, 0x018F, 1, 202},
    {0x0190, 0x0190, 1, 203},
    {0x0191, 0x0191, 1, 1},
    {0x0193, 0x0193, 1, 205},
    {0x0194, 0x0194, 1, 207},
    {0x0196, 0x0196, 1, 211},
    {0x0197, 0x0197, 1, 209},
    {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 1, 211},
    {0x019D, 0x019D, 1, 213},
    {0x019F, 0x019F, 1, 214},
    {0x01A0, 0x01A4, 2, 1},
    {0x01A6, 0x01A6, 1, 218},
    {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 1, 218},
    {0x01AC, 0x01AC, 1, 1},
    {0x01AE, 0x01AE, 1, 218},
    {0x01AF, 0x01AF, 1, 1},
    {0x01B1, 0x01B2, 1, 217},
    {0x01B3, 0x01B5, 2, 1},
    {0x01B7, 0x01B7, 1, 219},
    {0x01B8, 0x01B8, 1, 1},
    {0x01BC, 0x01BC, 1, 1},
    {0x01C4, 0x01C4, 1, 2},
    {0x01C5, 0x01C5, 1, 1},
    {0x01C7, 0x01C7, 1, 2},
    {0x01C8, 0x01C8, 1, 1},
    {0x01CA, 0x01CA, 1, 2},
    {0x01CB, 0x01DB, 2, 1},
    {0x01DE, 0x01EE, 2, 1},
    {0x01F1, 0x01F1, 1, 2},
    {0x01F2, 0x01F4, 2, 1},
    {0x01F6, 0x01F6, 1, -97},
    {0x01F7, 0x01F7, 1, -56},
    {0x01F8, 0x021E, 2, 1},
    {0x0220, 0x0220, 1, -130},
    {0x0222, 0x0232, 2, 1},
    {0x023A, 0x023A, 1, 10795},
    {0x023B, 0x023B, 1, 1},
    {0x023D, 0x023D, 1, -163},
    {0x023E, 0x023E, 1, 10792},
    {0x0241, 0x0241, 1, 1},
    {0x0243, 0x0243, 1, -195},
    {0x0244, 0x0244, 1, 69},
    {0x0245, 0x0245, 1, 71},
    {0x0246, 0x024E, 2, 1},
    {0x0370, 0x0372, 2, 1},
    {0x0376, 0x0376, 1, 1},
    {0x037F, 0x037F, 1, 116},
    {0x0386, 0x0386, 1, 38},
    {0x0388, 0x038A, 1, 37},
    {0x038C, 0x038C, 1, 64},
    {0x038E, 0x038F, 1, 63},
    {0x0391, 0x03A1, 1, 32},
    {0x03A3, 0x03AB, 1, 32},
    {0x03CF, 0x03CF, 1, 8},
    {0x03D8, 0x03EE, 2, 1},
    {0x03F4, 0x03F4, 1, -60},
    {0x03F7, 0x03F7, 1, 1},
    {0x03F9, 0x03F9, 1, -7},
    {0x03FA, 0x03FA, 1, 1},
    {0x03FD, 0x03FF, 1, -130},
    {0x0400, 0x040F, 1, 80},
    {0x0410, 0x042F, 1, 32},
    {0x0460, 0x0480, 2, 1},
    {0x048A, 0x04BE, 2, 1},
    {0x04C0, 0x04C0, 1, 15},
    {0x04C1, 0x04CD, 2, 1},
    {0x04D0, 0x052E, 2, 1},
    {0x0531, 0x0556, 1, 48},
    {0x10A0, 0x10C5, 1, 7264},
    {0x10C7, 0x10C7, 1, 7264},
    {0x10CD, 0x10CD, 1, 7264},
    {0x13A0, 0x13EF, 1, 38864},
    {0x13F0, 0x13F5, 1, 8},
    {0x1C90, 0x1CBA, 1, -3008},
    {0x1CBD, 0x1CBF, 1, -3008},
    {0x1E00, 0x1E94, 2, 1},
    {0x1E9E, 0x1E9E, 1, -7615},
    {0x1EA0, 0x1EFE, 2, 1},
    {0x1F08, 0x1F0F, 1, -8},
    {0x1F18, 0x1F1D, 1, -8},
    {0x1F28, 0x1F2F, 1, -8},
    {0x1F38, 0x1F3F, 1, -8},
    {0x1F48, 0x1F4D, 1, -8},
    {0x1F59, 0x1F5F, 2, -8},
    {0x1F68, 0x1F6F, 1, -8},
    {0x1F88, 0x1F8F, 1, -8},
    {0x1F98, 0x1F9F, 1, -8},
    {0x1FA8, 0x1FAF, 1, -8},
    {0x1FB8, 0x1FB9, 1, -8},
    {0x1FBA, 0x1FBB, 1, -74},
    {0x1FBC, 0x1FBC, 1, -9},
    {0x1FC8, 0x1FCB, 1, -86},
    {0x1FCC, 0x1FCC, 1, -9},
    {0x1FD8, 0x1FD9, 1, -8},
    {0x1FDA, 0x1FDB, 1, -100},
    {0x1FE8, 0x1FE9, 1, -8},
    {0x1FEA, 0x1FEB, 1, -112},
    {0x1FEC, 0x1FEC, 1, -7},
    {0x1FF8, 0x1FF9, 1, -128},
    {0x1FFA, 0x1FFB, 1, -126},
    {0x1FFC, 0x1FFC, 1, -9},
    {0x2126, 0x2126, 1, -7517},
    {0x212A, 0x212A, 1, -8383},
    {0x212B, 0x212B, 1, -8262},
    {0x2132, 0x2132, 1, 28},
    {0x2160, 0x216F, 1, 16},
    {0x2183, 0x2183, 1, 1},
    {0x24B6, 0x24CF, 1, 26},
    {0x2C00, 0x2C2F, 1, 48},
    {0x2C60, 0x2C60, 1, 1},
    {0x2C62, 0x2C62, 1, -10743},
    {0x2C63, 0x2C63, 1, -3814},
    {0x2C64, 0x2C64, 1, -10727},
    {0x2C67, 0x2C6B, 2, 1},
    {0x2C6D, 0x2C6D, 1, -10780},
    {0x2C6E, 0x2C6E, 1, -10749},
    {0x2C6F, 0x2C6F, 1, -10783},
    {0x2C70, 0x2C70, 1, -10782},
    {0x2C72, 0x2C72, 1, 1},
    {0x2C75, 0x2C75, 1, 1},
    {0x2C7E, 0x2C7F, 1, -10815},
    {0x2C80, 0x2CE2, 2, 1},
    {0x2CEB, 0x2CED, 2, 1},
    {0x2CF2, 0x2CF2, 1, 1},
    {0xA640, 0xA66C, 2, 1},
    {0xA680, 0xA69A, 2, 1},
    {0xA722, 0xA72E, 2, 1},
    {0xA732, 0xA76E, 2, 1},
    {0xA779, 0xA77B, 2, 1},
    {0xA77D, 0xA77D, 1, -35332},
    {0xA77E, 0xA786, 2, 1},
    {0xA78B, 0xA78B, 1, 1},
    {0xA78D, 0xA78D, 1, -42280},
    {0xA790, 0xA792, 2, 1},
    {0xA796, 0xA7A8, 2, 1},
    {0xA7AA, 0xA7AA, 1, -42308},
    {0xA7AB, 0xA7AB, 1, -42319},
    {0xA7AC, 0xA7AC, 1, -42315},
    {0xA7AD, 0xA7AD, 1, -42305},
    {0xA7AE, 0xA7AE, 1, -42308},
    {0xA7B0, 0xA7B0, 1, -42258},
    {0xA7B1, 0xA7B1, 1, -42282},
    {0xA7B2, 0xA7B2, 1, -42261},
    {0xA7B3, 0xA7B3, 1, 928},
    {0xA7B4, 0xA7C2, 2, 1},
    {0xA7C4, 0xA7C4, 1, -48},
    {0xA7C5, 0xA7C5, 1, -42307},
    {0xA7C6, 0xA7C6, 1, -35384},
    {0xA7C7, 0xA7C9, 2, 1},
    {0xA7D0, 0xA7D0, 1, 1},
    {0xA7D6, 0xA7D8, 2, 1},
    {0xA7F5, 0xA7F5, 1, 1},
    {0xFF21, 0xFF3A, 1, 32},
    {0x10400, 0x10427, 1, 40},
    {0x104B0, 0x104D3, 1, 40},
    {0x10570, 0x1057A, 1, 39},
    {0x1057C, 0x1058A, 1, 39},
    {0x1058C, 0x10592, 1, 39},
    {0x10594, 0x10595, 1, 39},
    {0x10C80, 0x10CB2, 1, 64},
    {0x118A0, 0x118BF, 1, 32},
    {0x16E40, 0x16E5F, 1, 32},
    {0x1E900, 0x1E921, 1, 34},
    // generated: end
    // clang-format on
};

// The code point at `at` and its length in bytes, or a length of 0 where no well-formed UTF-8
// sequence starts.
std::pair<std::uint32_t, std::size_t> decode(std::string_view text, std::size_t at) noexcept {
  // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
  // fail the comparisons below. `at` must be less than text.size(), as the first byte is read
  // unchecked.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  std::uint32_t point = 0;
  std::uint32_t lowest = 0;
  // 0xC0 and 0xC1 are left out because they could only start an overlong form of an ASCII
  // character.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
    // The smallest point that needs this length; the check at the end uses it to reject overlong
    // forms.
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
    // A continuation byte with no lead before it, 0xC0, 0xC1, or 0xF5 and above, which would lie
    // past U+10FFFF.
    return {0, 0};
  }
  // A sequence cut off by the end of the text is malformed; this also keeps the loop's reads
  // within the view.
  if (at + length > text.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80) return {0, 0};
    // Each continuation byte adds six bits: E2 80 83 starts as 0x2, becomes 0x80, then 0x2003.
    point = point << 6 | (byte(at + i) & 0x3Fu);
  }
  // The lead byte alone doesn't rule these out: E0 80 80 is an overlong zero, ED A0 80 the
  // surrogate U+D800, and F4 90 80 80 would be 0x110000.
  if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) return {0, 0};
  return {point, length};
}

// Appends `point` in its shortest UTF-8 form: 0xE9 gives C3 A9. It checks nothing, so the point
// must be a valid one, as those from decode() and lowered() are.
void encode(std::uint32_t point, std::string& out) {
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

// The simple one-to-one lower case of a point, or the point itself where no range covers it.
std::uint32_t lowered(std::uint32_t point) noexcept {
  const auto* const end = std::end(kLowerRanges);
  // Finds the first range that starts after the point, so the one before it is the only one that
  // can hold it.
  const auto* range = std::upper_bound(
      std::begin(kLowerRanges), end, point,
      [](std::uint32_t value, const LowerRange& held) { return value < held.first; });
  // Points below 'A' come before every range, and stepping back from the first would leave the
  // table.
  if (range == std::begin(kLowerRanges)) return point;
  --range;
  // The point may lie in a gap, as 0xD7 does after the range ending at 0xD6, or between steps, as
  // 0x0101 does.
  if (point > range->last || (point - range->first) % range->step != 0) return point;
  // Added as signed numbers because delta may be negative: 0x1E9E is 7838, and 7838 - 7615 is 223,
  // or 0xDF.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(point) + range->delta);
}

// Unicode's White_Space, and with `separators` U+001C to U+001F, which str.isspace() counts too.
bool isSpace(std::uint32_t point, bool separators) noexcept {
  return point == ' ' || (point >= '\t' && point <= '\r') ||
         (separators && point >= 0x1C && point <= 0x1F) || point == 0x85 || point == 0xA0 ||
         point == 0x1680 || (point >= 0x2000 && point <= 0x200A) || point == 0x2028 ||
         point == 0x2029 || point == 0x202F || point == 0x205F || point == 0x3000;
}

// Drops whole space characters from both ends. The result points into the caller's text, which
// must outlive it; text of spaces alone gives an empty view.
std::string_view trimmed(std::string_view text, bool separators) noexcept {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto [point, length] = decode(text, start);
    // The length is tested too, so that a malformed byte ends the trimming and stays in the text.
    if (length == 0 || !isSpace(point, separators)) break;
    start += length;
  }
  text.remove_prefix(start);
  // From the end: a sequence ends at the last byte that is no continuation byte's.
  while (!text.empty()) {
    // Steps back over at most three continuation bytes, as no sequence is longer than four. For
    // text ending in E3 80 80 it stops at E3, and the three bytes of U+3000 go together.
    std::size_t begin = text.size() - 1;
    while (begin > 0 && text.size() - begin < 4 &&
           (static_cast<unsigned char>(text[begin]) & 0xC0u) == 0x80) {
      --begin;
    }
    const auto [point, length] = decode(text, begin);
    // The sequence must reach exactly to the end. A space followed by a stray 0x80 decodes with
    // length 1 where 2 bytes remain, so both are kept.
    if (length != text.size() - begin || !isSpace(point, separators)) break;
    text.remove_suffix(length);
  }
  return text;
}

}  // namespace

// Lowers code point by code point, with no regard to the neighbouring characters.
std::string pythonLower(std::string_view text) {
  std::string out;
  // Only a first estimate, as lowering can change the byte count: U+023A grows from two bytes to
  // three, and U+212A shrinks from three to one.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto [point, length] = decode(text, i);
    if (length == 0) {
      // Copies one malformed byte unchanged and tries again at the next, so that valid text after
      // it is still lowered.
      out += text[i++];
      continue;
    }
    // U+0130 lowers to two code points, 'i' and the combining dot U+0307, which a single delta
    // can't express; the table therefore has no range for it.
    if (point == 0x130) {
      out += "i\xCC\x87";
    } else {
      encode(lowered(point), out);
    }
    i += length;
  }
  return out;
}

// Counts U+001C to U+001F as spaces: "\x1Fa" becomes "a" here, while goTrimSpace() leaves it
// whole.
std::string_view pythonStrip(std::string_view text) noexcept { return trimmed(text, true); }

// Trims White_Space alone, the set that Go's unicode.IsSpace uses.
std::string_view goTrimSpace(std::string_view text) noexcept { return trimmed(text, false); }

// Looks at bytes and doesn't decode, so malformed bytes from 0x80 up count as well; empty text
// gives false.
bool hasNonAscii(std::string_view text) noexcept {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace foundation::httpproxy::readings
