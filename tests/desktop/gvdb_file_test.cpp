#include "desktop/gvdb.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "desktop/desktop_fixture.h"

namespace foundation::httpproxy::desktop {
namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(GvdbFile, ReadsWhatDconfCompileWrites) {
  if (!testing::haveDconf()) GTEST_SKIP() << "dconf compile is needed (dconf-cli)";
  testing::DesktopFolder folder;
  folder.dconf("db",
               "[system/proxy]\nmode='manual'\nignore-hosts=['a', 'b']\n[system/proxy/http]\n"
               "port=3128\nuse-authentication=true\n",
               "/system/proxy/mode\n");
  const GvdbTable table = GvdbTable::parse(contents(folder.path("db")), "db");
  EXPECT_EQ(table.value("/system/proxy/mode")->print(), "'manual'");
  EXPECT_EQ(table.value("/system/proxy/ignore-hosts")->print(), "['a', 'b']");
  EXPECT_EQ(table.value("/system/proxy/http/port")->print(), "3128");
  EXPECT_EQ(table.value("/system/proxy/http/use-authentication")->print(), "true");
  EXPECT_FALSE(table.value("/system/proxy/"));  // a folder is a list, not a value
  ASSERT_TRUE(table.table(".locks"));
  EXPECT_TRUE(table.table(".locks")->has("/system/proxy/mode"));
}

// Every cut and every changed byte of a real database is read or refused, never more.
TEST(GvdbFile, CorruptFilesAreRefusedCleanly) {
  if (!testing::haveDconf()) GTEST_SKIP() << "dconf compile is needed (dconf-cli)";
  testing::DesktopFolder folder;
  folder.dconf("db", "[system/proxy]\nmode='manual'\nignore-hosts=['a', 'b']\n",
               "/system/proxy/mode\n");
  const std::string original = contents(folder.path("db"));
  int refused = 0;
  for (std::size_t size = 0; size < original.size(); ++size) {
    try {
      (void)GvdbTable::parse(original.substr(0, size), "db");
    } catch (const std::runtime_error&) {
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  std::mt19937 random(46);
  for (int round = 0; round < 3000; ++round) {
    std::string changed = original;
    changed[random() % changed.size()] = static_cast<char>(random());
    try {
      (void)GvdbTable::parse(changed, "db");
    } catch (const std::runtime_error&) {
    }
  }
}

TEST(GvdbFile, ReadsDebiansSchemas) {
  const std::string file = "/usr/share/glib-2.0/schemas/gschemas.compiled";
  if (!std::ifstream(file)) GTEST_SKIP() << "gsettings-desktop-schemas is needed";
  const GvdbTable table = GvdbTable::parse(contents(file), file);
  const std::optional<GvdbTable> http = table.table("org.gnome.system.proxy.http");
  ASSERT_TRUE(http);
  EXPECT_EQ(http->value(".path")->text, "/system/proxy/http/");
  EXPECT_EQ(http->value("port")->children.at(0).print(), "8080");
}

}  // namespace
}  // namespace foundation::httpproxy::desktop
