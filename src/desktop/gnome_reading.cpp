// Where GSettings reads org.gnome.system.proxy, as GLib 2.74 and 2.84 and dconf 0.40 read it:
// - schemas: gio/gsettingsschema.c initialise_schema_sources() (GSETTINGS_SCHEMA_DIR first, then
//   g_get_user_data_dir(), then g_get_system_data_dirs(), each "glib-2.0/schemas"); a key's
//   entry is its default followed by (y*) options, of which 'r' is a range and 'd' the
//   per-desktop defaults looked up with each name of XDG_CURRENT_DESKTOP
//   (g_settings_schema_key_init(), g_settings_schema_key_get_per_desktop_default());
// - a value of another type than the key's, or outside its range or choices, is not used
//   (g_settings_read_from_backend(), g_settings_schema_key_range_fixup());
// - the backend: GSETTINGS_BACKEND names it, dconf when unset or unknown (gio/giomodule.c
//   _g_io_module_get_default()); "keyfile" reads g_get_user_config_dir()/glib-2.0/settings/keyfile
//   with the root path "/" (gio/gkeyfilesettingsbackend.c convert_path()); "memory" holds nothing;
// - dconf's profile: /run/dconf/user/UID, DCONF_PROFILE (a name under /etc/dconf/profile, then
//   each XDG_DATA_DIRS/dconf/profile, or an absolute path), XDG_RUNTIME_DIR/dconf/profile, the
//   "user" profile, else "user-db:user" (engine/dconf-engine-profile.c
//   dconf_engine_profile_open()); its lines are user-db:NAME (g_get_user_config_dir()/dconf/NAME),
//   system-db:NAME (/etc/dconf/db/NAME), file-db:PATH and service-db:NAME, which lives in the
//   dconf service and is not read here;
// - a key locked in a database after the first (its ".locks" table) is read from that database
//   and those after it only (engine/dconf-engine.c dconf_engine_read()).
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "desktop/gnome.h"
#include "desktop/gvariant.h"
#include "desktop/gvdb.h"
#include "desktop/keyfile.h"

