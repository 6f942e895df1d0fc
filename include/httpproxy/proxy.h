// Value types of the httpproxy library: a proxy server with optional credentials, and the ordered
// list of proxies that a selector answers for one URL.
//
//   using namespace foundation::httpproxy;
//   Proxy proxy("http://proxy.example:3128");            // host proxy.example, port 3128
//   ProxyList list{proxy, Proxy::NO_PROXY};                // try the proxy, then go direct
//   for (const Proxy& p : list) std::cout << p << '\n';   // "proxy.example:3128", "DIRECT"
//
// All types are plain values: nothing is validated or normalised, and copies are deep (credentials
// are cloned). Distinct values may be used on distinct threads; one value may be read from several
// threads at once.
#ifndef HTTPPROXY_PROXY_H
#define HTTPPROXY_PROXY_H

#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "httpproxy/export.h"

namespace foundation::httpproxy {

// Credentials for a proxy server. Derive from it to attach credentials of your own kind; a Proxy
// copies them through clone().
class HTTPPROXY_API ProxyCredentials {
 public:
  // Returns the user name.
  [[nodiscard]] virtual std::string getUsername() const = 0;
  // Returns the password.
  [[nodiscard]] virtual std::string getPassword() const = 0;
  // Returns a new, independent object of the same dynamic type with equal contents.
  [[nodiscard]] virtual std::unique_ptr<ProxyCredentials> clone() const = 0;
  virtual ~ProxyCredentials();

 protected:
  ProxyCredentials() = default;
  ProxyCredentials(const ProxyCredentials&) = default;
  ProxyCredentials& operator=(const ProxyCredentials&) = default;
};

// A user name and a password, stored exactly as given; either may be empty.
class HTTPPROXY_API PasswordCredentials : public ProxyCredentials {
 public:
  // Stores both strings unchanged.
  PasswordCredentials(std::string username, std::string password);
  // Returns a copy of the user name.
  std::string getUsername() const override;
  // Returns a copy of the password.
  std::string getPassword() const override;
  // Returns a copy owned by a std::unique_ptr<ProxyCredentials>.
  std::unique_ptr<ProxyCredentials> clone() const override;
  ~PasswordCredentials() override;

 private:
  std::string username;
  std::string password;
};

// One proxy server: a host (text, kept exactly as given), a port and optional credentials that the
// proxy owns alone. A default-constructed Proxy, equal to Proxy::NO_PROXY, means a direct
// connection. Copies clone the credentials; there are no move operations, so a Proxy that was
// passed on keeps its value.
class HTTPPROXY_API Proxy {
 public:
  // The direct connection: empty host, port 0, no credentials. Any Proxy that compares equal to it
  // means "connect directly".
  static const Proxy NO_PROXY;

  // A direct connection, equal to NO_PROXY.
  Proxy();
  // A proxy without credentials. The host is stored unchanged, even when empty.
  Proxy(std::string host, unsigned short port);
  // A proxy with its own clone() of `credentials`; the caller keeps its object.
  Proxy(std::string host, unsigned short port, const ProxyCredentials& credentials);
  // Builds a proxy from a specification: "host:port", "http://host[:port]" or
  // "https://host[:port]" (80 and 443 by default); user information, path, query and fragment are
  // accepted and dropped, so the proxy has no credentials.
  // Throws std::runtime_error "Unsupported proxy scheme <scheme>" for any other scheme (case
  // counts), std::runtime_error "Invalid proxy specification <specification>" when there is no
  // port or it lies outside 0..65535 (a password in the echoed text reads "***"), and
  // std::invalid_argument or std::out_of_range, both "stoi", when the port text is not a number or
  // does not fit an int.
  explicit Proxy(const std::string& specification);
  // Copies host and port and gives the copy its own clone() of the credentials.
  Proxy(const Proxy& other);
  // Replaces host, port and credentials with copies of `other`'s. Strong guarantee: if copying
  // fails, the target is unchanged.
  Proxy& operator=(const Proxy& other);
  ~Proxy();

  // Returns a copy of the host text.
  [[nodiscard]] std::string getHost() const;
  // Returns the port, 0 to 65535.
  [[nodiscard]] unsigned short getPort() const noexcept;
  // Returns whether the proxy holds credentials.
  [[nodiscard]] bool hasCredentials() const noexcept;
  // Returns the proxy's credentials, or null when it has none. The pointer stays valid while this
  // Proxy lives and is not assigned to.
  [[nodiscard]] const ProxyCredentials* getCredentials() const noexcept;

