#include "parsing/url_split.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "parsing/url_split_model.h"

namespace foundation::httpproxy {
namespace {

// The split with the general pass inline, as the selector takes it.
URLView inlineSplit(std::string_view url) {
  return splitWebURL<true>(
      url, [](const URLView& view) { return view; }, [&] { return url_split::splitGeneral(url); });
}

std::string describe(const URLView& view) {
  return "scheme \"" + std::string(view.scheme) + "\" user \"" + std::string(view.userInfo) +
         "\" host \"" + std::string(view.host) + "\" port " + std::to_string(view.port) +
         " status " + std::to_string(static_cast<int>(view.portStatus));
}

// Every form of the split against the model on `text`: the inline path, the general pass, the
// selector's inline form, the form that hands the view to a function, and splitURL<false>,
// which differs only in leaving a port of up to seven digits unread.
void expectTheModelsSplit(const std::string& text) {
  const URLView view = splitURL(text);
  const URLView model = splitModel(text);
  ASSERT_TRUE(sameSplit(view, model))
      << text << ": " << describe(view) << " against " << describe(model);
  ASSERT_TRUE(sameSplit(url_split::splitGeneral(text), model)) << text;
  ASSERT_TRUE(sameSplit(inlineSplit(text), model)) << text;
  ASSERT_TRUE(splitURL(text, [&](const URLView& seen) { return sameSplit(seen, view); })) << text;
  URLView unread = splitURL<false>(text);
  if (unread.portStatus == URLView::Port::Given && unread.port != view.port) {
    ASSERT_EQ(unread.port, 0) << text;
    ASSERT_LT(view.port, 10000000) << text;
    unread.port = view.port;
  }
  ASSERT_TRUE(sameSplit(unread, view)) << text;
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
// every form of the split agrees with the model on each.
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
    ASSERT_NO_FATAL_FAILURE(expectTheModelsSplit(text));
  }
}

// Random authorities put together from the pieces that steer the split, which random bytes
// seldom line up: user information, a plain or bracketed host, a port of any length followed by
// the end or by anything else, each piece of random length so that every boundary falls across
// the blocks; now and then one byte is replaced by one that steers the split.
TEST(URLSplitTest, AuthoritiesOfEveryShapeAgreeWithTheModel) {
  std::mt19937 random(20261225);
  const std::string prefixes[] = {"http://", "https://", "ftp://", ""};
  const std::string ends[] = {"", "/", "?q", "#f", "x/", "]", ":", "@"};
  const std::string steering = ":/?#@[]";
  const auto run = [&](char first, char last, std::size_t most) {
    std::string text;
    for (auto n = random() % (most + 1); n > 0; --n) {
      const auto span = static_cast<std::mt19937::result_type>(last - first + 1);
      text += static_cast<char>(first + static_cast<char>(random() % span));
    }
    return text;
  };
  for (int round = 0; round < 100000; ++round) {
    std::string text = prefixes[random() % std::size(prefixes)];
    if (random() % 2 != 0)
      text += run('a', 'z', 20) + (random() % 2 != 0 ? ":" : "") + run('a', 'z', 6) + "@";
    text += random() % 2 != 0 ? "[" + run('0', ':', 30) + "]" : run('a', 'z', 30);
    if (random() % 4 != 0) text += ":" + run('0', '9', 9);
    text += ends[random() % std::size(ends)];
    if (!text.empty() && random() % 4 == 0)
      text[random() % text.size()] = steering[random() % steering.size()];
    ASSERT_NO_FATAL_FAILURE(expectTheModelsSplit(text));
  }
}

}  // namespace
}  // namespace foundation::httpproxy
