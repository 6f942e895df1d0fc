// A process-wide locale unlike the classic one, to show that upper-casing and trimming follow
// std::locale::global: it upper-cases 0xE9 to 0xC9 and classifies 0xA0 as white space.
#ifndef HTTPPROXY_TESTS_SELECTORS_TEST_LOCALE_H
#define HTTPPROXY_TESTS_SELECTORS_TEST_LOCALE_H

#include <locale>
#include <vector>

namespace foundation::httpproxy {

class TestCtype : public std::ctype<char> {
 public:
  TestCtype() : std::ctype<char>(table()) {}

 protected:
  char do_toupper(char c) const override {
    return c == '\xE9' ? '\xC9' : std::ctype<char>::do_toupper(c);
  }
  const char* do_toupper(char* low, const char* high) const override {
    for (; low < high; ++low) *low = do_toupper(*low);
    return high;
  }

 private:
  static const mask* table() {
    static const std::vector<mask> masks = [] {
      std::vector<mask> copy(classic_table(), classic_table() + table_size);
      copy[0xA0] |= space;
      return copy;
    }();
    return masks.data();
  }
};

// Installs the test locale for its lifetime, then puts the previous global locale back.
class ScopedTestLocale {
 public:
  ScopedTestLocale()
      : previous(std::locale::global(std::locale(std::locale::classic(), new TestCtype))) {}
  ~ScopedTestLocale() { std::locale::global(previous); }
  ScopedTestLocale(const ScopedTestLocale&) = delete;
  ScopedTestLocale& operator=(const ScopedTestLocale&) = delete;

 private:
  std::locale previous;
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_TESTS_SELECTORS_TEST_LOCALE_H
