#include "desktop/gvariant.h"

#include <cstring>
#include <optional>
#include <stdexcept>

namespace foundation::httpproxy::desktop {

namespace {

// GLib refuses values nested deeper than this (G_VARIANT_MAX_RECURSION_DEPTH).
constexpr int kMostDepth = 128;

[[noreturn]] void malformed(const std::string& what) {
  throw std::runtime_error("malformed GVariant data: " + what);
}

bool isBasic(char c) { return std::strchr("bynqiuxthdsog", c) != nullptr && c != '\0'; }

std::size_t typeEndAt(std::string_view types, std::size_t position, int depth) {
  if (depth > kMostDepth) malformed("type nested too deeply");
  if (position >= types.size()) malformed("incomplete type \"" + std::string(types) + "\"");
  const char c = types[position];
  if (isBasic(c) || c == 'v') return position + 1;
  if (c == 'a' || c == 'm') return typeEndAt(types, position + 1, depth + 1);
  if (c == '(') {
    std::size_t at = position + 1;
    while (at < types.size() && types[at] != ')') at = typeEndAt(types, at, depth + 1);
    if (at >= types.size()) malformed("unclosed tuple in \"" + std::string(types) + "\"");
    return at + 1;
  }
  if (c == '{') {
    if (position + 1 >= types.size() || !isBasic(types[position + 1])) {
      malformed("a dictionary entry's key must be basic in \"" + std::string(types) + "\"");
    }
    const std::size_t end = typeEndAt(types, position + 2, depth + 1);
    if (end >= types.size() || types[end] != '}') {
      malformed("unclosed dictionary entry in \"" + std::string(types) + "\"");
    }
    return end + 1;
  }
  malformed("unknown type character in \"" + std::string(types) + "\"");
}

// The members' types of a tuple or dictionary entry type.
std::vector<std::string_view> memberTypes(std::string_view type) {
  std::vector<std::string_view> members;
  for (std::size_t at = 1; at + 1 < type.size();) {
    const std::size_t end = typeEndAt(type, at, 0);
    members.push_back(type.substr(at, end - at));
    at = end;
  }
  return members;
}

struct Layout {
  std::size_t alignment = 1;
  std::optional<std::size_t> fixedSize;  // nullopt for a variable-size type
};

std::size_t alignUp(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

Layout layoutOf(std::string_view type) {
  switch (type[0]) {
    case 'b':
    case 'y':
      return {1, 1};
    case 'n':
    case 'q':
      return {2, 2};
    case 'i':
    case 'u':
    case 'h':
      return {4, 4};
    case 'x':
    case 't':
    case 'd':
      return {8, 8};
    case 's':
    case 'o':
    case 'g':
      return {1, std::nullopt};
    case 'v':
      return {8, std::nullopt};
    case 'a':
    case 'm':
      return {layoutOf(type.substr(1)).alignment, std::nullopt};
    default:
      break;
  }
  // A tuple or dictionary entry: fixed when every member is, padded to its own alignment.
  Layout layout;
  std::size_t offset = 0;
  bool fixed = true;
  for (const std::string_view member : memberTypes(type)) {
    const Layout inner = layoutOf(member);
    layout.alignment = std::max(layout.alignment, inner.alignment);
    if (!inner.fixedSize) {
      fixed = false;
      continue;
    }
    offset = alignUp(offset, inner.alignment) + *inner.fixedSize;
  }
  if (fixed) layout.fixedSize = offset == 0 ? 1 : alignUp(offset, layout.alignment);
  return layout;
}

// The size of each framing offset in a container of `size` bytes.
std::size_t offsetSize(std::size_t size) {
  if (size == 0) return 0;
  if (size <= 0xff) return 1;
  if (size <= 0xffff) return 2;
  if (size <= 0xffffffffu) return 4;
  return 8;
}

std::uint64_t readLittle(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

Variant read(std::string_view type, std::string_view bytes, int depth);

Variant readBasic(std::string_view type, std::string_view bytes) {
  Variant value;
  value.type = std::string(type);
  const char c = type[0];
  if (c == 's' || c == 'o' || c == 'g') {
    if (bytes.empty() || bytes.back() != '\0' || bytes.find('\0') != bytes.size() - 1) {
      malformed("a string without its one terminating NUL");
    }
    value.text = std::string(bytes.substr(0, bytes.size() - 1));
    return value;
  }
  const std::size_t size = *layoutOf(type).fixedSize;
  if (bytes.size() != size) malformed("a value of type " + value.type + " of the wrong size");
  const std::uint64_t raw = readLittle(bytes, 0, size);
  switch (c) {
    case 'b':
      if (raw > 1) malformed("a boolean that is neither 0 nor 1");
      value.integer = static_cast<std::int64_t>(raw);
      break;
    case 'n':
      value.integer = static_cast<std::int16_t>(raw);
      break;
    case 'i':
    case 'h':
      value.integer = static_cast<std::int32_t>(raw);
      break;
    case 'd':
      std::memcpy(&value.number, &raw, sizeof value.number);
      break;
    default:  // y, q, u, x, t
      value.integer = static_cast<std::int64_t>(raw);
      break;
  }
  return value;
}

Variant readArray(std::string_view type, std::string_view bytes, int depth) {
  Variant value;
  value.type = std::string(type);
  const std::string_view element = type.substr(1);
  const Layout layout = layoutOf(element);
  if (layout.fixedSize) {
    if (bytes.size() % *layout.fixedSize != 0) malformed("an array of a partial element");
    for (std::size_t at = 0; at < bytes.size(); at += *layout.fixedSize) {
      value.children.push_back(read(element, bytes.substr(at, *layout.fixedSize), depth + 1));
    }
    return value;
  }
  if (bytes.empty()) return value;
  const std::size_t width = offsetSize(bytes.size());
  const std::uint64_t tableStart = readLittle(bytes, bytes.size() - width, width);
  if (tableStart > bytes.size() || (bytes.size() - tableStart) % width != 0) {
    malformed("an array whose framing offsets lie outside it");
  }
  const std::size_t count = (bytes.size() - tableStart) / width;
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t end = readLittle(bytes, tableStart + i * width, width);
    start = alignUp(start, layout.alignment);
    if (end < start || end > tableStart) malformed("an array element outside the array");
    value.children.push_back(read(element, bytes.substr(start, end - start), depth + 1));
    start = end;
  }
  return value;
}

Variant readMaybe(std::string_view type, std::string_view bytes, int depth) {
  Variant value;
  value.type = std::string(type);
  if (bytes.empty()) return value;
  const std::string_view element = type.substr(1);
  const Layout layout = layoutOf(element);
  if (layout.fixedSize) {
    if (bytes.size() != *layout.fixedSize) malformed("a maybe of the wrong size");
    value.children.push_back(read(element, bytes, depth + 1));
  } else {
    if (bytes.back() != '\0') malformed("a maybe without its trailing NUL");
    value.children.push_back(read(element, bytes.substr(0, bytes.size() - 1), depth + 1));
  }
  return value;
}

Variant readTuple(std::string_view type, std::string_view bytes, int depth) {
  Variant value;
  value.type = std::string(type);
  const Layout whole = layoutOf(type);
  if (whole.fixedSize && bytes.size() != *whole.fixedSize) malformed("a tuple of the wrong size");
  const std::vector<std::string_view> members = memberTypes(type);
  const std::size_t width = offsetSize(bytes.size());
  std::size_t framing = 0;  // framing offsets read, from the end
  std::size_t position = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Layout layout = layoutOf(members[i]);
    position = alignUp(position, layout.alignment);
    std::size_t end;
    if (layout.fixedSize) {
      end = position + *layout.fixedSize;
    } else if (i + 1 == members.size()) {
      end = bytes.size() - framing * width;
    } else {
      ++framing;
      if (framing * width > bytes.size()) malformed("a tuple without room for its offsets");
      end = static_cast<std::size_t>(readLittle(bytes, bytes.size() - framing * width, width));
    }
    if (end < position || end > bytes.size() - framing * width) {
      malformed("a tuple member outside the tuple");
    }
    value.children.push_back(read(members[i], bytes.substr(position, end - position), depth + 1));
    position = end;
  }
  return value;
}

Variant readVariant(std::string_view bytes, int depth) {
  const std::size_t nul = bytes.rfind('\0');
  if (nul == std::string_view::npos) malformed("a variant without its type");
  const std::string_view inner = bytes.substr(nul + 1);
  if (inner.empty() || typeEndAt(inner, 0, depth) != inner.size()) {
    malformed("a variant whose type is not one complete type");
  }
  Variant value;
  value.type = "v";
  value.children.push_back(read(inner, bytes.substr(0, nul), depth + 1));
  return value;
}

Variant read(std::string_view type, std::string_view bytes, int depth) {
  if (depth > kMostDepth) malformed("value nested too deeply");
  switch (type[0]) {
    case 'v':
      return readVariant(bytes, depth);
    case 'a':
      return readArray(type, bytes, depth);
    case 'm':
      return readMaybe(type, bytes, depth);
    case '(':
    case '{':
      return readTuple(type, bytes, depth);
    default:
      return readBasic(type, bytes);
  }
}

void printString(std::string& out, const std::string& text) {
  out += '\'';
  for (const char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
}

void printInto(std::string& out, const Variant& value) {
  switch (value.type[0]) {
    case 'b':
      out += value.integer != 0 ? "true" : "false";
      return;
    case 's':
    case 'o':
    case 'g':
      printString(out, value.text);
      return;
    case 'd':
      out += std::to_string(value.number);
      return;
    case 'v':
      out += '<';
      if (!value.children.empty()) printInto(out, value.children.front());
      out += '>';
      return;
    case 'm':
      if (value.children.empty()) {
        out += "nothing";
      } else {
        // A maybe of a maybe needs "just", or its Nothing would read as the outer one's.
        if (value.type.size() > 1 && value.type[1] == 'm') out += "just ";
        printInto(out, value.children.front());
      }
      return;
    case 'a':
    case '(':
    case '{': {
      const bool array = value.type[0] == 'a';
      if (array && value.children.empty()) {
        out += "@" + value.type + " []";
        return;
      }
      out += array ? '[' : value.type[0];
      for (std::size_t i = 0; i < value.children.size(); ++i) {
        if (i > 0) out += value.type[0] == '{' ? ": " : ", ";
        printInto(out, value.children[i]);
      }
      if (value.type[0] == '(' && value.children.size() == 1) out += ',';
      out += array ? ']' : value.type[0] == '(' ? ')' : '}';
      return;
    }
    default:
      out += std::to_string(value.integer);
      return;
  }
}

}  // namespace

std::size_t typeEnd(std::string_view types, std::size_t position) {
  return typeEndAt(types, position, 0);
}

Variant deserialize(std::string_view type, std::string_view bytes) {
  if (type.empty() || typeEnd(type) != type.size()) {
    malformed("\"" + std::string(type) + "\" is not one complete type");
  }
  return read(type, bytes, 0);
}

std::string Variant::print() const {
  std::string out;
  printInto(out, *this);
  return out;
}

}  // namespace foundation::httpproxy::desktop
