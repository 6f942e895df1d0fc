/*
 * Pins down ProxyList as an ordered sequence that keeps repeats, owns deep copies of its proxies
 * and can be appended to, even with itself. Most checks turn a list into a vector with entriesOf()
 * and compare that, which ignores credentials because Proxy equality does; where credentials
 * matter, the tests compare whole lists, pointers or user names and passwords. A credentials class
 * that throws from clone() shows that a failed append changes nothing.
 */
#include "httpproxy/proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/proxy_list_access.h"
#include "proxy_list_entries.h"

namespace foundation::httpproxy {
namespace {

// Host and port differ in each constant, so a misplaced entry shows up in a comparison.
const Proxy kA("a", 1);
const Proxy kB("b", 2);
const Proxy kC("c", 3);
const Proxy kD("d", 4);

TEST(ProxyListTest, EmptyLists) {
  const ProxyList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.cbegin(), list.cend());
  EXPECT_THROW((void)list.front(), std::out_of_range);
  // The list is spelled out because empty braces would pick the default constructor instead.
  EXPECT_TRUE(ProxyList(std::initializer_list<Proxy>{}).empty());
}

TEST(ProxyListTest, KeepsOrderAndRepeats) {
  const ProxyList list{kA, kB, kA};
  EXPECT_EQ(entriesOf(list), (std::vector<Proxy>{kA, kB, kA}));
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(ProxyList().size(), 0u);
  EXPECT_EQ(list.front(), kA);
  EXPECT_EQ(std::vector<Proxy>(list.cbegin(), list.cend()), entriesOf(list));
}

TEST(ProxyListTest, SingleProxyConstructor) {
  // Parentheses choose the constructor from one proxy; braces would prefer the initializer-list
  // one.
  const ProxyList list(Proxy::NO_PROXY);
  EXPECT_EQ(entriesOf(list), std::vector<Proxy>{Proxy::NO_PROXY});
  EXPECT_EQ(list.front(), Proxy::NO_PROXY);
}

TEST(ProxyListTest, IndexingCountsFromTheFirstEntry) {
  const ProxyList list{kA, Proxy::NO_PROXY, kB};
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Addresses are compared, not values: indexing must give the stored entry itself, and an equal
    // copy would not do.
    EXPECT_EQ(&list[i], &*std::next(list.begin(), static_cast<std::ptrdiff_t>(i))) << i;
    EXPECT_EQ(&list.at(i), &list[i]) << i;
  }
  EXPECT_THROW((void)list.at(3), std::out_of_range);
  // The largest std::size_t: a bound check written as index + 1 > size would wrap to 0 and let it
  // through.
  EXPECT_THROW((void)list.at(static_cast<std::size_t>(-1)), std::out_of_range);
  EXPECT_THROW((void)ProxyList().at(0), std::out_of_range);
}

