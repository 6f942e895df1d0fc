/*
 * Lower-cases text and turns domain names into their ASCII form by table lookup, for one of two
 * Unicode versions that the caller passes along. The conversion is a pipeline: bytes become code
 * points, which are mapped, normalized as one text, split at the dots, checked label by label and
 * written out as ASCII or Punycode. A code point's properties come packed in one 32-bit table
 * value, unpacked where a rule needs them. The functions share only constant tables, so order
 * matters only inside the conversion: the checks rely on mapped and normalized input, and a
 * refusal at one step ends the whole conversion.
 */
#include "readings/go/go_unicode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "readings/code_points.h"
#include "readings/go/go_punycode.h"
#include "readings/go/go_unicode_tables.h"

namespace foundation::httpproxy::readings {

namespace {

using namespace go_unicode;
using Points = std::vector<char32_t>;

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kZwnj = 0x200C;
constexpr char32_t kZwj = 0x200D;

// The range table holds the Unicode 15 values, and the two Unicode 13 tables are laid over it.
// They must be asked first: an unassigned point gives 0, whose low bits read as Refused, and a
// listed point gives its own value.
std::uint32_t valueOf(char32_t point, GoUnicode unicode) noexcept {
  if (unicode == GoUnicode::Unicode13) {
    if (inRanges(kUnassignedInUnicode13, kUnassignedInUnicode13 + kUnassignedInUnicode13Count,
                 point)) {
      return 0;
    }
    for (std::size_t i = 0; i < kUnicode13ValueCount; ++i) {
      if (kUnicode13Values[i].point == point) return kUnicode13Values[i].value;
    }
  }
  // upper_bound finds the first range that starts after the point, so the one before it holds the
  // point. This needs the table to be sorted and its first range to start no later than the lowest
  // point looked up, or range - 1 would lie before the table.
  const IdnaRange* range =
      std::upper_bound(kIdnaRanges, kIdnaRanges + kIdnaRangeCount, point,
                       [](char32_t value, const IdnaRange& held) { return value < held.first; });
  return (range - 1)->value;
}

Status statusOf(std::uint32_t value) noexcept { return static_cast<Status>(value & 3); }

// What a label's rules read of a code point: one kept as it is, or U+FFFD, which ToASCII writes
// for a byte that is no UTF-8 without refusing it (a bidi neutral, of no other note).
struct LabelPoint {
  explicit LabelPoint(char32_t point, GoUnicode unicode) noexcept {
    const std::uint32_t value = valueOf(point, unicode);
    // The higher bits of a refused or replaced value do not hold properties, so they must not be
    // unpacked here; the other fields keep their defaults, which no label rule reacts to.
    if (statusOf(value) != Status::Kept) {
      bidi = BidiClass::Neutral;
      return;
    }
    // For example 9441, which is 1 + (4 << 3) + 64 + 128 + (9 << 10), unpacks to class NSM, a
    // mark, a virama, joining type U and combining class 9.
    bidi = static_cast<BidiClass>(value >> 3 & 7);
    mark = (value >> 6 & 1) != 0;
    virama = (value >> 7 & 1) != 0;
    join = static_cast<JoinType>(value >> 8 & 3);
    combiningClass = value >> 10 & 0xFF;
    decomposes = (value >> 18 & 1) != 0;
  }
  BidiClass bidi;
  bool mark = false;
  bool virama = false;
  JoinType join = JoinType::U;
  std::uint32_t combiningClass = 0;
  bool decomposes = false;
};

// One step of the idna trie's reading of UTF-8, which differs from a decoder's: a sequence cut
// short by the end of the text fails ToASCII; any other that is no UTF-8 reads as U+FFFD, one
// for each lead byte with the continuation bytes after it.
struct Step {
  char32_t point;
  std::size_t length;  // 0: cut short by the end
  bool known = true;   // false for U+FFFD in place of a sequence that is no UTF-8
};

Step trieStep(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  // A continuation byte without a lead, C0, C1 and F8 upward cannot start a sequence, so each is
  // consumed alone.
  if (lead < 0xC2 || lead >= 0xF8) return {kReplacement, 1, false};
  const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // This test comes before the continuation bytes are looked at, so E2 41 at the end of the text
  // counts as cut short, while E2 41 41 reads as U+FFFD followed by two letters.
  if (text.size() - at < length) return {kReplacement, 0, false};
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  char32_t point = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    // Only the i bytes that fitted are consumed; the byte that broke the sequence is read afresh
    // by the next step.
    if ((byte(i) & 0xC0u) != 0x80) return {kReplacement, i, false};
    point = point << 6 | (byte(i) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are well formed byte by byte, so they can
  // be told only from the finished value. The whole sequence then becomes a single U+FFFD.
  // Two-byte overlong forms need no test, as C0 and C1 were turned away above.
  const bool unused = (length == 3 && (point < 0x800 || (point >= 0xD800 && point < 0xE000))) ||
                      (length == 4 && (point < 0x10000 || point > 0x10FFFF));
  if (unused) return {kReplacement, length, false};
  return {point, length};
}

// Hangul syllables decompose and compose by arithmetic.
constexpr char32_t kSyllables = 0xAC00;
constexpr char32_t kLeading = 0x1100;
constexpr char32_t kVowels = 0x1161;
constexpr char32_t kTrailing = 0x11A7;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailingCount = 28;
constexpr char32_t kSyllableCount = 19 * kVowelCount * kTrailingCount;

// Gives the single code point that a pair composes to, or nullopt. The table is searched by the
// pair as one key, so it must stay sorted by first and then second. Hangul: U+1112 with U+1161
// gives 0xAC00 + 18 * 21 * 28 = U+D558, and that with U+11AB adds 4 for U+D55C.
std::optional<char32_t> composed(char32_t first, char32_t second) noexcept {
  if (first >= kLeading && first < kLeading + 19 && second >= kVowels &&
      second < kVowels + kVowelCount) {
    return kSyllables + ((first - kLeading) * kVowelCount + second - kVowels) * kTrailingCount;
  }
  // Only a syllable without a trailing consonant, a multiple of 28 from the first, can take one.
  // kTrailing itself stands for no trailing consonant, hence the strict comparison.
  if (first >= kSyllables && first < kSyllables + kSyllableCount &&
      (first - kSyllables) % kTrailingCount == 0 && second > kTrailing &&
      second < kTrailing + kTrailingCount) {
    return first + (second - kTrailing);
  }
  const Composition* end = kCompositions + kCompositionCount;
  const Composition* found =
      std::lower_bound(kCompositions, end, std::pair(first, second),
                       [](const Composition& held, const std::pair<char32_t, char32_t>& wanted) {
                         return std::pair(held.first, held.second) < wanted;
                       });
  if (found == end || found->first != first || found->second != second) return std::nullopt;
  return found->composite;
}

// Appends the decomposition of one point to out. U+D55C has index 10588, which splits into leading
// 18, vowel 0 and trailing 4, so it gives U+1112, U+1161, U+11AB.
void decompose(char32_t point, GoUnicode unicode, Points& out) {
  if (point >= kSyllables && point < kSyllables + kSyllableCount) {
    const char32_t index = point - kSyllables;
    out.push_back(kLeading + index / (kVowelCount * kTrailingCount));
    out.push_back(kVowels + index % (kVowelCount * kTrailingCount) / kTrailingCount);
    if (index % kTrailingCount != 0) out.push_back(kTrailing + index % kTrailingCount);
    return;
  }
  if (!LabelPoint(point, unicode).decomposes) {
    out.push_back(point);
    return;
  }
  const Decomposition* end = kDecompositions + kDecompositionCount;
  // The search result is used without a check, so each point whose value has the decomposes bit
  // needs an entry in this table. The stored sequence is not decomposed again and has to be
  // complete.
  const Decomposition* found = std::lower_bound(
      kDecompositions, end, point,
      [](const Decomposition& held, char32_t wanted) { return held.point < wanted; });
  out.insert(out.end(), kDecomposed + found->offset, kDecomposed + found->offset + found->length);
}

// Unicode's NFC: canonical decomposition, canonical order, canonical composition.
Points normalized(const Points& points, GoUnicode unicode) {
  Points decomposed;
  decomposed.reserve(points.size());
  for (const char32_t point : points) decompose(point, unicode, decomposed);
  std::vector<std::uint32_t> classes;
  classes.reserve(decomposed.size());
  for (const char32_t point : decomposed)
    classes.push_back(LabelPoint(point, unicode).combiningClass);
  // Marks are ordered by class within each run, stably.
  for (std::size_t i = 1; i < decomposed.size(); ++i) {
    // An insertion sort that keeps classes and decomposed in step. A point of class 0 never moves,
    // and no mark passes one, since 0 is not greater than the mark's class. The strict comparison
    // leaves equal classes in their order. After "a", U+0301 (230) and U+0323 (220) change places.
    for (std::size_t j = i; j > 0 && classes[j] != 0 && classes[j - 1] > classes[j]; --j) {
      std::swap(classes[j], classes[j - 1]);
      std::swap(decomposed[j], decomposed[j - 1]);
    }
  }
  Points out;
  out.reserve(decomposed.size());
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t starter = kNone;
  std::uint32_t lastClass = 0;
  for (std::size_t i = 0; i < decomposed.size(); ++i) {
    const std::uint32_t combiningClass = classes[i];
    // A mark is blocked from the starter by any code point between them of class 0 or not
    // below its own.
    if (starter != kNone &&
        (out.size() - 1 == starter || (lastClass != 0 && lastClass < combiningClass))) {
      if (const std::optional<char32_t> composite = composed(out[starter], decomposed[i])) {
        out[starter] = *composite;
        // The composed point is not written and lastClass stays as it was, so the points that
        // follow are judged only against marks that are still in out.
        continue;
      }
    }
    if (combiningClass == 0) starter = out.size();
    out.push_back(decomposed[i]);
    lastClass = combiningClass;
  }
  return out;
}

// The joiner rule's states (RFC 5892's CONTEXTJ rules, as idna's validateLabel() runs them): a
// zero-width joiner only after a virama; a non-joiner after a virama, or between a letter that
// joins to the left and one that joins to the right, transparent ones skipped.
enum class Joining { Start, Virama, Before, BeforeVirama, After, Failed };
enum class JoinInput { U, L, D, T, R, Zwj, Zwnj, Virama };

// Takes one input and returns the next state; Failed is never left. D, Zwnj, D runs Before, After,
// Before and passes: the second D settles the non-joiner and can itself precede another. From
// Virama or BeforeVirama a joiner leads back to Start, which is how it is accepted.
Joining joined(Joining state, JoinInput input) noexcept {
  switch (state) {
    case Joining::Start:
      if (input == JoinInput::L || input == JoinInput::D) return Joining::Before;
      if (input == JoinInput::Zwj || input == JoinInput::Zwnj) return Joining::Failed;
      if (input == JoinInput::Virama) return Joining::Virama;
      return Joining::Start;
    case Joining::Virama:
      if (input == JoinInput::L || input == JoinInput::D) return Joining::Before;
      return Joining::Start;
    case Joining::Before:
      if (input == JoinInput::L || input == JoinInput::D || input == JoinInput::T) {
        return Joining::Before;
      }
      if (input == JoinInput::Zwnj) return Joining::After;
      if (input == JoinInput::Zwj) return Joining::Failed;
      if (input == JoinInput::Virama) return Joining::BeforeVirama;
      return Joining::Start;
    case Joining::BeforeVirama:
      if (input == JoinInput::L || input == JoinInput::D || input == JoinInput::T) {
        return Joining::Before;
      }
      return Joining::Start;
    case Joining::After:
      if (input == JoinInput::L || input == JoinInput::Zwj || input == JoinInput::Zwnj) {
        return Joining::Failed;
      }
      if (input == JoinInput::D) return Joining::Before;
      if (input == JoinInput::T || input == JoinInput::Virama) return Joining::After;
      return Joining::Start;
    case Joining::Failed:
      return Joining::Failed;
  }
  return Joining::Failed;
}

JoinInput joinInput(JoinType type) noexcept {
  switch (type) {
    case JoinType::L:
      return JoinInput::L;
    case JoinType::D:
      return JoinInput::D;
    case JoinType::T:
      return JoinInput::T;
    case JoinType::U:
      break;
  }
  return JoinInput::U;
}

// The hyphen, leading-mark and joiner rules.
bool validLabel(const Points& label, GoUnicode unicode) {
  // Empty labels pass, and the front() and back() calls below need at least one element.
  if (label.empty()) return true;
  // "xy--" at the third and fourth bytes of the UTF-8, in a label of more than four.
  std::string bytes;
  for (const char32_t point : label) appendUtf8(point, bytes);
  // Positions count bytes, not code points: in "é--a" the first letter takes two bytes, so the
  // hyphens sit at 2 and 3 and the label is refused. A four-byte "ab--" is caught by the next test
  // instead.
  if (bytes.size() > 4 && bytes[2] == '-' && bytes[3] == '-') return false;
  if (bytes.front() == '-' || bytes.back() == '-') return false;
  if (LabelPoint(label.front(), unicode).mark) return false;
  // Without a joiner the state machine can reach neither Failed nor After, so the walk is skipped.
  if (std::find_if(label.begin(), label.end(),
                   [](char32_t point) { return point == kZwj || point == kZwnj; }) == label.end()) {
    return true;
  }
  Joining state = Joining::Start;
  for (const char32_t point : label) {
    const LabelPoint read(point, unicode);
    const JoinInput input = point == kZwj    ? JoinInput::Zwj
                            : point == kZwnj ? JoinInput::Zwnj
                                             : joinInput(read.join);
    state = joined(state, input);
    // A virama is fed in twice, first by its joining type and then as Virama, so the state that
    // allows a joiner is the one left standing.
    if (read.virama) state = joined(state, JoinInput::Virama);
  }
  // Ending in After means that a non-joiner had nothing to its right to join.
  return state != Joining::Failed && state != Joining::After;
}

// RFC 5893's bidi rule, as x/text's bidirule.ValidString() applies it to one label.
bool bidiValid(const Points& label, GoUnicode unicode) {
  enum class Rule { Initial, Ltr, LtrFinal, Rtl, RtlFinal, Invalid };
  Rule rule = Rule::Initial;
  bool european = false;
  bool arabic = false;
  for (const char32_t point : label) {
    const BidiClass bidi = LabelPoint(point, unicode).bidi;
    european = european || bidi == BidiClass::EN;
    arabic = arabic || bidi == BidiClass::AN;
    // European and Arabic numbers may not meet in one label, in whichever direction it runs.
    if (european && arabic) return false;
    const bool neutral = bidi == BidiClass::Neutral;
    const bool mark = bidi == BidiClass::NSM;
    switch (rule) {
      case Rule::Initial:
        rule = bidi == BidiClass::L   ? Rule::LtrFinal
               : bidi == BidiClass::R ? Rule::RtlFinal
                                      : Rule::Invalid;
        break;
      case Rule::Rtl:
      case Rule::RtlFinal:
      case Rule::Ltr:
      case Rule::LtrFinal: {
        // A label keeps its direction, and may end on a number or on a letter of it, marks after
        // one included.
        const bool rtl = rule == Rule::Rtl || rule == Rule::RtlFinal;
        const bool atEnd = rule == Rule::RtlFinal || rule == Rule::LtrFinal;
        const bool ends =
            bidi == BidiClass::EN ||
            (rtl ? bidi == BidiClass::R || bidi == BidiClass::AN : bidi == BidiClass::L);
        // A mark keeps the end valid only directly after a valid end; after a neutral it stays in
        // the state that may not end the label.
        if (ends || (mark && atEnd)) {
          rule = rtl ? Rule::RtlFinal : Rule::LtrFinal;
        } else if (neutral || mark) {
          rule = rtl ? Rule::Rtl : Rule::Ltr;
        } else {
          rule = Rule::Invalid;
        }
        break;
      }
      case Rule::Invalid:
        break;
    }
  }
  return rule == Rule::Initial || rule == Rule::LtrFinal || rule == Rule::RtlFinal;
}

bool rightToLeft(const Points& label, GoUnicode unicode) {
  return std::any_of(label.begin(), label.end(), [unicode](char32_t point) {
    const BidiClass bidi = LabelPoint(point, unicode).bidi;
    return bidi == BidiClass::R || bidi == BidiClass::AN;
  });
}

// Compares with lower-case letters only, so it relies on the mapping having been applied.
bool isAce(const Points& label) {
  return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' &&
         label[3] == '-';
}

}  // namespace

std::string goToLower(std::string_view text, GoUnicode unicode) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto [point, length] = decodeUtf8(text, i);
    // A length of 0 marks a byte that starts no sequence. One byte must still be skipped, or the
    // loop would not advance.
    if (length == 0) {
      appendUtf8(kReplacement, out);
      ++i;
      continue;
    }
    i += length;
    // The single lower-case table serves both versions, so points that Unicode 13 lacked are
    // shielded from it and stay as they are.
    const bool unassigned = unicode == GoUnicode::Unicode13 &&
                            inRanges(kUnassignedInUnicode13,
                                     kUnassignedInUnicode13 + kUnassignedInUnicode13Count, point);
    appendUtf8(unassigned ? point : loweredBy(kLowerRanges, kLowerRanges + kLowerRangeCount, point),
               out);
  }
  return out;
}

