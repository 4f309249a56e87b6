// [GTS] settings: each refused value names its key and keeps the upload off; what an accepted
// section gives the upload, and the address the journal shows.
#include <gtest/gtest.h>

#include <map>

#include "gts/settings.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/inifile.h"

namespace varsel {
namespace {

using test::TempDir;
using test::WriteBytes;

// A working [GTS] section; a case changes or drops (empty value) single keys.
const std::map<std::string, std::string> kBase = {
    {"URL", "sftp://hub.example.ru:2222/incoming/"},
    {"Products", "TTAA, TTBB, СЛОЙ, BUFR-ВР"},
};

GtsSettingsResult ReadWith(const TempDir& dir, const std::map<std::string, std::string>& changes,
                           bool homeKeys = true) {
  std::map<std::string, std::string> keys = kBase;
  for (const auto& [k, v] : changes) keys[k] = v;
  std::string text = "[MAIL]\r\nClient=smtp\r\n[GTS]\r\n";
  for (const auto& [k, v] : keys) {
    if (!v.empty()) text += k + "=" + Utf8ToCp1251(v) + "\r\n";
  }
  WriteBytes(dir / "cnf/OSTREL.CNF", text);
  WriteBytes(dir / "cnf/hub-ca.crt", "-----BEGIN CERTIFICATE-----\n");
  if (homeKeys) {
    WriteBytes(dir / "home/.ssh/known_hosts", "[hub.example.ru]:2222 ssh-ed25519 AAAA\n");
    WriteBytes(dir / "home/.ssh/id_ed25519", "key");
  }
  return ReadGtsSettings(IniFile(dir / "cnf/OSTREL.CNF"), dir / "cnf", dir / "home");
}

TEST(GtsSettings, EachValueIsCheckedAndARefusalNamesItsKey) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> changes;
    const char* refusedKey;  // nullptr: accepted
  };
  const Case cases[] = {
      {"working section", {}, nullptr},
      {"user in the address", {{"URL", "sftp://station@hub.example.ru:2222/incoming/"}}, nullptr},
      {"ftps with a CA file", {{"URL", "ftps://hub.example.ru/in/"}, {"CAFile", "hub-ca.crt"}}, nullptr},
      {"plain ftp on the loopback", {{"URL", "ftp://127.0.0.1:2121/"}}, nullptr},
      {"plain ftp elsewhere with AllowPlain", {{"URL", "ftp://hub.example.ru/"}, {"AllowPlain", "1"}}, nullptr},
      {"scheme in capitals, no folder", {{"URL", "SFTP://hub.example.ru"}}, nullptr},
      {"products by command name", {{"Products", "ttaa,layer,bufr-hires"}}, nullptr},
      {"lock tmp", {{"Lock", "tmp"}}, nullptr},
      {"timeout at its limits", {{"Timeout", "3600"}}, nullptr},
      {"plain ftp elsewhere", {{"URL", "ftp://hub.example.ru/in/"}}, "URL"},
      {"plain ftp with AllowPlain=0", {{"URL", "ftp://10.1.2.3/"}, {"AllowPlain", "0"}}, "URL"},
      {"AllowPlain not 0 or 1", {{"AllowPlain", "yes"}}, "AllowPlain"},
      {"another scheme", {{"URL", "http://hub.example.ru/in/"}}, "URL"},
      {"implicit-TLS habit of another program", {{"URL", "ftpes://hub.example.ru/in/"}}, "URL"},
      {"password in the address", {{"URL", "sftp://station:s3cr3t@hub.example.ru/in/"}}, "URL"},
      {"empty password in the address", {{"URL", "ftps://station:@hub.example.ru/in/"}}, "URL"},
      {"query after the folder", {{"URL", "sftp://hub.example.ru/in/?x=1"}}, "URL"},
      {"blank in the folder", {{"URL", "sftp://hub.example.ru/in%20box/"}}, "URL"},
      {"line end in the folder", {{"URL", "ftps://hub.example.ru/in%0D%0ADELE%20x/"}}, "URL"},
      {"port out of range", {{"URL", "sftp://hub.example.ru:70000/"}}, "URL"},
      {"no host", {{"URL", "sftp:///incoming/"}}, "URL"},
      {"no products", {{"Products", ""}}, "Products"},
      {"unknown product", {{"Products", "TTAA, TTEE"}}, "Products"},
      {"product twice", {{"Products", "TTAA, ttaa"}}, "Products"},
      {"empty item", {{"Products", "TTAA,,TTBB"}}, "Products"},
      {"unknown lock", {{"Lock", "part"}}, "Lock"},
      {"timeout zero", {{"Timeout", "0"}}, "Timeout"},
      {"timeout with a decimal comma", {{"Timeout", "2,5"}}, "Timeout"},
      {"timeout too long", {{"Timeout", "3601"}}, "Timeout"},
      {"CA file missing", {{"URL", "ftps://hub.example.ru/"}, {"CAFile", "other-ca.crt"}}, "CAFile"},
      {"known_hosts named but missing", {{"KnownHosts", "/nonexistent/known_hosts"}}, "KnownHosts"},
      {"key file named but missing", {{"KeyFile", "keys/hub_ed25519"}}, "KeyFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const GtsSettingsResult r = ReadWith(dir, c.changes);
    if (!c.refusedKey) {
      EXPECT_TRUE(r.settings.enabled);
      EXPECT_TRUE(r.refused.empty()) << (r.refused.empty() ? "" : r.refused.front().text());
      continue;
    }
    EXPECT_FALSE(r.settings.enabled);
    ASSERT_EQ(r.refused.size(), 1u);
    const std::string prefix = std::string("[GTS] ") + c.refusedKey + ": ";
    EXPECT_EQ(r.refused.front().text().rfind(prefix, 0), 0u) << r.refused.front().text();
    EXPECT_EQ(r.refused.front().kind(), ErrorKind::Setting);
    EXPECT_EQ(r.refused.front().where(), "OSTREL.CNF [GTS] " + std::string(c.refusedKey));
  }
}

TEST(GtsSettings, APasswordInTheAddressIsNeverRepeated) {
  TempDir dir;
  const GtsSettingsResult r = ReadWith(dir, {{"URL", "ftps://station:s3cr3t@hub.example.ru/in/"}});
  ASSERT_EQ(r.refused.size(), 1u);
  EXPECT_EQ(r.refused.front().text(), "[GTS] URL: пароль для узла задаётся только в файле .netrc, не в OSTREL.CNF.");
  EXPECT_EQ(r.refused.front().text().find("s3cr3t"), std::string::npos);
}

TEST(GtsSettings, AnAcceptedSectionGivesTheUploadItsValues) {
  TempDir dir;
  GtsSettingsResult r = ReadWith(dir, {{"URL", "sftp://station@hub.example.ru:2222/~/in"}, {"Lock", "TMP"}, {"Timeout", "15"}});
  ASSERT_TRUE(r.settings.enabled);
  const GtsSettings& s = r.settings;
  EXPECT_EQ(s.protocol, GtsProtocol::Sftp);
  EXPECT_EQ(s.host, "hub.example.ru");
  EXPECT_EQ(s.port, 2222);
  EXPECT_EQ(s.user, "station");
  EXPECT_EQ(s.folder, "/~/in/");
  EXPECT_EQ(s.lock, GtsLock::Tmp);
  EXPECT_EQ(s.timeoutSeconds, 15);
  EXPECT_EQ(s.knownHosts, dir / "home/.ssh/known_hosts");
  EXPECT_EQ(s.keyFile, dir / "home/.ssh/id_ed25519");
  EXPECT_EQ(s.products, (std::vector<Product>{Product::TTAA, Product::TTBB, Product::Layer, Product::BufrHiRes}));
  EXPECT_TRUE(s.Takes(Product::Layer));
  EXPECT_FALSE(s.Takes(Product::BufrAB));
  // The journal's address: no user, the port only when it is not the protocol's own.
  EXPECT_EQ(GtsAddress(s), "sftp://hub.example.ru:2222/~/in/");

  r = ReadWith(dir, {{"URL", "ftps://station@[::1]:21/a%2Bb/"}, {"CAFile", "~/.ssh/id_ed25519"}});
  ASSERT_TRUE(r.settings.enabled) << r.refused.front().text();
  EXPECT_EQ(r.settings.protocol, GtsProtocol::Ftps);
  EXPECT_EQ(r.settings.host, "::1");
  EXPECT_EQ(r.settings.port, 21);
  EXPECT_EQ(r.settings.caFile, dir / "home/.ssh/id_ed25519");
  EXPECT_EQ(GtsAddress(r.settings), "ftps://[::1]/a%2Bb/");
  EXPECT_EQ(r.settings.lock, GtsLock::Dot);
  EXPECT_EQ(r.settings.timeoutSeconds, 60);
}

TEST(GtsSettings, SftpWithoutKnownHostsIsRefusedAndWithoutAKeyLogsInByPassword) {
  TempDir dir;
  const GtsSettingsResult r = ReadWith(dir, {}, /*homeKeys=*/false);
  ASSERT_EQ(r.refused.size(), 1u);
  EXPECT_EQ(r.refused.front().where(), "OSTREL.CNF [GTS] KnownHosts");
  EXPECT_NE(r.refused.front().text().find(dir / "home/.ssh/known_hosts"), std::string::npos);

  WriteBytes(dir / "home/.ssh/known_hosts", "");
  const GtsSettingsResult r2 = ReadGtsSettings(IniFile(dir / "cnf/OSTREL.CNF"), dir / "cnf", dir / "home");
  ASSERT_TRUE(r2.settings.enabled);
  EXPECT_EQ(r2.settings.keyFile, "");
}

TEST(GtsSettings, NoAddressLeavesTheUploadOffWithoutAWord) {
  TempDir dir;
  const GtsSettingsResult r = ReadWith(dir, {{"URL", ""}, {"Lock", "part"}});
  EXPECT_FALSE(r.settings.enabled);
  EXPECT_TRUE(r.refused.empty());
  EXPECT_FALSE(r.settings.Takes(Product::TTAA));
}

}  // namespace
}  // namespace varsel