  // Compares host (byte for byte, case counts) and port; credentials take no part.
  [[nodiscard]] bool operator==(const Proxy& other) const noexcept;
  // Returns !(*this == other).
  [[nodiscard]] bool operator!=(const Proxy& other) const noexcept;

 private:
  friend struct ProxyAccess;  // the C interface, which hands out the host without a copy
  std::string host;
  unsigned short port;
  std::unique_ptr<ProxyCredentials> credentials;
};

// Writes "DIRECT" for a proxy equal to Proxy::NO_PROXY, otherwise host, ':' and port: the host
// exactly as it is held, where shownHost() would hide a stretch as "***". Never writes the
// credentials.
HTTPPROXY_API std::ostream& operator<<(std::ostream& out, const Proxy& proxy);

// Returns the host of `proxy` as the library's diagnostics, the ProxyList operator<< and the
// httpproxy command show it (the Proxy operator<< writes it as it is held): a host holding '@'
// (what a user part with a raw '@' in its password leaves) reads "***" up to its last '@', so that
// no piece of a password shows. Other hosts come back as they are.
[[nodiscard]] HTTPPROXY_API std::string shownHost(const Proxy& proxy);

// The proxies to try for one URL, in order; an entry equal to Proxy::NO_PROXY means a direct
// connection at that point. A list only grows at its end and never reorders or de-duplicates.
// Every append has the strong guarantee: if copying fails, the list is unchanged, its storage
// included, so references to its entries and their credentials stay valid.
class HTTPPROXY_API ProxyList {
 public:
  using const_iterator = std::vector<Proxy>::const_iterator;

  // An empty list.
  ProxyList();
  // A copy of each proxy, in order.
  ProxyList(std::initializer_list<Proxy> proxies);
  // A list of one copy of `proxy`.
  explicit ProxyList(Proxy proxy);

  // Iterators over the entries, first to last; they stay valid until the list is appended to.
  [[nodiscard]] const_iterator cbegin() const noexcept;
  [[nodiscard]] const_iterator cend() const noexcept;
  [[nodiscard]] const_iterator begin() const noexcept;
  [[nodiscard]] const_iterator end() const noexcept;
  // Returns whether the list holds no entry.
  [[nodiscard]] bool empty() const noexcept;
  // Returns the number of entries.
  [[nodiscard]] std::size_t size() const noexcept;
  // Returns the first entry. Throws std::out_of_range when the list is empty.
  [[nodiscard]] const Proxy& front() const;
  // Returns the entry at `index`, counted from 0, as CurlAttempt::entry counts; `index` must be
  // less than size(). The reference stays valid until the list is appended to.
  [[nodiscard]] const Proxy& operator[](std::size_t index) const noexcept;
  // Returns the entry at `index`. Throws std::out_of_range when `index` is not less than size().
  [[nodiscard]] const Proxy& at(std::size_t index) const;

  // Whether both lists hold equal entries (by Proxy::operator==) in the same order, each with
  // the same credentials: none on both, or equal user names and equal passwords.
  [[nodiscard]] bool operator==(const ProxyList& other) const;
  // Returns !(*this == other).
  [[nodiscard]] bool operator!=(const ProxyList& other) const;

  // Adds a copy of `proxy` after the last entry.
  void append(const Proxy& proxy);
  // Adds copies of all entries of `other`, in order; appending a list to itself doubles it.
  void append(const ProxyList& other);

 private:
  friend struct ProxyListAccess;  // the library's own lists, built in place
  // Takes over `built` without a call into the library, which would cost each of those lists
  // one; inline and private, so that nothing new is exported.
  explicit ProxyList(std::vector<Proxy>&& built) noexcept : entries(std::move(built)) {}
  std::vector<Proxy> entries;
};

// Writes the list as the httpproxy command does, in proxy auto-config syntax: "PROXY host:port"
// or "DIRECT" for each entry, separated by "; ", and "NONE" for an empty list. Never writes
// credentials; each host reads as shownHost() shows it.
HTTPPROXY_API std::ostream& operator<<(std::ostream& out, const ProxyList& list);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_PROXY_H
