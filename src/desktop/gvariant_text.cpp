// GLib's text format for the values a settings keyfile holds (g_variant_parse() with the key's
// type): strings in single or double quotes with GLib's escapes, true and false, integers in
// decimal, octal or hexadecimal, optionally after a type keyword ("uint32 5") or an annotation
// ("@as []"), arrays, maybes ("nothing", "just 'x'") and tuples.
#include <cctype>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "desktop/gvariant.h"

namespace foundation::httpproxy::desktop {

namespace {

class TextParser {
 public:
  explicit TextParser(std::string_view written) : text(written) {}

  Variant whole(std::string_view type) {
    Variant value = parse(type, 0);
    skipBlanks();
    if (at != text.size()) fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("not a GVariant value: " + what + " at offset " + std::to_string(at) +
                             " of \"" + std::string(text) + "\"");
  }

  void skipBlanks() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  }

  bool take(std::string_view word) {
    skipBlanks();
    if (text.substr(at, word.size()) != word) return false;
    // A keyword ends where a name could not go on.
    const std::size_t after = at + word.size();
    if (std::isalpha(static_cast<unsigned char>(word.back())) && after < text.size() &&
        (std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_')) {
      return false;
    }
    at = after;
    return true;
  }

  void expect(char c) {
    skipBlanks();
    if (at >= text.size() || text[at] != c) fail(std::string("expected '") + c + "'");
    ++at;
  }

  Variant parse(std::string_view type, int depth) {
    if (depth > 64) fail("value nested too deeply");
    skipBlanks();
    if (at < text.size() && text[at] == '@') {
      ++at;
      skipBlanks();
      const std::size_t start = at;
      while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
      const std::string_view given = text.substr(start, at - start);
      if (given != type)
        fail("the annotation @" + std::string(given) + " is not of this key's type");
    }
    switch (type[0]) {
      case 'b':
        return boolean();
      case 's':
      case 'o':
      case 'g':
        take(type[0] == 's' ? "string" : type[0] == 'o' ? "objectpath" : "signature");
        return string(type);
      case 'a':
        return array(type, depth);
      case 'm':
        return maybe(type, depth);
      case '(':
        return tuple(type, depth);
      case 'y':
      case 'n':
      case 'q':
      case 'i':
      case 'u':
      case 'x':
      case 't':
      case 'h':
        return integer(type);
      default:
        fail("values of type " + std::string(type) + " are not read here");
    }
  }

  Variant boolean() {
    take("boolean");
    Variant value;
    value.type = "b";
    if (take("true")) {
      value.integer = 1;
    } else if (!take("false")) {
      fail("expected true or false");
    }
    return value;
  }

  Variant integer(std::string_view type) {
    struct Keyword {
      char type;
      const char* name;
      std::int64_t least;
      std::uint64_t most;
    };
    static const Keyword kinds[] = {
        {'y', "byte", 0, 0xff},
        {'n', "int16", -32768, 32767},
        {'q', "uint16", 0, 0xffff},
        {'i', "int32", std::numeric_limits<std::int32_t>::min(), 0x7fffffff},
        {'u', "uint32", 0, 0xffffffffu},
        {'x', "int64", std::numeric_limits<std::int64_t>::min(), 0x7fffffffffffffffu},
        {'t', "uint64", 0, std::numeric_limits<std::uint64_t>::max()},
        {'h', "handle", std::numeric_limits<std::int32_t>::min(), 0x7fffffff},
    };
    const Keyword* kind = nullptr;
    for (const Keyword& each : kinds) {
      if (each.type == type[0]) kind = &each;
    }
    take(kind->name);
    skipBlanks();
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    unsigned base = 10;
    if (text.substr(at, 2) == "0x" || text.substr(at, 2) == "0X") {
      base = 16;
      at += 2;
    } else if (at + 1 < text.size() && text[at] == '0' &&
               std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
      base = 8;
    }
    const std::size_t start = at;
    std::uint64_t magnitude = 0;
    while (at < text.size()) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
      unsigned digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else {
        break;
      }
      if (digit >= base) break;
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / base) {
        fail("a number out of range");
      }
      magnitude = magnitude * base + digit;
      ++at;
    }
    if (at == start) fail("expected a number");
    Variant value;
    value.type = std::string(type);
    if (negative) {
      const std::uint64_t least = static_cast<std::uint64_t>(-(kind->least + 1)) + 1;
      if (magnitude > least) fail("a number out of range");
      value.integer = magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
    } else {
      if (magnitude > kind->most) fail("a number out of range");
      value.integer = static_cast<std::int64_t>(magnitude);
    }
    return value;
  }

  void appendCodePoint(std::string& out, std::uint32_t code) {
    if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code == 0) {
      fail("an escape of no character");
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }

  Variant string(std::string_view type) {
    skipBlanks();
    if (at >= text.size() || (text[at] != '\'' && text[at] != '"')) fail("expected a string");
    const char quote = text[at++];
    Variant value;
    value.type = std::string(type);
    while (true) {
      if (at >= text.size()) fail("an unterminated string");
      const char c = text[at++];
      if (c == quote) break;
      if (c != '\\') {
        value.text += c;
        continue;
      }
      if (at >= text.size()) fail("an unterminated string");
      const char e = text[at++];
      switch (e) {
        case 'a':
          value.text += '\a';
          break;
        case 'b':
          value.text += '\b';
          break;
        case 'f':
          value.text += '\f';
          break;
        case 'n':
          value.text += '\n';
          break;
        case 'r':
          value.text += '\r';
          break;
        case 't':
          value.text += '\t';
          break;
        case 'v':
          value.text += '\v';
          break;
        case 'u':
        case 'U': {
          const std::size_t digits = e == 'u' ? 4 : 8;
          std::uint32_t code = 0;
          for (std::size_t i = 0; i < digits; ++i) {
            if (at >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[at]))) {
              fail("a \\u escape without its hexadecimal digits");
            }
            const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at++])));
            code = code * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : h - 'a' + 10);
          }
          appendCodePoint(value.text, code);
          break;
        }
        default:
          value.text += e;  // '\\', the quotes, and any other character stand for themselves
          break;
      }
    }
    return value;
  }

  Variant array(std::string_view type, int depth) {
    Variant value;
    value.type = std::string(type);
    expect('[');
    skipBlanks();
    if (at < text.size() && text[at] == ']') {
      ++at;
      return value;
    }
    while (true) {
      value.children.push_back(parse(type.substr(1), depth + 1));
      skipBlanks();
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      expect(']');
      return value;
    }
  }

  Variant maybe(std::string_view type, int depth) {
    Variant value;
    value.type = std::string(type);
    if (take("nothing")) return value;
    take("just");
    value.children.push_back(parse(type.substr(1), depth + 1));
    return value;
  }

  Variant tuple(std::string_view type, int depth) {
    Variant value;
    value.type = std::string(type);
    expect('(');
    for (std::size_t member = 1; member + 1 < type.size();) {
      const std::size_t end = typeEnd(type, member);
      if (member > 1) expect(',');
      value.children.push_back(parse(type.substr(member, end - member), depth + 1));
      member = end;
    }
    skipBlanks();
    if (value.children.size() == 1 && at < text.size() && text[at] == ',') ++at;
    expect(')');
    return value;
  }

  std::string_view text;
  std::size_t at = 0;
};

}  // namespace

Variant parseText(std::string_view type, std::string_view text) {
  if (type.empty() || typeEnd(type) != type.size()) {
    throw std::runtime_error("\"" + std::string(type) + "\" is not one complete type");
  }
  return TextParser(text).whole(type);
}

}  // namespace foundation::httpproxy::desktop
