// Apart from text.cpp, which the PAC library compiles in too and which needs no password mask.
#include "diagnostics/text.h"
#include "parsing/ascii.h"
#include "parsing/password_mask.h"

namespace foundation::httpproxy::diagnostics {

void hideEntryPassword(ProxyFinding& finding) {
  const std::string_view stretch = passwordStretch(finding.value);
  if (stretch.empty() || stretch == "***") return;
  const std::string secret = std::string(stretch) + "@";
  const std::string lower = ascii::lowerCase(secret);
  for (std::string* text :
       {&finding.value, &finding.message, &finding.others, &finding.concernedUrl}) {
    for (const std::string* form : {&secret, &lower}) {
      for (std::size_t at = text->find(*form); at != std::string::npos;
           at = text->find(*form, at + 4)) {
        text->replace(at, form->size(), "***@");
      }
    }
  }
}

}  // namespace foundation::httpproxy::diagnostics
