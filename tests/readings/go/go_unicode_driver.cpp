// The library's side of tests/readings/go_unicode's `convert`: for each line of standard input,
// the Go reading's idna.Lookup.ToASCII() (ERROR where it fails), a tab, and its
// strings.ToLower(), with the Unicode data of the Go release named on the command line ("1.19").
#include <iostream>
#include <optional>
#include <string>

#include "readings/go/go_unicode.h"
#include "readings/version.h"

int main(int argc, char** argv) {
  using namespace foundation::httpproxy::readings;
  const std::optional<ToolVersion> version =
      argc == 2 ? parseToolVersion(argv[1]) : std::optional<ToolVersion>();
  if (!version) {
    std::cerr << "usage: go_unicode_driver GO-VERSION < lines\n";
    return 2;
  }
  const GoUnicode unicode = goUnicode(*version);
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::optional<std::string> converted = goIdnaToAscii(line, unicode);
    std::cout << (converted ? *converted : "ERROR") << '\t' << goToLower(line, unicode) << '\n';
  }
}