namespace foundation::httpproxy::desktop {

namespace {

// One installed schema as findSchema() returns it. The path is the prefix that readGnome() joins
// directly to a key's name, so "/system/proxy/" and "mode" give "/system/proxy/mode"; the file
// serves messages and the origin of defaults.
struct Schema {
  std::string id;
  std::string file;
  std::string path;
  GvdbTable table;
};

struct SchemaSource {
  std::string file;
  GvdbTable table;
};

// One database of the dconf profile, in the profile's order. A database that is not read keeps its
// place with empty `values` and `locks`, since DconfBackend gives meaning to the position.
struct DconfSource {
  std::string description;
  std::string file;
  // DconfBackend looks at this flag for the first database alone.
  bool writable = false;
  std::optional<GvdbTable> values;
  std::optional<GvdbTable> locks;
};

// Parses the compiled schemas of the directories that have some, in order of precedence. The order
// of the result matters: findSchema() stops at the first source that holds a schema.
std::vector<SchemaSource> schemaSources(const Places& places, std::vector<std::string>& lines) {
  std::vector<std::string> directories;
  if (const std::optional<std::string> extra = places.variable("GSETTINGS_SCHEMA_DIR")) {
    std::size_t start = 0;
    // The bound is inclusive so that the step past the last ':' ends the loop. Empty parts are
    // dropped: "/a::/b" gives "/a" and "/b".
    while (start <= extra->size()) {
      std::size_t end = extra->find(':', start);
      if (end == std::string::npos) end = extra->size();
      if (end > start) directories.push_back(extra->substr(start, end - start));
      start = end + 1;
    }
  }
  directories.push_back(joinPath(places.dataHome(), "glib-2.0/schemas"));
  for (const std::string& data : places.dataDirs()) {
    directories.push_back(joinPath(data, "glib-2.0/schemas"));
  }
  std::vector<SchemaSource> sources;
  for (const std::string& directory : directories) {
    const std::string file = joinPath(directory, "gschemas.compiled");
    std::optional<std::string> bytes = readFileIfAny(file);
    if (!bytes) continue;
    sources.push_back({file, GvdbTable::parse(std::move(*bytes), file)});
  }
  // This is a note, not the failure itself: with no sources, findSchema() throws on the first
  // schema asked for.
  if (sources.empty()) lines.emplace_back("schemas: no gschemas.compiled found");
  return sources;
}

// Takes the schema whole from the first source that has it, and does not merge it with one of the
// same id further on. Throws when no source holds it.
Schema findSchema(const std::vector<SchemaSource>& sources, const std::string& id,
                  std::vector<std::string>& lines) {
  for (const SchemaSource& source : sources) {
    std::optional<GvdbTable> table = source.table.table(id);
    if (!table) continue;
    // A schema that was found but has no string path ends the search with an error. Later sources
    // are not tried, and without a path the keys could not be addressed in the backend.
    const std::optional<Variant> path = table->value(".path");
    if (!path || path->type != "s") {
      throw std::runtime_error(source.file + ": the schema " + id + " has no path");
    }
    lines.push_back("schema " + id + ": " + source.file + ", path " + path->text);
    return {id, source.file, path->text, std::move(*table)};
  }
  throw std::runtime_error("the GSettings schema " + id +
                           " is not installed (in no gschemas.compiled of GSETTINGS_SCHEMA_DIR, "
                           "XDG_DATA_HOME or XDG_DATA_DIRS); GIO cannot run without it: install "
                           "gsettings-desktop-schemas");
}

// Splits at ':' and keeps the order, which keyOf() uses as precedence: "ubuntu:GNOME" gives
// "ubuntu", then "GNOME". Unlike schemaSources(), it keeps empty parts, so "a::b" gives three
// names. Unset or empty gives none, and then no per-desktop default applies.
std::vector<std::string> splitDesktops(const std::optional<std::string>& value) {
  std::vector<std::string> names;
  if (!value || value->empty()) return names;
  std::size_t start = 0;
  while (start <= value->size()) {
    std::size_t end = value->find(':', start);
    if (end == std::string::npos) end = value->size();
    names.push_back(value->substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// A key of a schema: its default, with the per-desktop one, and its range.
struct Key {
  // The GVariant type string of the default, such as "s". A stored value must have this very type
  // to be used.
  std::string type;
  Variant fallback;
  // Both ends belong to the range, and nullopt means that the schema sets no limit.
  std::optional<std::pair<std::int64_t, std::int64_t>> range;
  // Empty means that any text will do.
  std::vector<std::string> choices;
};

// Builds the key from its schema entry: the first child is the default, and the children after it
// are options. Only the 'r' and 'd' options are evaluated here; others are passed over without an
// error. Throws when the entry is missing or is no tuple with a default.
Key keyOf(const Schema& schema, const std::string& name, const std::vector<std::string>& desktops) {
  const std::optional<Variant> entry = schema.table.value(name);
  if (!entry || entry->type.empty() || entry->type[0] != '(' || entry->children.empty()) {
    throw std::runtime_error(schema.file + ": the schema " + schema.id + " has no key " + name);
  }
  Key key;
  key.fallback = entry->children.front();
  // The type comes from the general default before the options are read, because a per-desktop
  // default is accepted below only if its type equals this one.
  key.type = key.fallback.type;
  for (std::size_t i = 1; i < entry->children.size(); ++i) {
    const Variant& option = entry->children[i];
    // An option has to be a pair whose first member is a byte, the code that tells how to read the
    // second.
    if (option.children.size() != 2 || option.children[0].type != "y") continue;
    const Variant& data = option.children[1];
    const char code = static_cast<char>(option.children[0].integer);
    if (code == 'r' && data.children.size() == 2) {
      key.range = std::make_pair(data.children[0].integer, data.children[1].integer);
    } else if (code == 'd' && data.type == "a{sv}") {
      // The first desktop name with a usable default wins. With "ubuntu:GNOME" and defaults for
      // both, ubuntu's is taken; if ubuntu has none, or one of another type, the loop goes on to
      // GNOME.
      for (const std::string& desktop : desktops) {
        const auto match =
            std::find_if(data.children.begin(), data.children.end(), [&](const Variant& item) {
              return item.children.size() == 2 && item.children[0].text == desktop;
            });
        // The dictionary's value is a variant, so the default itself is one level further down, as
        // the variant's only child. An empty variant is passed over before that child is touched.
        if (match != data.children.end() && !match->children[1].children.empty() &&
            match->children[1].children[0].type == key.type) {
          key.fallback = match->children[1].children[0];
          // Leaves the loop over desktop names alone; the options after this one are still read.
          break;
        }
      }
    }
  }
  // The proxy mode is an enumeration, which the schema holds as packed words; its nicks are
  // those of gsettings-desktop-schemas' GDesktopProxyMode.
  if (schema.id == "org.gnome.system.proxy" && name == "mode")
    key.choices = {"none", "manual", "auto"};
  return key;
}

// Decides whether a stored value replaces the default. The type is compared first, since `integer`
// and `text` mean something only for a value of the expected type.
bool fits(const Key& key, const Variant& value) {
  if (value.type != key.type) return false;
  // With a range of 0 to 65535, both 0 and 65535 pass, while -1 and 65536 are refused.
  if (key.range && (value.integer < key.range->first || value.integer > key.range->second)) {
    return false;
  }
  // The comparison is exact, so "Manual" is refused where "manual" is a choice.
  if (!key.choices.empty() &&
      std::find(key.choices.begin(), key.choices.end(), value.text) == key.choices.end()) {
    return false;
  }
  return true;
}

// The profile's text, nullopt for dconf's default profile; names the file it read in `lines`.
std::optional<std::string> openProfile(const Places& places, std::vector<std::string>& lines) {
  // Adds its line only when the file was read, so the candidates tried in vain leave no trace in
  // `lines`.
  const auto opened = [&](const std::string& file, const std::string& why) {
    std::optional<std::string> text = readFileIfAny(file);
    if (text) lines.push_back("dconf profile: " + file + why);
    return text;
  };
  // The per-user file under /run comes before DCONF_PROFILE and everything else; once it is read,
  // nothing below is considered.
  if (std::optional<std::string> text =
          opened("/run/dconf/user/" + std::to_string(::getuid()), " (mandatory)")) {
    return text;
  }
  const auto byName = [&](const std::string& name, const std::string& why) {
    // /etc goes ahead of the data directories, so an administrator's profile hides a packaged one
    // of the same name.
    std::vector<std::string> folders = {"/etc"};
    for (const std::string& data : places.dataDirs()) folders.push_back(data);
    for (const std::string& folder : folders) {
      if (std::optional<std::string> text =
              opened(joinPath(folder, "dconf/profile/" + name), why)) {
        return text;
      }
    }
    // The type is spelled out because a lambda's return statements must all deduce the same type,
    // which a bare std::nullopt would break.
    return std::optional<std::string>();
  };
  if (const std::optional<std::string> profile = places.variable("DCONF_PROFILE")) {
    std::optional<std::string> text = !profile->empty() && profile->front() == '/'
                                          ? opened(*profile, " (DCONF_PROFILE)")
                                          : byName(*profile, " (DCONF_PROFILE)");
    if (!text) {
      lines.push_back("dconf profile: DCONF_PROFILE=" + *profile +
                      " names no profile file, so no database is read, as dconf reads none");
      // An empty text is not the same as nullopt here. dconfSources() makes no database at all
      // from an empty text, whereas nullopt would make it fall back to user-db:user.
      return std::string();
    }
    return text;
  }
  const std::optional<std::string> runtimeDir = places.variable("XDG_RUNTIME_DIR");
  if (runtimeDir && !runtimeDir->empty()) {
    if (std::optional<std::string> text = opened(joinPath(*runtimeDir, "dconf/profile"), "")) {
      return text;
    }
  }
  // When this finds nothing either, the nullopt passes to dconfSources(), which then uses the
  // default profile.
  return byName("user", "");
}

// Turns the profile into databases in the order of its lines, the first having the highest
// precedence where no lock interferes. A database whose file is missing, or which lives in the
// service, still gets an entry.
std::vector<DconfSource> dconfSources(const Places& places, std::vector<std::string>& lines) {
  const std::optional<std::string> profile = openProfile(places, lines);
  std::vector<std::string> descriptions;
  if (!profile) {
    lines.emplace_back("dconf profile: none found, so dconf's default, user-db:user");
    descriptions.emplace_back("user-db:user");
  } else {
    for (std::size_t start = 0; start < profile->size();) {
      std::size_t end = profile->find('\n', start);
      if (end == std::string::npos) end = profile->size();
      std::string_view line = std::string_view(*profile).substr(start, end - start);
      start = end + 1;
      // The comment goes before the blanks are trimmed, so "user-db:user  # mine" ends as
      // "user-db:user". Without a '#', find() gives npos and substr() keeps the whole line.
      line = line.substr(0, line.find('#'));
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) {
        line.remove_prefix(1);
      }
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
        line.remove_suffix(1);
      }
      if (!line.empty()) descriptions.emplace_back(line);
    }
  }
  std::vector<DconfSource> sources;
  for (const std::string& description : descriptions) {
    // Only the first colon separates, so "file-db:/a:b" keeps the path "/a:b". A line without a
    // colon leaves both parts empty and is skipped below.
    const std::size_t colon = description.find(':');
    const std::string kind = colon == std::string::npos ? "" : description.substr(0, colon);
    const std::string name = colon == std::string::npos ? "" : description.substr(colon + 1);
    DconfSource source;
    source.description = description;
    if (name.empty() ||
        (kind != "user-db" && kind != "system-db" && kind != "file-db" && kind != "service-db")) {
      lines.push_back("dconf: \"" + description + "\" is no database, as dconf skips it");
      // A skipped line takes no place in `sources`, so the first valid line becomes database 0
      // even if a bad one stands before it.
      continue;
    }
    if (kind == "service-db") {
      source.writable = true;
      lines.push_back("dconf: " + description + " lives in the dconf service and is not read");
      // The entry is kept although it holds no values. If it is the first line, the database after
      // it must remain number 1, where its locks count; left out, that one would move to 0, whose
      // locks are not consulted.
      sources.push_back(std::move(source));
      continue;
    }
    source.writable = kind == "user-db";
    // user-db lies in the user's configuration directory and system-db in a fixed one, while the
    // name of a file-db is already its path.
    source.file = kind == "user-db"     ? joinPath(places.configHome(), "dconf/" + name)
                  : kind == "system-db" ? "/etc/dconf/db/" + name
                                        : name;
    std::optional<std::string> bytes = readFileIfAny(source.file);
    if (bytes) {
      source.values = GvdbTable::parse(std::move(*bytes), source.file);
      // Stays nullopt when the database has no such table, which DconfBackend takes as no locks.
      source.locks = source.values->table(".locks");
      lines.push_back("dconf: " + description + " is " + source.file);
    } else {
      lines.push_back("dconf: " + description + " is " + source.file + ", which does not exist");
    }
    sources.push_back(std::move(source));
  }
  return sources;
}

class Backend {
 public:
  // Backends are destroyed through std::unique_ptr<Backend>, which needs a virtual destructor.
  virtual ~Backend() = default;
  // The value stored at `path` ("/system/proxy/mode") as a key of type `type`, with its file and
  // place; nullopt when there is none.
  struct Found {
    Variant value;
    std::string file;
    // The dconf path itself, or for a keyfile the group and key, as in "[system/proxy] mode".
    std::string where;
  };
  // The keyfile needs `type` to parse its text. A dconf value brings its own type, so a result may
  // differ from `type` and the caller has to check it with fits().
  virtual std::optional<Found> read(const std::string& path, const std::string& type) const = 0;
};

class DconfBackend final : public Backend {
 public:
  explicit DconfBackend(std::vector<DconfSource> databases) : sources(std::move(databases)) {}
  // Looks for the database that locks the key, then reads from there on. Without a lock the
  // databases are asked in order from the first, and the first value found wins.
  std::optional<Found> read(const std::string& path, const std::string&) const override {
    std::size_t level = 0;
    // Runs from the last database down to 1 and stops at the first lock, so the lock furthest from
    // the user wins: with locks in 1 and 2 of three databases, level is 2. Database 0 is not asked
    // for locks. With none or one database the body does not run.
    for (std::size_t i = sources.size(); i-- > 1;) {
      if (sources[i].locks && sources[i].locks->has(path)) {
        level = i;
        break;
      }
    }
    // A lock skips this branch, so the user's own value cannot override a locked one.
    if (level == 0 && !sources.empty() && sources[0].writable) {
      if (std::optional<Found> found = lookup(0, path)) return found;
      level = 1;
    }
    for (std::size_t i = level; i < sources.size(); ++i) {
      if (std::optional<Found> found = lookup(i, path)) {
        // The locks are asked again because `level` is also 1 after a writable database 0 held no
        // value, and then nothing need be locked. A value found past the locking database is not
        // marked either.
        if (i > 0 && level == i && sources[i].locks && sources[i].locks->has(path)) {
          found->where += " (locked there)";
        }
        return found;
      }
    }
    return std::nullopt;
  }

 private:
  // The two nullopt cases, a database without values and a path it lacks, are the same to read(),
  // which goes on to the next database.
  std::optional<Found> lookup(std::size_t i, const std::string& path) const {
    if (!sources[i].values) return std::nullopt;
    std::optional<Variant> value = sources[i].values->value(path);
    if (!value) return std::nullopt;
    return Found{std::move(*value), sources[i].file, path};
  }
  std::vector<DconfSource> sources;
};

class KeyfileBackend final : public Backend {
 public:
  KeyfileBackend(std::string path, KeyFile read) : file(std::move(path)), keys(std::move(read)) {}
  std::optional<Found> read(const std::string& path, const std::string& type) const override {
    // Splits the path at its last slash into group and key: "/system/proxy/http/host" becomes the
    // group "system/proxy/http" and the key "host".
    const std::size_t slash = path.rfind('/');
    std::string group = path.substr(0, slash);
    while (!group.empty() && group.front() == '/') group.erase(0, 1);
    // A key directly under the root leaves no group name, and "/" stands for it.
    if (group.empty()) group = "/";
    const std::string key = path.substr(slash + 1);
    const auto inGroup = keys.find(group);
    if (inGroup == keys.end()) return std::nullopt;
    const auto raw = inGroup->second.find(key);
    if (raw == inGroup->second.end()) return std::nullopt;
    const std::string where = "[" + group + "] " + key;
    try {
      return Found{parseText(type, raw->second), file, where};
    } catch (const std::runtime_error&) {
      // GSettings takes a value that does not parse as the key's type for no value at all.
      return std::nullopt;
    }
  }

 private:
  std::string file;
  KeyFile keys;
};

// With this backend readGnome() takes the schema's default for each key it reads.
class MemoryBackend final : public Backend {
 public:
  std::optional<Found> read(const std::string&, const std::string&) const override {
    return std::nullopt;
  }
};

// Chooses the backend by GSETTINGS_BACKEND and notes the choice in `lines`. Only the dconf branch
// goes on to read a profile and its databases.
std::unique_ptr<Backend> backendOf(const Places& places, std::vector<std::string>& lines) {
  const std::optional<std::string> named = places.variable("GSETTINGS_BACKEND");
  if (named && *named == "keyfile") {
    const std::string file = joinPath(places.configHome(), "glib-2.0/settings/keyfile");
    const std::optional<std::string> text = readFileIfAny(file);
    lines.push_back("backend: keyfile (GSETTINGS_BACKEND), " + file +
                    (text ? std::string() : ", which does not exist"));
    // A missing keyfile becomes an empty one, so reads find nothing and the defaults apply,
    // without an error.
    return std::make_unique<KeyfileBackend>(file, text ? parseKeyFile(*text, file) : KeyFile());
  }
  if (named && *named == "memory") {
    lines.emplace_back("backend: memory (GSETTINGS_BACKEND), which holds only the defaults");
    return std::make_unique<MemoryBackend>();
  }
  lines.push_back(named && *named != "dconf"
                      ? "backend: dconf, as GIO takes it for the unknown GSETTINGS_BACKEND \"" +
                            *named + "\""
                      : std::string("backend: dconf"));
  return std::make_unique<DconfBackend>(dconfSources(places, lines));
}

}  // namespace

// Reads every setting through the `get` lambda, which looks in the backend first and falls back to
// the schema's default. All five schemas are looked up before the backend is opened, so a missing
// one throws before any setting is read.
GnomeReading readGnome(const Places& places, GnomeVersion version) {
  GnomeReading reading;
  reading.version = version;
  const std::vector<SchemaSource> sources = schemaSources(places, reading.lines);
  const std::vector<std::string> desktops = splitDesktops(places.variable("XDG_CURRENT_DESKTOP"));
  const Schema proxy = findSchema(sources, "org.gnome.system.proxy", reading.lines);
  const Schema http = findSchema(sources, "org.gnome.system.proxy.http", reading.lines);
  const Schema https = findSchema(sources, "org.gnome.system.proxy.https", reading.lines);
  const Schema ftp = findSchema(sources, "org.gnome.system.proxy.ftp", reading.lines);
  const Schema socks = findSchema(sources, "org.gnome.system.proxy.socks", reading.lines);
  const std::unique_ptr<Backend> backend = backendOf(places, reading.lines);

  // Besides returning the value, each call appends one entry to reading.values, so the order of
  // the calls below is the order in which the settings are listed.
  const auto get = [&](const Schema& schema, const std::string& prefix, const std::string& name) {
    const Key key = keyOf(schema, name, desktops);
    DesktopValue shown;
    shown.key = prefix + name;
    // Starts from the default, which is replaced only by a stored value that fits() accepts.
    Variant value = key.fallback;
    const std::optional<Backend::Found> found = backend->read(schema.path + name, key.type);
    if (found && fits(key, found->value)) {
      value = found->value;
      shown.file = found->file;
      shown.where = found->where;
    } else {
      shown.file = schema.file;
      shown.where = schema.id + " " + name + " (the default)";
      shown.isDefault = true;
      // A value that is present but refused is reported, so that the default does not look as if
      // nothing had been set.
      if (found) {
        reading.lines.push_back(found->file + ": " + found->where + " holds " +
                                found->value.print() + ", which GSettings does not take for " +
                                shown.key + " (" + key.type + "), so the default");
      }
    }
    // Masks the listed text alone; the value returned below is the real one, which
    // reading.password needs. An empty password is shown as empty, which tells that none is set.
    shown.value =
        name == "authentication-password" && !value.text.empty() ? "'***'" : value.print();
    reading.values.push_back(std::move(shown));
    return value;
  };
  reading.mode = get(proxy, "", "mode").text;
  reading.autoconfigUrl = get(proxy, "", "autoconfig-url").text;
  // The loop's range is a member of the temporary that get() returns, and binding to it keeps that
  // temporary alive until the loop ends.
  for (const Variant& host : get(proxy, "", "ignore-hosts").children) {
    reading.ignoreHosts.push_back(host.text);
  }
  // Relies on ignore-hosts being the latest key read. Another get() between the loop and this line
  // would make back() a different setting.
  reading.ignoreHostsIsDefault = reading.values.back().isDefault;
  reading.useSameProxy = get(proxy, "", "use-same-proxy").integer != 0;
  const auto endpoint = [&](const Schema& schema, const std::string& prefix) {
    GnomeEndpoint read;
    read.host = get(schema, prefix, "host").text;
    read.port = static_cast<int>(get(schema, prefix, "port").integer);
    return read;
  };
  reading.http = endpoint(http, "http.");
  reading.useAuthentication = get(http, "http.", "use-authentication").integer != 0;
  reading.user = get(http, "http.", "authentication-user").text;
  reading.password = get(http, "http.", "authentication-password").text;
  reading.https = endpoint(https, "https.");
  reading.ftp = endpoint(ftp, "ftp.");
  reading.socks = endpoint(socks, "socks.");
  return reading;
}

}  // namespace foundation::httpproxy::desktop