std::optional<std::string> goIdnaToAscii(std::string_view text, GoUnicode unicode) {
  // The mapping, which notes whether any code point calls for the bidi rule.
  Points mapped;
  mapped.reserve(text.size());
  bool bidi = false;
  for (std::size_t i = 0; i < text.size();) {
    const Step step = trieStep(text, i);
    if (step.length == 0) return std::nullopt;
    i += step.length;
    if (!step.known) {
      mapped.push_back(kReplacement);
      continue;
    }
    const std::uint32_t value = valueOf(step.point, unicode);
    // Noted before the status is looked at, so a point that is replaced counts too.
    bidi = bidi || (value >> 2 & 1) != 0;
    switch (statusOf(value)) {
      case Status::Kept:
        mapped.push_back(step.point);
        break;
      case Status::Refused:
        return std::nullopt;
      case Status::Replaced:
        if ((value >> 3 & 1) == 0) {
          // The signed cast lets the shift keep a negative difference. A value of 514 is (32 << 4)
          // + 2, so "A" (65) becomes 97, "a".
          mapped.push_back(static_cast<char32_t>(static_cast<std::int32_t>(step.point) +
                                                 (static_cast<std::int32_t>(value) >> 4)));
        } else {
          // For example 0x20005A copies two code points starting at index 5.
          const char32_t* from = kIdnaMappings + (value >> 4 & 0xFFFF);
          mapped.insert(mapped.end(), from, from + (value >> 20 & 0xFF));
        }
        break;
      case Status::LeftOut:
        break;
    }
  }
  // Normalizing comes before the split, so dots that the mapping produced separate labels as well.
  const Points normal = normalized(mapped, unicode);
  // Starting with one label keeps empty ones in place: "a..b" gives three and a final dot leaves
  // an empty last one, so the output has its dots back.
  std::vector<Points> labels(1);
  for (const char32_t point : normal) {
    if (point == '.') {
      labels.emplace_back();
    } else {
      labels.back().push_back(point);
    }
  }
  for (Points& label : labels) {
    if (label.empty()) continue;
    if (!isAce(label)) {
      if (!validLabel(label, unicode)) return std::nullopt;
      continue;
    }
    std::optional<std::u32string> decoded =
        decodeGoPunycode(std::u32string_view(label.data() + 4, label.size() - 4));
    if (!decoded) return std::nullopt;
    // The decoded form replaces the label, so the bidi pass and the output loop below see the
    // decoded text.
    label.assign(decoded->begin(), decoded->end());
    // The mapping saw only the ASCII spelling of this label, so right-to-left characters come to
    // light only here.
    bidi = bidi || rightToLeft(label, unicode);
    // Decoded text has not been through the mapping or NFC. It must already be what they would
    // leave: unchanged by normalizing, and with each point of status Kept.
    if (normalized(label, unicode) != label) return std::nullopt;
    for (const char32_t point : label) {
      if (statusOf(valueOf(point, unicode)) != Status::Kept) return std::nullopt;
    }
    if (!validLabel(label, unicode)) return std::nullopt;
  }
  // This waits until all labels are decoded, because one right-to-left label puts the rule on the
  // others too: beside a Hebrew label, "1a" fails for starting with a number.
  if (bidi) {
    for (const Points& label : labels) {
      if (!bidiValid(label, unicode)) return std::nullopt;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += '.';
    const Points& label = labels[i];
    if (std::all_of(label.begin(), label.end(), [](char32_t point) { return point < 0x80; })) {
      for (const char32_t point : label) out += static_cast<char>(point);
      continue;
    }
    std::optional<std::string> encoded =
        encodeGoPunycode(std::u32string_view(label.data(), label.size()));
    if (!encoded) return std::nullopt;
    out += *encoded;
  }
  return out;
}

}  // namespace foundation::httpproxy::readings
