/*
 * Holds a user name and password behind the ProxyCredentials interface, handing out copies of
 * both.
 */
#include <memory>
#include <string>
#include <utility>

#include "httpproxy/proxy.h"

namespace foundation::httpproxy {

ProxyCredentials::~ProxyCredentials() = default;

PasswordCredentials::PasswordCredentials(std::string user, std::string secret)
    : username(std::move(user)), password(std::move(secret)) {}

PasswordCredentials::~PasswordCredentials() = default;

std::string PasswordCredentials::getUsername() const { return username; }

std::string PasswordCredentials::getPassword() const { return password; }

// Lets the holder of a base pointer copy the object without knowing its type; the caller owns the
// result.
std::unique_ptr<ProxyCredentials> PasswordCredentials::clone() const {
  return std::make_unique<PasswordCredentials>(username, password);
}

}  // namespace foundation::httpproxy