TEST(ProxyListTest, PrintsAsTheCommandAnswers) {
  // Entries are joined by "; ", a direct connection prints as DIRECT and an empty list as NONE.
  // Hosts appear as given, so ::1 gets no brackets, and credentials are left out.
  const struct {
    ProxyList list;
    const char* printed;
  } cases[] = {
      {{}, "NONE"},
      {{Proxy::NO_PROXY}, "DIRECT"},
      {{kA, Proxy::NO_PROXY}, "PROXY a:1; DIRECT"},
      {{Proxy("[::1]", 3128), Proxy("::1", 0)}, "PROXY [::1]:3128; PROXY ::1:0"},
      {{Proxy("p", 8, PasswordCredentials("user", "secret"))}, "PROXY p:8"},
      // What a raw '@' in a password leaves in a host never shows.
      {{Proxy("s3cr@t@proxy.example", 3128)}, "PROXY ***@proxy.example:3128"},
      {{Proxy("@", 1)}, "PROXY ***@:1"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    out << c.list;
    EXPECT_EQ(out.str(), c.printed);
  }
}

TEST(ProxyListTest, EqualListsHoldEqualEntriesWithEqualCredentials) {
  const Proxy alice("p", 8, PasswordCredentials("alice", "pw"));
  // List equality is stricter than Proxy equality: the same host and port with another password,
  // another user or no credentials makes the lists differ, although the proxies themselves compare
  // equal.
  const struct {
    ProxyList one;
    ProxyList other;
    bool equal;
  } cases[] = {
      {{}, {}, true},
      {{kA, Proxy::NO_PROXY}, {kA, Proxy::NO_PROXY}, true},
      {{kA, kB}, {kB, kA}, false},
      {{kA}, {kA, kA}, false},
      {{alice}, {Proxy("p", 8, PasswordCredentials("alice", "pw"))}, true},
      {{alice}, {Proxy("p", 8)}, false},
      {{alice}, {Proxy("p", 8, PasswordCredentials("alice", "other"))}, false},
      {{alice}, {Proxy("p", 8, PasswordCredentials("bob", "pw"))}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.one == c.other, c.equal) << c.one << " against " << c.other;
    // Asked in both directions, so that a comparison which walks only one list's length fails on
    // {a} against {a, a}.
    EXPECT_EQ(c.other == c.one, c.equal) << c.other << " against " << c.one;
    EXPECT_EQ(c.one != c.other, !c.equal);
  }
}

TEST(ProxyListTest, ShownHostHidesWhatAPasswordLeft) {
  EXPECT_EQ(shownHost(Proxy("proxy.example", 1)), "proxy.example");
  // Everything up to the last '@' is replaced, not just up to the first, which would still show
  // "t" from the password.
  EXPECT_EQ(shownHost(Proxy("s3cr@t@proxy.example", 1)), "***@proxy.example");
  EXPECT_EQ(shownHost(Proxy("@", 1)), "***@");
  EXPECT_EQ(shownHost(Proxy::NO_PROXY), "");
}

// The selectors' direct answer is built in place; it must be the very list a copy would give, and
// one that grows like any other.
TEST(ProxyListTest, DirectConnectionBuiltInPlace) {
  ProxyList list = ProxyListAccess::directConnection();
  EXPECT_EQ(entriesOf(list), std::vector<Proxy>{Proxy::NO_PROXY});
  EXPECT_FALSE(list.front().hasCredentials());
  EXPECT_EQ(list.front().getPort(), 0);
  list.append(kA);
  EXPECT_EQ(entriesOf(list), (std::vector<Proxy>{Proxy::NO_PROXY, kA}));
}

TEST(ProxyListTest, AppendProxyAddsAtTheEndWithoutDeduplicating) {
  ProxyList list;
  list.append(kA);
  EXPECT_EQ(list.front(), kA);
  list.append(kB);
  list.append(kB);
  EXPECT_EQ(entriesOf(list), (std::vector<Proxy>{kA, kB, kB}));
  EXPECT_EQ(list.front(), kA);
}

TEST(ProxyListTest, AppendList) {
  ProxyList list{kA};
  list.append(ProxyList());
  EXPECT_EQ(entriesOf(list), std::vector<Proxy>{kA});
  list.append(ProxyList{kC, kD});
  EXPECT_EQ(entriesOf(list), (std::vector<Proxy>{kA, kC, kD}));
}

TEST(ProxyListTest, AppendToItselfDoublesTheList) {
  // Also with spare capacity, where no reallocation would hide an aliasing fault.
  for (int extra = 0; extra < 4; ++extra) {
    ProxyList list{kA, kB};
    for (int i = 0; i < extra; ++i) list.append(kC);
    std::vector<Proxy> expected = entriesOf(list);
    expected.insert(expected.end(), expected.begin(), expected.begin() + 2 + extra);
    // The source grows while it is being read. With one extra entry, a b c must become a b c a b
    // c: the number of entries to copy is the length before the append.
    list.append(list);
    EXPECT_EQ(entriesOf(list), expected) << "extra entries: " << extra;
  }
}

TEST(ProxyListTest, EntriesOwnTheirCredentials) {
  auto proxy = std::make_unique<Proxy>("p", 1, PasswordCredentials("user1", "secret"));
  ProxyList list;
  list.append(*proxy);
  // Different pointers mean that the entry holds its own clone, so destroying the caller's proxy
  // below cannot leave the list with a dangling one.
  EXPECT_NE(list.front().getCredentials(), proxy->getCredentials());
  proxy.reset();
  ASSERT_TRUE(list.front().hasCredentials());
  EXPECT_EQ(list.front().getCredentials()->getUsername(), "user1");
  EXPECT_EQ(list.front().getCredentials()->getPassword(), "secret");
}

TEST(ProxyListTest, CopiesAreIndependentAndDeep) {
  const ProxyList original{Proxy("p", 1, PasswordCredentials("user1", "secret"))};
  ProxyList copy = original;
  copy.append(kA);
  // Matches without credentials because Proxy equality looks at host and port only; the next
  // checks cover the credentials.
  EXPECT_EQ(entriesOf(original), std::vector<Proxy>{Proxy("p", 1)});
  EXPECT_NE(copy.front().getCredentials(), original.front().getCredentials());
  EXPECT_EQ(copy.front().getCredentials()->getPassword(), "secret");
}

// Credentials whose clone() fails on demand, to see what a failed append leaves behind.
class FailingCredentials : public ProxyCredentials {
 public:
  // The flag is borrowed and must outlive the object and its clones, which all read the same one.
  explicit FailingCredentials(const bool* flag) : fail(flag) {}
  std::string getUsername() const override { return "u"; }
  std::string getPassword() const override { return "p"; }
  std::unique_ptr<ProxyCredentials> clone() const override {
    // Read at each call, so a test can build its proxies first and make copying fail later.
    if (*fail) throw std::bad_alloc();
    return std::make_unique<FailingCredentials>(fail);
  }

 private:
  const bool* fail;
};

TEST(ProxyListTest, FailedAppendLeavesTheListUnchanged) {
  bool fail = false;
  const Proxy failing("f", 9, FailingCredentials(&fail));
  ProxyList list{kA, kB};
  // The failing entry stands in the middle: kC can be copied before the exception, and must not
  // stay in the list afterwards.
  const ProxyList other{kC, failing, kD};
  // Switched on only now, because building the proxy and the list above already clones the
  // credentials.
  fail = true;
  EXPECT_THROW(list.append(other), std::bad_alloc);
  EXPECT_EQ(entriesOf(list), (std::vector<Proxy>{kA, kB}));
  // Appending a single proxy has to give the same guarantee as appending a list.
  EXPECT_THROW(list.append(failing), std::bad_alloc);
  EXPECT_EQ(entriesOf(list), (std::vector<Proxy>{kA, kB}));
}

}  // namespace
}  // namespace foundation::httpproxy
