// Asks KF5's KProtocolManager::proxiesForUrl() what it answers for each URL read from standard
// input, with kioslaverc found where KConfig finds it (XDG_CONFIG_HOME over XDG_CONFIG_DIRS).
// Prints per URL: the URL, KIO's entries (passwords masked) and the answer in this library's
// shape: "DIRECT", "PROXY host:port" for an http:// entry, and the list ends at the first entry of
// another kind; "NONE" when nothing stands.
//
// The port is the one KIO's http worker dials: it passes QUrl::port() to connectToHost() as a
// quint16, so an entry without a port is dialled at 65535. An entry's host is QUrl's.
#include <KProtocolManager>
#include <QCoreApplication>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <iostream>
#include <string>

namespace {

// The stretch from the first ':' after "scheme://" to the last '@' reads "***".
std::string masked(const std::string& entry) {
  const auto scheme = entry.find("://");
  const auto start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto colon = entry.find(':', start);
  const auto at = entry.rfind('@');
  if (colon == std::string::npos || at == std::string::npos || at < start || colon > at) {
    return entry;
  }
  return entry.substr(0, colon + 1) + "***" + entry.substr(at);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::string line;
  while (std::getline(std::cin, line)) {
    const QStringList entries = KProtocolManager::proxiesForUrl(QUrl(QString::fromStdString(line)));
    std::string raw, answer;
    bool goingOn = true;
    for (const QString& entry : entries) {
      raw += (raw.empty() ? "" : " ") + masked(entry.toStdString());
      if (!goingOn) continue;
      const std::string separator = answer.empty() ? "" : "; ";
      if (entry == QLatin1String("DIRECT")) {
        answer += separator + "DIRECT";
        continue;
      }
      const QUrl url(entry);
      if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        goingOn = false;
        continue;
      }
      const std::string host = url.host().toStdString();
      const bool literal6 = host.find(':') != std::string::npos;
      answer += separator + "PROXY " + (literal6 ? "[" : "") + host + (literal6 ? "]" : "") + ":" +
                std::to_string(static_cast<std::uint16_t>(url.port()));
    }
    std::cout << line << '\t' << raw << '\t' << (answer.empty() ? "NONE" : answer) << '\n'
              << std::flush;
  }
  return 0;
}
