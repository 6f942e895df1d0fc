// GKeyFile's syntax, as GSettings' keyfile backend reads $XDG_CONFIG_HOME/glib-2.0/settings/keyfile
// (GLib's gkeyfile.c, g_key_file_parse_line()): "[group]" lines, "key=value" lines with the blanks
// around '=' dropped, and '#' comments. The values stay raw: the backend parses each as GVariant
// text itself.
#ifndef HTTPPROXY_SRC_DESKTOP_KEYFILE_H
#define HTTPPROXY_SRC_DESKTOP_KEYFILE_H

#include <map>
#include <string>
#include <string_view>

namespace foundation::httpproxy::desktop {

// Group, then key, then the raw value; a key given twice keeps its last value, as GKeyFile does.
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

// The key file `text`; `name` names it in errors. Throws std::runtime_error, with the line, for a
// line that is neither a group, a key nor a comment, or a key before any group.
KeyFile parseKeyFile(std::string_view text, const std::string& name);

}  // namespace foundation::httpproxy::desktop

#endif  // HTTPPROXY_SRC_DESKTOP_KEYFILE_H
