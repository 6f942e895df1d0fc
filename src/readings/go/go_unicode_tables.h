// The tables of go_unicode.cpp, written by tests/readings/go_unicode/tables.py into
// go_unicode_tables.cpp from what Go itself answers for each code point.
#ifndef HTTPPROXY_SRC_READINGS_GO_GO_UNICODE_TABLES_H
#define HTTPPROXY_SRC_READINGS_GO_GO_UNICODE_TABLES_H

#include <cstddef>
#include <cstdint>

#include "readings/code_points.h"

namespace foundation::httpproxy::readings::go_unicode {

// Each code point's value is that of the last range starting at or before it. A value's bits:
//   0-1    0 refused, 1 kept as it is, 2 replaced, 3 left out
//   2      the code point makes ToASCII apply the bidi rule
// kept:
//   3-5    the bidi class as the rule tells them apart (BidiClass)
//   6      a combining mark that no label may start with
//   7      a virama, which a joiner may follow
//   8-9    the joining type that the joiner rule reads (JoinType)
//   10-17  the canonical combining class
//   18     kDecompositions holds its canonical decomposition
// replaced:
//   3      0: by the one code point at the signed difference in bits 4-31;
//          1: by the bits 20-27 code points at kIdnaMappings[bits 4-19]
struct IdnaRange {
  std::uint32_t first;
  std::uint32_t value;
};

enum class Status : std::uint32_t { Refused = 0, Kept = 1, Replaced = 2, LeftOut = 3 };
enum class BidiClass : std::uint32_t {
  L,        // left to right
  R,        // R and AL, which the rule reads alike
  EN,       // European number
  AN,       // Arabic number
  NSM,      // non-spacing mark
  Neutral,  // ES, CS, ET, ON, BN
  Other,    // any other, which no label may hold
};
enum class JoinType : std::uint32_t { U, L, D, T };  // R reads as U

struct Decomposition {
  char32_t point;
  std::uint16_t offset;  // into kDecomposed
  std::uint8_t length;
};

struct Composition {
  char32_t first;
  char32_t second;
  char32_t composite;
};

struct PointValue {
  char32_t point;
  std::uint32_t value;
};

extern const IdnaRange kIdnaRanges[];
extern const std::size_t kIdnaRangeCount;
extern const char32_t kIdnaMappings[];
extern const Decomposition kDecompositions[];  // by code point
extern const std::size_t kDecompositionCount;
extern const char32_t kDecomposed[];
extern const Composition kCompositions[];  // by first, then second
extern const std::size_t kCompositionCount;
extern const LowerRange kLowerRanges[];  // strings.ToLower's
extern const std::size_t kLowerRangeCount;
// For Go releases on Unicode 13: the code points it had not assigned, and those it reads
// otherwise.
extern const CodeRange kUnassignedInUnicode13[];
extern const std::size_t kUnassignedInUnicode13Count;
extern const PointValue kUnicode13Values[];
extern const std::size_t kUnicode13ValueCount;

}  // namespace foundation::httpproxy::readings::go_unicode

#endif  // HTTPPROXY_SRC_READINGS_GO_GO_UNICODE_TABLES_H
