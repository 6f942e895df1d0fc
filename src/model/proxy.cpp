/*
 * Implements a proxy as a value: a host, a port and optional credentials that each object owns
 * alone. Copies clone the credentials, so no two proxies share them. A default-constructed proxy,
 * with an empty host and port 0, stands for the direct connection, and NO_PROXY is one such
 * object.
 */
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "httpproxy/proxy.h"

namespace foundation::httpproxy {

namespace {

std::unique_ptr<ProxyCredentials> cloneOf(const std::unique_ptr<ProxyCredentials>& credentials) {
  return credentials ? credentials->clone() : nullptr;
}

}  // namespace

const Proxy Proxy::NO_PROXY;

Proxy::Proxy() : port(0) {}

Proxy::Proxy(std::string hostText, unsigned short portNumber)
    : host(std::move(hostText)), port(portNumber) {}

Proxy::Proxy(std::string hostText, unsigned short portNumber, const ProxyCredentials& credentialsIn)
    : host(std::move(hostText)), port(portNumber), credentials(credentialsIn.clone()) {}

Proxy::Proxy(const Proxy& other)
    : host(other.host), port(other.port), credentials(cloneOf(other.credentials)) {}

Proxy& Proxy::operator=(const Proxy& other) {
  if (this == &other) return *this;
  // Everything that can throw happens before the target is touched.
  std::string newHost(other.host);
  // Cloning may throw, so it comes before the swap; the steps after it cannot, and a failed
  // assignment leaves the target as it was.
  std::unique_ptr<ProxyCredentials> newCredentials = cloneOf(other.credentials);
  host.swap(newHost);
  port = other.port;
  credentials = std::move(newCredentials);
  return *this;
}

Proxy::~Proxy() = default;

std::string Proxy::getHost() const { return host; }

unsigned short Proxy::getPort() const noexcept { return port; }

bool Proxy::hasCredentials() const noexcept { return credentials != nullptr; }

const ProxyCredentials* Proxy::getCredentials() const noexcept { return credentials.get(); }

// Credentials are left out: two proxies that differ only in password are equal here. ProxyList's
// comparison checks them itself.
bool Proxy::operator==(const Proxy& other) const noexcept {
  return port == other.port && host == other.host;
}

bool Proxy::operator!=(const Proxy& other) const noexcept { return !(*this == other); }

std::ostream& operator<<(std::ostream& out, const Proxy& proxy) {
  if (proxy == Proxy::NO_PROXY) return out << "DIRECT";
  return out << proxy.getHost() << ':' << proxy.getPort();
}

std::string shownHost(const Proxy& proxy) {
  std::string host = proxy.getHost();
  // The last '@' is taken, since a password may hold one too: "user:p@ss@host" becomes "***@host".
  const std::size_t at = host.rfind('@');
  if (at != std::string::npos) host.replace(0, at, "***");
  return host;
}

}  // namespace foundation::httpproxy
