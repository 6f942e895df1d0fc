/*
 * Turns the argument words into Options and builds the text of --help. parseOptions() walks the
 * words with getopt_long, checks the values that can be judged alone and throws UsageError at the
 * first bad one. The words left over become the URLs, except that the first may be the name for
 * --desktop. usageText() fills the placeholder in kUsageText with the readings the library
 * reports. Which options go together is decided by the callers: check(), for one, refuses URLs.
 */
#include "options.h"

#include <getopt.h>

#include <httpproxy/desktop.h>

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace foundation::httpproxy::tool {

namespace {

// usageText() replaces the first @READINGS@ and counts the columns from the words before it,
// "manual page): " after 21 blanks. A change to that line or its indent must be made there too.
const char* const kUsageText =
    "Usage: httpproxy [OPTION]... [URL]...\n"
    "  or:  httpproxy --check [--json] [--no-env] [--no-override]\n"
    "  or:  httpproxy --desktop [NAME] [--json] [--explain] [URL]...\n"
    "Show the proxies, in order, that a program using the httpproxy library would\n"
    "try for each URL, from the environment of this process: first the QX_PROXY_*\n"
    "override (one proxy for this program alone, tried before http_proxy), then\n"
    "http_proxy, https_proxy, ftp_proxy and no_proxy. Without URLs, read one per\n"
    "line from standard input.\n"
    "\n"
    "  -j, --json         write one JSON document instead of one line per URL\n"
    "  -e, --explain      show the variables read and how each answer came about\n"
    "      --check        report the settings that probably do not mean what their\n"
    "                     writer meant, one per line (code, variable, value,\n"
    "                     message), instead of answering URLs; prints nothing when\n"
    "                     there is nothing to report\n"
    "  -r, --reading=NAME read the variables as the tool NAME does (see the\n"
    "                     manual page): @READINGS@\n"
    "      --environ=FILE read the variables from FILE, NUL-separated NAME=value\n"
    "                     entries as in /proc/PID/environ, instead of this process\n"
    "  -p, --proxy=SPEC   try the proxy SPEC (host:port, http://host[:port],\n"
    "                     https://host[:port]) first; may be given several times\n"
    "      --no-env       leave out http_proxy, https_proxy, ftp_proxy and no_proxy\n"
    "      --no-override  leave out QX_PROXY_HOST, QX_PROXY_PORT, QX_PROXY_USERNAME\n"
    "                     and QX_PROXY_PASSWORD\n"
    "      --desktop[=NAME]  answer from the desktop's proxy settings, read where\n"
    "                     GNOME or KDE programs read them: NAME is gnome, kde,\n"
    "                     gnome-2.74, gnome-2.80, kde-5.103 or kde-5.116 (it may\n"
    "                     also follow as the next word); without it, the desktop\n"
    "                     XDG_CURRENT_DESKTOP names; with --check, add the\n"
    "                     desktop's findings\n"
    "      --pac=FILE     answer from the proxy auto-config script FILE instead of\n"
    "                     the environment, evaluated in a sandboxed helper process;\n"
    "                     with --check, report on the script instead\n"
    "      --pac-now=TIME the time the script sees, YYYY-MM-DDTHH:MM:SS (local)\n"
    "                     or with a Z (GMT)\n"
    "      --pac-my-ip=ADDR  what myIpAddress() answers\n"
    "      --pac-no-dns   answer every name look-up of the script with nothing\n"
    "      --pac-timeout=MS  the time one evaluation may take (1000)\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Each line reads URL, a tab, and the answer as proxy auto-config writes it:\n"
    "\"PROXY host:port; DIRECT\". NONE means that nothing is proposed, not even a\n"
    "direct connection.\n"
    "\n"
    "Exit status: 0 on success; 1 when the output cannot be written or standard\n"
    "input cannot be read, and for --check when it reports anything; 2 on bad\n"
    "usage or a refused --proxy.\n";

}  // namespace

// Needs at least one reading name, and at least one version for each name after the first, because
// front() and back() are taken unchecked.
std::string usageText() {
  // The readings' names and versions are the library's, so that the help never names one it
  // lacks.
  const std::vector<std::string> names = proxyReadingNames();
  std::string readings = names.front() + " (the default)";
  std::string versions;
  // The first name is the default and gets no version range, so the loop starts at 1. Names a, b
  // and c give "a (the default), b or c"; only the first and last known versions of b and c are
  // shown, so those lists must be in version order.
  for (std::size_t i = 1; i < names.size(); ++i) {
    readings += i + 1 == names.size() ? " or " : ", ";
    readings += names[i];
    const std::vector<std::string> known = proxyReadingVersions(proxyReadingNamed(names[i]));
    versions += (i > 1 ? ", " : "") + names[i] + "-" + known.front() + " to " + names[i] + "-" +
                known.back();
  }
  readings += "; NAME-VERSION follows that version of the tool (" + versions +
              "), the bare name the newest";
  // Wrapped as the rest of the help is: 76 columns, under the option's text.
  const std::string indent(21, ' ');
  std::string wrapped;
  // The first word follows "manual page): ", so counting starts at 21 + 14 = 35.
  std::size_t column = indent.size() + std::string("manual page): ").size();
  std::size_t start = 0;
  while (start < readings.size()) {
    std::size_t end = readings.find(' ', start);
    if (end == std::string::npos) end = readings.size();
    const std::string word = readings.substr(start, end - start);
    // The 1 is the blank before the word. At column 70 a word of 5 letters still fits, since 70 +
    // 1 + 5 = 76, and one of 6 starts a new line. The first word never breaks, as its line has
    // already begun in kUsageText.
    if (!wrapped.empty() && column + 1 + word.size() > 76) {
      wrapped += "\n" + indent;
      column = indent.size();
    } else if (!wrapped.empty()) {
      wrapped += ' ';
      ++column;
    }
    wrapped += word;
    column += word.size();
    start = end + 1;
  }
  std::string text = kUsageText;
  const std::string placeholder = "@READINGS@";
  // If the placeholder were gone, find() would give npos and replace() would throw
  // std::out_of_range, so --help would fail.
  text.replace(text.find(placeholder), placeholder.size(), wrapped);
  return text;
}

Options parseOptions(int argc, char** argv) {
  // Values from 256 up cannot equal a short option's character, so one switch serves both kinds
  // and optopt tells them apart.
  enum {
    kNoEnv = 256,
    kNoOverride,
    kCheck,
    kEnviron,
    kPac,
    kPacNow,
    kPacMyIp,
    kPacNoDns,
    kPacTimeout,
    kDesktop
  };
  static const option kLongOptions[] = {
      {"json", no_argument, nullptr, 'j'},
      {"explain", no_argument, nullptr, 'e'},
      {"proxy", required_argument, nullptr, 'p'},
      {"reading", required_argument, nullptr, 'r'},
      {"environ", required_argument, nullptr, kEnviron},
      {"no-env", no_argument, nullptr, kNoEnv},
      {"no-override", no_argument, nullptr, kNoOverride},
      {"check", no_argument, nullptr, kCheck},
      {"pac", required_argument, nullptr, kPac},
      {"pac-now", required_argument, nullptr, kPacNow},
      {"pac-my-ip", required_argument, nullptr, kPacMyIp},
      {"pac-no-dns", no_argument, nullptr, kPacNoDns},
      {"pac-timeout", required_argument, nullptr, kPacTimeout},
      {"desktop", optional_argument, nullptr, kDesktop},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  opterr = 0;  // one message of our own instead of getopt's
  // getopt keeps its place in globals, so the scan is set back to the first word after the program
  // name.
  optind = 1;
  int option;
  // The leading ':' makes getopt_long return ':' for a missing argument instead of '?', which
  // gives that case its own message below.
  while ((option = getopt_long(argc, argv, ":jep:r:hV", kLongOptions, nullptr)) != -1) {
    switch (option) {
      case 'j':
        options.json = true;
        break;
      case 'e':
        options.explain = true;
        break;
      case 'p':
        options.proxies.emplace_back(optarg);
        break;
      case 'r':
        try {
          // The name is resolved here so that a wrong one ends as a usage error with status 2; as
          // a plain std::invalid_argument it would reach main() as status 1. A repeated --reading
          // replaces the one before.
          options.reading = systemProxyOptionsNamed(optarg);
        } catch (const std::invalid_argument& refused) {
          throw UsageError(std::string("--reading: ") + refused.what());
        }
        break;
      case kEnviron:
        // A non-empty value can only come from an earlier --environ, because an empty one is
        // refused two lines below.
        if (!options.environ.empty()) throw UsageError("--environ may be given once");
        options.environ = optarg;
        if (options.environ.empty()) throw UsageError("--environ needs a file");
        break;
      case kNoEnv:
        options.useEnvironment = false;
        break;
      case kNoOverride:
        options.useOverride = false;
        break;
      case kCheck:
        options.check = true;
        break;
      case kPac:
        options.pac = optarg;
        // run() takes an empty `pac` as the option not being given, so an empty name must not get
        // through.
        if (options.pac.empty()) throw UsageError("--pac needs a file");
        break;
      case kPacNow:
        // Stored as typed; the form of the time is not checked here, nor is the address of
        // --pac-my-ip.
        options.pacNow = optarg;
        break;
      case kPacMyIp:
        options.pacMyIp = optarg;
        break;
      case kPacNoDns:
        options.pacNoDns = true;
        break;
      case kPacTimeout: {
        char* end = nullptr;
        // strtol() sets errno on overflow but does not clear it on success, so an old value would
        // refuse a good number.
        errno = 0;
        options.pacTimeout = std::strtol(optarg, &end, 10);
        // An empty argument needs its own test, as strtol() then leaves `end` at the terminating
        // null. "250ms" fails because `end` stops at the 'm'. 0 is refused too: in Options it
        // stands for the library's own limit.
        if (*optarg == '\0' || *end != '\0' || errno != 0 || options.pacTimeout <= 0 ||
            options.pacTimeout > 600000) {
          throw UsageError("--pac-timeout takes milliseconds from 1 to 600000");
        }
        break;
      }
      case kDesktop: {
        options.desktop = true;
        // getopt_long passes an optional argument only when it is joined with '='. For "--desktop
        // gnome" optarg is null, and the name is looked for among the leftover words after the
        // loop.
        if (optarg == nullptr) break;
        options.desktopName = optarg;
        const std::vector<std::string> names = desktopReadingNames();
        if (options.desktopName != "gnome" && options.desktopName != "kde" &&
            std::find(names.begin(), names.end(), options.desktopName) == names.end()) {
          throw UsageError("--desktop: no desktop reading is named \"" + options.desktopName +
                           "\" (gnome, kde, gnome-2.74, gnome-2.80, kde-5.103 or kde-5.116)");
        }
        break;
      }
      case 'h':
        // Only noted: parsing goes on, so a bad option after --help is still an error.
        options.help = true;
        break;
      case 'V':
        options.version = true;
        break;
      case ':': {
        // A long option is named from its word. A short one is named by optopt, since in "-jp" the
        // word also holds other options.
        const std::string_view word = argv[optind - 1];
        throw UsageError("option '" +
                         (word.rfind("--", 0) == 0 ? std::string(word.substr(0, word.find('=')))
                                                   : std::string("-") + static_cast<char>(optopt)) +
                         "' needs an argument");
      }
      default: {
        // A long option is left at optind - 1, with optopt 0 when unknown and its own value when
        // it takes no argument but got one. A short one is named by optopt alone: in a cluster
        // optind - 1 may still be the word before it. Only the name is echoed: the value after
        // '=' may be a proxy URL with a password.
        const std::string_view word = argv[optind - 1];
        const std::string_view name = word.substr(0, word.find('='));
        // "--jso=1" comes with optopt 'j', and "json" starts with "jso", so the long name is
        // reported. In "--json -xj" the word at optind - 1 is still "--json" when 'x' fails, but
        // no table entry has the value 'x', so "-x" is reported.
        const bool longOption =
            name.rfind("--", 0) == 0 &&
            (optopt == 0 ||
             std::any_of(std::begin(kLongOptions), std::end(kLongOptions) - 1,
                         [&](const auto& known) {
                           return known.val == optopt &&
                                  std::string_view(known.name).rfind(name.substr(2), 0) == 0;
                         }));
        if (longOption) throw UsageError("invalid option '" + std::string(name) + "'");
        throw UsageError(std::string("invalid option '-") + static_cast<char>(optopt) + "'");
      }
    }
  }
  // getopt_long moves the words that are not options to the end of argv, so URLs may stand between
  // options. With POSIXLY_CORRECT set it stops at the first such word, and later options count as
  // URLs.
  options.urls.assign(argv + optind, argv + argc);
  // "--desktop NAME URL...": a first word that names a desktop reading is its name.
  if (options.desktop && options.desktopName.empty() && !options.urls.empty()) {
    // Only the first leftover word is tried. A word that is no reading name stays a URL, and the
    // empty desktopName means detection.
    const std::vector<std::string> names = desktopReadingNames();
    const std::string& first = options.urls.front();
    if (first == "gnome" || first == "kde" ||
        std::find(names.begin(), names.end(), first) != names.end()) {
      // `first` refers into urls, so it must be copied before erase() moves the other words down.
      options.desktopName = first;
      options.urls.erase(options.urls.begin());
    }
  }
  return options;
}

}  // namespace foundation::httpproxy::tool
