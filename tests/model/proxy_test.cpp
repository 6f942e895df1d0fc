/*
 * Pins down Proxy as a value of host, port and optional credentials. Equality and printing use
 * host and port alone, and an empty host with port 0 means a direct connection. Credentials are
 * held as a private clone, so the tests destroy or reassign the source and then read the copy. A
 * credentials class that counts its clones shows that copying goes through the virtual clone() and
 * keeps the dynamic type.
 */
#include "httpproxy/proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace foundation::httpproxy {
namespace {

std::string printed(const Proxy& proxy) {
  std::ostringstream out;
  out << proxy;
  return out.str();
}

TEST(ProxyTest, DefaultIsTheDirectConnection) {
  const Proxy proxy;
  EXPECT_EQ(proxy, Proxy::NO_PROXY);
  EXPECT_EQ(proxy.getHost(), "");
  EXPECT_EQ(proxy.getPort(), 0);
  EXPECT_FALSE(proxy.hasCredentials());
  EXPECT_EQ(proxy.getCredentials(), nullptr);
  EXPECT_EQ(printed(proxy), "DIRECT");
}

TEST(ProxyTest, EqualityComparesHostBytesAndPortOnly) {
  const PasswordCredentials credentials("user1", "secret");
  EXPECT_EQ(Proxy("proxy1", 800, credentials), Proxy("proxy1", 800));
  EXPECT_FALSE(Proxy("proxy1", 800, credentials) != Proxy("proxy1", 800));
  EXPECT_NE(Proxy("Proxy1", 800), Proxy("proxy1", 800));
  EXPECT_NE(Proxy("proxy1", 800), Proxy("proxy1", 801));
  // Only the empty host together with port 0 is the direct connection; either one alone is still a
  // proxy.
  EXPECT_NE(Proxy("proxy1", 0), Proxy::NO_PROXY);
  EXPECT_NE(Proxy("", 800), Proxy::NO_PROXY);
  // A host with an embedded NUL differs from its prefix.
  EXPECT_NE(Proxy(std::string("a\0b", 3), 1), Proxy("a", 1));
}

TEST(ProxyTest, EmptyHostAndPortZeroWithCredentialsStillMeansDirect) {
  const Proxy proxy("", 0, PasswordCredentials("user1", "secret"));
  EXPECT_EQ(proxy, Proxy::NO_PROXY);
  // The credentials are kept even though they affect neither the comparison nor the printed form.
  EXPECT_TRUE(proxy.hasCredentials());
  EXPECT_EQ(printed(proxy), "DIRECT");
}

TEST(ProxyTest, PrintsHostColonPortAndNeverCredentials) {
  // Port 0 is printed, and so is an empty host as ":800" below; DIRECT needs both at once.
  EXPECT_EQ(printed(Proxy("proxy1", 0)), "proxy1:0");
  EXPECT_EQ(printed(Proxy("", 800)), ":800");
  EXPECT_EQ(printed(Proxy("[::1]", 81)), "[::1]:81");
  EXPECT_EQ(printed(Proxy("proxy1", 65535, PasswordCredentials("user1", "secret"))),
            "proxy1:65535");
}

TEST(ProxyTest, KeepsItsOwnCloneOfTheCallersCredentials) {
  auto callers = std::make_unique<PasswordCredentials>("user1", "secret");
  const Proxy proxy("proxy1", 800, *callers);
  ASSERT_NE(proxy.getCredentials(), callers.get());
  // Destroys the caller's object before the reads below, which would touch freed memory if the
  // proxy had kept a pointer to it.
  callers.reset();
  ASSERT_TRUE(proxy.hasCredentials());
  EXPECT_EQ(proxy.getCredentials()->getUsername(), "user1");
  EXPECT_EQ(proxy.getCredentials()->getPassword(), "secret");
}

TEST(ProxyTest, CopyClonesCredentialsAndOutlivesTheSource) {
  auto source = std::make_unique<Proxy>("proxy1", 800, PasswordCredentials("user1", "secret"));
  const Proxy copy(*source);
  ASSERT_TRUE(copy.hasCredentials());
  EXPECT_NE(copy.getCredentials(), source->getCredentials());
  source.reset();
  EXPECT_EQ(copy.getHost(), "proxy1");
  EXPECT_EQ(copy.getPort(), 800);
  EXPECT_EQ(copy.getCredentials()->getUsername(), "user1");
  EXPECT_EQ(copy.getCredentials()->getPassword(), "secret");
}

TEST(ProxyTest, AssignmentReplacesAllThreeFields) {
  const Proxy withCredentials("proxy1", 800, PasswordCredentials("user1", "secret"));
  const Proxy without("proxy2", 900);

  Proxy target = withCredentials;
  // The source has no credentials, so the old ones must go; keeping them would attach user1's
  // password to proxy2.
  target = without;
  EXPECT_EQ(target.getHost(), "proxy2");
  EXPECT_EQ(target.getPort(), 900);
  EXPECT_FALSE(target.hasCredentials());

  // The opposite case: a target without credentials must gain a clone of its own.
  target = withCredentials;
  EXPECT_EQ(target.getHost(), "proxy1");
  ASSERT_TRUE(target.hasCredentials());
  EXPECT_NE(target.getCredentials(), withCredentials.getCredentials());
  EXPECT_EQ(target.getCredentials()->getPassword(), "secret");
}

TEST(ProxyTest, SelfAssignmentChangesNothing) {
  Proxy proxy("proxy1", 800, PasswordCredentials("user1", "secret"));
  const ProxyCredentials* before = proxy.getCredentials();
  Proxy& alias = proxy;
  proxy = alias;
  EXPECT_EQ(proxy.getHost(), "proxy1");
  EXPECT_EQ(proxy.getPort(), 800);
  // The very same object, so a pointer obtained earlier stays valid; releasing the old credentials
  // before cloning the source would destroy both here.
  EXPECT_EQ(proxy.getCredentials(), before);
}

// A caller's own kind of credentials is copied through its clone().
class TokenCredentials : public ProxyCredentials {
 public:
  // The counter is borrowed and handed on to each clone, so one number covers the whole family and
  // must outlive it.
  explicit TokenCredentials(int* counter) : clones(counter) {}
  std::string getUsername() const override { return "token"; }
  std::string getPassword() const override { return "t0k3n"; }
  std::unique_ptr<ProxyCredentials> clone() const override {
    ++*clones;
    return std::make_unique<TokenCredentials>(clones);
  }

