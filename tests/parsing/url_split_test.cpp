#include "parsing/url_split.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "parsing/url_split_model.h"

namespace foundation::httpproxy {
namespace {

std::string describe(const URLView& view) {
  return "scheme \"" + std::string(view.scheme) + "\" user \"" + std::string(view.userInfo) +
         "\" host \"" + std::string(view.host) + "\" port " + std::to_string(view.port) +
         " status " + std::to_string(static_cast<int>(view.portStatus));
}

// The shapes most URLs have, which the inline path takes, and the near misses it must leave to
// the general pass; each split must be the model's.
TEST(URLSplitTest, CommonShapesAndNearMisses) {
  struct Case {
    const char* url;
    bool common;  // taken by the inline path
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"http://example.com/", true, "example.com", 80},
      {"https://example.com", true, "example.com", 443},
      {"http://example.com:8080/path", true, "example.com", 8080},
      {"https://h:1?q", true, "h", 1},
      {"http://h:1234567#f", true, "h", 1234567},
      {"http://a-very-long-host-name.of.more.than.sixteen.bytes.example/", true,
       "a-very-long-host-name.of.more.than.sixteen.bytes.example", 80},
      // Left to the general pass.
      {"http://h:12345678/", false, "h", 12345678},  // eight digits
      {"http://h:/", false, "h", 80},
      {"http://h:80x/", false, "h", 80},
      {"http://u:p@h/", false, "h", 80},
      {"http://[::1]:81/", false, "[::1]", 81},
      {"http:///", false, "", 80},
      {"HTTP://h/", false, "h", -1},
      {"ftp://h/", false, "h", 21},
      {"http:/h", false, "http", -1},
      {"https:/", false, "https", -1},
      {"http://h:99999999999/", false, "h", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    URLView common;
    EXPECT_EQ(url_split::splitCommon(c.url, common), c.common);
    const URLView view = splitURL(c.url);
    EXPECT_TRUE(sameSplit(view, splitModel(c.url))) << describe(view);
    EXPECT_TRUE(sameSplit(view, url_split::splitGeneral(c.url))) << describe(view);
    EXPECT_EQ(view.host, c.host);
    if (view.portStatus == URLView::Port::None || view.portStatus == URLView::Port::Given) {
      EXPECT_EQ(view.port, c.port);
    }
  }
}

// Random texts built from the bytes that steer the split, at every length up to 80, so that the
// special bytes fall on every boundary of the 16-byte blocks and 8-byte words: the inline path,
// the general pass and the model agree on each, and splitURL<false> differs only in the value of
// a short port, which it leaves unread.
TEST(URLSplitTest, FastPathsAgreeWithTheModelOnRandomTexts) {
  std::mt19937 random(20261224);
  const std::string prefixes[] = {"", "http://", "https://", "ftp://", "http:/", "://", "h://"};
  const std::string alphabet = "abcxyz019:/?#@[]%. -+";
  for (int round = 0; round < 100000; ++round) {
    std::string text = prefixes[random() % std::size(prefixes)];
    const auto length = random() % 81;
    // Mostly host bytes, so that runs are long enough to reach the later blocks.
    while (text.size() < length) {
      const auto pick = random() % 100;
      text += pick < 80   ? static_cast<char>('a' + random() % 26)
              : pick < 90 ? static_cast<char>('0' + random() % 10)
                          : alphabet[random() % alphabet.size()];
    }
    const URLView view = splitURL(text);
    const URLView model = splitModel(text);
    ASSERT_TRUE(sameSplit(view, model))
        << text << ": " << describe(view) << " against " << describe(model);
    ASSERT_TRUE(sameSplit(url_split::splitGeneral(text), model)) << text;
    // A port of up to seven digits is left unread; one of more is read.
    URLView unread = splitURL<false>(text);
    if (unread.portStatus == URLView::Port::Given && unread.port != view.port) {
      ASSERT_EQ(unread.port, 0) << text;
      ASSERT_LT(view.port, 10000000) << text;
      unread.port = view.port;
    }
    ASSERT_TRUE(sameSplit(unread, view)) << text;
    // The form that hands the view to a function sees the same view.
    ASSERT_TRUE(splitURL(text, [&](const URLView& seen) { return sameSplit(seen, view); })) << text;
  }
}

}  // namespace
}  // namespace foundation::httpproxy
