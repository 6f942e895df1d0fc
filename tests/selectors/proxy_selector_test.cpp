/*
 * Exercises the constant and composite selectors through their public factories. Constant
 * selectors give the same answer for each sample URL, and composites join their children's answers
 * in the given order. Further tests cover what happens around that path: a child that throws, a
 * null child, shared ownership, and answers changed by their receiver. Proxy lists are mostly
 * compared as vectors made by entriesOf.
 */
#include "httpproxy/proxy_selector.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "proxy_list_entries.h"

namespace foundation::httpproxy {
namespace {

const Proxy kP1("proxy1", 800);
const Proxy kP2("proxy2", 900);
// Malformed and empty URLs are included because these selectors must answer without rejecting the
// text.
const std::string kUrls[] = {"http://example.com/", "", "not a url at all", "ftp://[::1"};

TEST(ConstantProxySelectorTest, AnswersTheSameProxyForEveryUrl) {
  const auto selector = thisProxySelector(kP1);
  for (const std::string& url : kUrls) {
    EXPECT_EQ(entriesOf(selector->select(url)), std::vector<Proxy>{kP1}) << url;
  }
  const auto direct = directConnectionSelector();
  for (const std::string& url : kUrls) {
    EXPECT_EQ(entriesOf(direct->select(url)), std::vector<Proxy>{Proxy::NO_PROXY}) << url;
  }
}

TEST(ConstantProxySelectorTest, KeepsItsOwnCopyWithCredentials) {
  Proxy callers("proxy1", 800, PasswordCredentials("user1", "secret"));
  auto selector = thisProxySelector(callers);
  // Overwriting the caller's proxy here, and dropping the selector before the answer is read,
  // shows that neither is needed once the answer exists.
  callers = kP2;
  ProxyList answer = selector->select("http://x/");
  selector.reset();
  // This passes although kP1 has no credentials, so the comparison does not cover them and they
  // are checked separately below.
  ASSERT_EQ(entriesOf(answer), std::vector<Proxy>{kP1});
  ASSERT_TRUE(answer.front().hasCredentials());
  EXPECT_EQ(answer.front().getCredentials()->getUsername(), "user1");
  EXPECT_EQ(answer.front().getCredentials()->getPassword(), "secret");
}

TEST(CompositeProxySelectorTest, ConcatenatesChildrenInOrder) {
  const auto p1 = thisProxySelector(kP1);
  const auto p2 = thisProxySelector(kP2);
  const auto direct = directConnectionSelector();
  const Proxy& kDirect = Proxy::NO_PROXY;
  struct Case {
    std::shared_ptr<ProxySelector> selector;
    std::vector<Proxy> expected;
  };
  // No children gives an empty list, not a direct connection. Repeated proxies are kept, and
  // nesting flattens from left to right: the last case reads p1, direct, then p2, then direct, p1.
  const Case cases[] = {
      {compositeProxySelector({}), {}},
      {compositeProxySelector({p1, direct}), {kP1, kDirect}},
      {compositeProxySelector({direct, p1}), {kDirect, kP1}},
      {compositeProxySelector({p1, direct, p2}), {kP1, kDirect, kP2}},
      {compositeProxySelector({p1, thisProxySelector(kP1)}), {kP1, kP1}},
      {compositeProxySelector({p1, p1}), {kP1, kP1}},
      {compositeProxySelector({compositeProxySelector({}), p2}), {kP2}},
      {compositeProxySelector({compositeProxySelector({p1, direct}), p2,
                               compositeProxySelector({direct, compositeProxySelector({p1})})}),
       {kP1, kDirect, kP2, kDirect, kP1}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    for (const std::string& url : kUrls) {
      EXPECT_EQ(entriesOf(cases[i].selector->select(url)), cases[i].expected)
          << "case " << i << ", url " << url;
    }
  }
}

// A caller's own selector: counts its calls and throws when asked to.
class ProbeSelector : public ProxySelector {
 public:
  explicit ProbeSelector(bool fail) : throws(fail) {}
  ProxyList select(const std::string&) const override {
    // Counted before the throw, so failed calls show up as well; the member is mutable because
    // select is const.
    ++calls;
    if (throws) throw std::logic_error("probe");
    return ProxyList(kP2);
  }
  mutable int calls = 0;

 private:
  bool throws;
};

TEST(CompositeProxySelectorTest, ChildExceptionEndsTheCallUnchanged) {
  auto thrower = std::make_shared<ProbeSelector>(true);
  auto third = std::make_shared<ProbeSelector>(false);
  const auto composite = compositeProxySelector({thisProxySelector(kP1), thrower, third});
  // The second round shows that a failure is not remembered: the throwing child is asked again.
  // The child after it is never reached, and the first child's proxy is not returned as a partial
  // answer.
  for (int round = 1; round <= 2; ++round) {
    try {
      (void)composite->select("http://x/");
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "probe");
    }
    EXPECT_EQ(thrower->calls, round);
    EXPECT_EQ(third->calls, 0);
  }
}

TEST(CompositeProxySelectorTest, SharesOwnershipOfItsChildren) {
  auto child = thisProxySelector(kP1);
  std::weak_ptr<ProxySelector> watch = child;
  auto first = compositeProxySelector({child});
  EXPECT_EQ(child.use_count(), 2);
  auto second = compositeProxySelector({child, child});
  // The child is listed twice in second and each place holds its own reference: one here, one
  // through first and two through second.
  EXPECT_EQ(child.use_count(), 4);
  child.reset();
  first.reset();
  // The two references in second are now the last ones keeping the child alive.
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(entriesOf(second->select("")), (std::vector<Proxy>{kP1, kP1}));
  second.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(CompositeProxySelectorTest, RefusesAnEmptyChild) {
  auto child = thisProxySelector(kP1);
  EXPECT_THROW((void)compositeProxySelector({child, nullptr}), std::invalid_argument);
  // The refused call leaves no reference to the valid child behind.
  EXPECT_EQ(child.use_count(), 1);
}

TEST(CompositeProxySelectorTest, ChainBuiltAtRunTime) {
  std::vector<std::shared_ptr<ProxySelector>> chain;
  EXPECT_TRUE(compositeProxySelector(chain)->select("http://x/").empty());
  for (const Proxy& proxy : {kP1, kP2}) chain.push_back(thisProxySelector(proxy));
  chain.push_back(directConnectionSelector());
  EXPECT_EQ(entriesOf(compositeProxySelector(chain)->select("http://x/")),
            (std::vector<Proxy>{kP1, kP2, Proxy::NO_PROXY}));
  // The null goes after the first child, so the refusal comes with a valid child ahead of it in
  // the list.
  chain.insert(chain.begin() + 1, nullptr);
  const long before = chain.front().use_count();
  EXPECT_THROW((void)compositeProxySelector(chain), std::invalid_argument);
  EXPECT_EQ(chain.front().use_count(), before);
}

TEST(CompositeProxySelectorTest, AnswersAreIndependentOfEachOther) {
  const auto composite =
      compositeProxySelector({thisProxySelector(kP1), directConnectionSelector()});
  ProxyList first = composite->select("http://x/");
  // The caller owns its answer: appending to it must not show up in the next one.
  first.append(kP2);
  EXPECT_EQ(entriesOf(composite->select("http://x/")), (std::vector<Proxy>{kP1, Proxy::NO_PROXY}));
}

}  // namespace
}  // namespace foundation::httpproxy