 private:
  int* clones;
};

TEST(ProxyTest, CopiesCallerDefinedCredentialsThroughClone) {
  int clones = 0;
  const Proxy proxy("proxy1", 800, TokenCredentials(&clones));
  const Proxy copy = proxy;
  // One clone for the constructor, which copies the temporary, and one for the copy of the proxy.
  EXPECT_EQ(clones, 2);
  // Checks the dynamic type: rebuilding the copy from user name and password would give the right
  // strings but lose the caller's class.
  ASSERT_NE(dynamic_cast<const TokenCredentials*>(copy.getCredentials()), nullptr);
  EXPECT_EQ(copy.getCredentials()->getUsername(), "token");
}

TEST(PasswordCredentialsTest, CloneIsAnIndependentEqualCopy) {
  // Empty strings are valid credentials, and characters with a meaning in URLs must come back
  // unescaped.
  for (const auto& [user, password] :
       {std::pair<std::string, std::string>{"", ""}, {"user1", "p:w@/%"}}) {
    auto original = std::make_unique<PasswordCredentials>(user, password);
    std::unique_ptr<ProxyCredentials> clone = original->clone();
    // Gone before the clone is read, so shared storage would show.
    original.reset();
    ASSERT_NE(dynamic_cast<PasswordCredentials*>(clone.get()), nullptr);
    EXPECT_EQ(clone->getUsername(), user);
    EXPECT_EQ(clone->getPassword(), password);
  }
}

}  // namespace
}  // namespace foundation::httpproxy
