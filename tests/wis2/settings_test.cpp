// [WIS2] settings: each refused value names its key and keeps the publication off; the .netrc
// reading the broker's login comes from.
#include <gtest/gtest.h>

#include <map>

#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/inifile.h"
#include "wis2/netrc.h"
#include "wis2/settings.h"

namespace varsel {
namespace {

using test::TempDir;
using test::WriteBytes;

// A working [WIS2] section; a case changes or drops (empty value) single keys.
const std::map<std::string, std::string> kBase = {
    {"Broker", "mqtts://wis2.example.ru:8883"},
    {"CentreId", "ru-roshydromet"},
    {"MetadataId", "urn:wmo:md:ru-roshydromet:upper-air-temp"},
    {"ContactOrganization", "Северо-Западное УГМС"},
    {"PublishPath", "wis2-out"},
    {"BaseURL", "https://wis2.example.ru/data"},
};

Wis2SettingsResult ReadWith(const TempDir& dir, const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> keys = kBase;
  for (const auto& [k, v] : changes) keys[k] = v;
  std::string text = "[MAIL]\r\nSMTPServer=smtp://127.0.0.1\r\n[WIS2]\r\n";
  for (const auto& [k, v] : keys) {
    if (!v.empty()) text += k + "=" + Utf8ToCp1251(v) + "\r\n";
  }
  WriteBytes(dir / "wis2-out/.keep", "");
  WriteBytes(dir / "OSTREL.CNF", text);
  std::string folder = dir.path();
  folder.pop_back();  // the folder may come without its final delimiter
  return ReadWis2Settings(IniFile(dir / "OSTREL.CNF"), folder);
}

TEST(Wis2Settings, EachValueIsCheckedAndARefusalNamesItsKey) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> changes;
    const char* refusedKey;  // nullptr: accepted
  };
  const Case cases[] = {
      {"working section", {}, nullptr},
      {"mqtts with the default port", {{"Broker", "mqtts://wis2.example.ru"}}, nullptr},
      {"scheme in capitals", {{"Broker", "MQTTS://wis2.example.ru:8883/"}}, nullptr},
      {"no TLS on the loopback", {{"Broker", "mqtt://127.0.0.1:1884"}}, nullptr},
      {"no TLS on the IPv6 loopback", {{"Broker", "mqtt://[::1]:1884"}}, nullptr},
      {"no TLS elsewhere with AllowPlain", {{"Broker", "mqtt://wis2.example.ru"}, {"AllowPlain", "1"}}, nullptr},
      {"no TLS elsewhere", {{"Broker", "mqtt://wis2.example.ru:1883"}}, "Broker"},
      {"no TLS with AllowPlain=0", {{"Broker", "mqtt://10.0.0.5"}, {"AllowPlain", "0"}}, "Broker"},
      {"another scheme", {{"Broker", "tcp://wis2.example.ru:1883"}}, "Broker"},
      {"login in the address", {{"Broker", "mqtts://station:s3cr3t@wis2.example.ru:8883"}}, "Broker"},
      {"port out of range", {{"Broker", "mqtts://wis2.example.ru:65536"}}, "Broker"},
      {"path after the host", {{"Broker", "mqtts://wis2.example.ru:8883/x"}}, "Broker"},
      {"BaseURL not http", {{"BaseURL", "ftp://wis2.example.ru/data/"}}, "BaseURL"},
      {"BaseURL missing", {{"BaseURL", ""}}, "BaseURL"},
      {"BaseURL with a blank", {{"BaseURL", "https://wis2.example.ru/my data/"}}, "BaseURL"},
      {"BaseURL with a login", {{"BaseURL", "https://u:p@wis2.example.ru/data/"}}, "BaseURL"},
      {"Topic with +", {{"Topic", "origin/a/wis2/+/data"}}, "Topic"},
      {"Topic with #", {{"Topic", "origin/a/wis2/ru-roshydromet/#"}}, "Topic"},
      {"Topic with a control character", {{"Topic", "origin/a/wis2/\x01/data"}}, "Topic"},
      {"CentreId in capitals", {{"CentreId", "RU-Roshydromet"}}, "CentreId"},
      {"CentreId with an underscore", {{"CentreId", "ru_roshydromet"}}, "CentreId"},
      {"CentreId with a quote", {{"CentreId", "ru\"x"}}, "CentreId"},
      {"CentreId in Cyrillic", {{"CentreId", "ru-гмц"}}, "CentreId"},
      {"CentreId missing", {{"CentreId", ""}}, "CentreId"},
      {"MetadataId missing", {{"MetadataId", ""}}, "MetadataId"},
      {"MetadataId of another centre", {{"MetadataId", "urn:wmo:md:ru-other:upper-air-temp"}}, "MetadataId"},
      {"MetadataId without a local part", {{"MetadataId", "urn:wmo:md:ru-roshydromet:"}}, "MetadataId"},
      {"MetadataId in another form", {{"MetadataId", "upper-air-temp"}}, "MetadataId"},
      {"MetadataId with a blank", {{"MetadataId", "urn:wmo:md:ru-roshydromet:upper air"}}, "MetadataId"},
      {"MetadataId in Cyrillic", {{"MetadataId", "urn:wmo:md:ru-roshydromet:аэрология"}}, "MetadataId"},
      {"MetadataId with a further colon", {{"MetadataId", "urn:wmo:md:ru-roshydromet:a:b"}}, "MetadataId"},
      {"MetadataId with dots and underscores", {{"MetadataId", "urn:wmo:md:ru-roshydromet:temp.upper_air"}}, nullptr},
      {"Topic of another centre", {{"Topic", "origin/a/wis2/ru-other/data/core/weather"}}, "Topic"},
      {"Topic outside origin", {{"Topic", "cache/a/wis2/ru-roshydromet/data/core/weather"}}, "Topic"},
      {"Topic that is only the root", {{"Topic", "origin/a/wis2/ru-roshydromet/data/"}}, "Topic"},
      {"Topic of its own below data", {{"Topic", "origin/a/wis2/ru-roshydromet/data/core/weather/upper-air"}}, nullptr},
      {"ContactOrganization missing", {{"ContactOrganization", ""}}, "ContactOrganization"},
      {"ContactEmail", {{"ContactEmail", "aero@ugms.example.ru"}}, nullptr},
      {"ContactEmail without @", {{"ContactEmail", "aero.ugms.example.ru"}}, "ContactEmail"},
      {"ContactEmail with two addresses", {{"ContactEmail", "a@ugms.ru, b@ugms.ru"}}, "ContactEmail"},
      {"ContactEmail without a domain", {{"ContactEmail", "aero@localhost"}}, "ContactEmail"},
      {"ContactUrl", {{"ContactUrl", "https://ugms.example.ru/aero"}}, nullptr},
      {"ContactUrl not http", {{"ContactUrl", "ugms.example.ru"}}, "ContactUrl"},
      {"ContactUrl with a blank", {{"ContactUrl", "https://ugms.example.ru/a b"}}, "ContactUrl"},
      {"DatasetTitle with a control character", {{"DatasetTitle", "Аэро\x02логия"}}, "DatasetTitle"},
      {"CacheBroker", {{"CacheBroker", "mqtts://globalbroker.example.int"}}, nullptr},
      {"CacheBroker without TLS elsewhere", {{"CacheBroker", "mqtt://globalbroker.example.int"}}, "CacheBroker"},
      {"CacheBroker with a login", {{"CacheBroker", "mqtts://everyone:everyone@gb.example.int"}}, "CacheBroker"},
      {"CacheBroker of another scheme", {{"CacheBroker", "https://gb.example.int"}}, "CacheBroker"},
      {"CacheCAFile that does not exist", {{"CacheCAFile", "no-such.pem"}}, "CacheCAFile"},
      {"CacheTopic of its own", {{"CacheTopic", "cache/a/wis2/+/data/#"}}, nullptr},
      {"CacheTopic with # inside", {{"CacheTopic", "cache/a/wis2/#/data"}}, "CacheTopic"},
      {"CacheTopic with a partial +", {{"CacheTopic", "cache/a/wis2/ru-+/#"}}, "CacheTopic"},
      {"ReceiptMinutes", {{"ReceiptMinutes", "1440"}}, nullptr},
      {"ReceiptMinutes zero", {{"ReceiptMinutes", "0"}}, "ReceiptMinutes"},
      {"ReceiptMinutes not a number", {{"ReceiptMinutes", "1h"}}, "ReceiptMinutes"},
      {"PublishPath missing", {{"PublishPath", ""}}, "PublishPath"},
      {"PublishPath that does not exist", {{"PublishPath", "no-such-folder"}}, "PublishPath"},
      // Root writes almost anywhere; /proc takes no new file from anyone.
      {"PublishPath not writable", {{"PublishPath", "/proc"}}, "PublishPath"},
      {"CAFile that does not exist", {{"CAFile", "no-such.pem"}}, "CAFile"},
      {"Timeout zero", {{"Timeout", "0"}}, "Timeout"},
      {"Timeout not a number", {{"Timeout", "30s"}}, "Timeout"},
      {"Timeout too long", {{"Timeout", "3601"}}, "Timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Wis2SettingsResult r = ReadWith(dir, c.changes);
    if (!c.refusedKey) {
      EXPECT_TRUE(r.settings.enabled);
      EXPECT_TRUE(r.refused.empty()) << (r.refused.empty() ? "" : r.refused[0].text());
      continue;
    }
    EXPECT_FALSE(r.settings.enabled);
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_NE(r.refused[0].text().find(std::string("[WIS2] ") + c.refusedKey + ":"), std::string::npos) << r.refused[0].text();
    EXPECT_EQ(r.refused[0].text().find("s3cr3t"), std::string::npos) << "the password must not be shown";
  }
}

TEST(Wis2Settings, EmptyBrokerLeavesItOffWithoutAMessage) {
  TempDir dir;
  // Even with other keys wrong: nobody asked for WIS2.
  Wis2SettingsResult r = ReadWith(dir, {{"Broker", ""}, {"BaseURL", "ftp://x/"}});
  EXPECT_FALSE(r.settings.enabled);
  EXPECT_TRUE(r.refused.empty());
}

TEST(Wis2Settings, ValuesAsTheCallerGetsThem) {
  TempDir dir;
  WriteBytes(dir / "certs/node-ca.pem", "-----BEGIN CERTIFICATE-----\n");
  WriteBytes(dir / "certs/global-ca.pem", "-----BEGIN CERTIFICATE-----\n");
  Wis2SettingsResult r = ReadWith(dir, {{"CAFile", "certs/node-ca.pem"},
                                        {"Timeout", "7"},
                                        {"DatasetTitle", "Аэрология, станция 26063"},
                                        {"Keywords", " аэрология, upper-air,,radiosonde  ,"},
                                        {"ContactEmail", "aero@ugms.example.ru"},
                                        {"CacheBroker", "mqtts://globalbroker.example.int:8884/"},
                                        {"CacheCAFile", "certs/global-ca.pem"},
                                        {"ReceiptMinutes", "90"}});
  ASSERT_TRUE(r.settings.enabled) << (r.refused.empty() ? "" : r.refused[0].text());
  const Wis2Settings& s = r.settings;
  EXPECT_TRUE(s.tls);
  EXPECT_EQ(s.host, "wis2.example.ru");
  EXPECT_EQ(s.port, 8883);
  EXPECT_EQ(s.topic, "origin/a/wis2/ru-roshydromet/data/core/weather/surface-based-observations/temp");
  EXPECT_EQ(s.publishPath, dir / "wis2-out/");
  EXPECT_EQ(s.caFile, dir / "certs/node-ca.pem");
  EXPECT_EQ(s.baseUrl, "https://wis2.example.ru/data/");
  EXPECT_EQ(s.timeoutSeconds, 7);
  EXPECT_EQ(s.metadataId, "urn:wmo:md:ru-roshydromet:upper-air-temp");
  // Windows-1251 in the file, UTF-8 here.
  EXPECT_EQ(s.datasetTitle, "Аэрология, станция 26063");
  EXPECT_EQ(s.contactOrganization, "Северо-Западное УГМС");
  EXPECT_EQ(s.keywords, (std::vector<std::string>{"аэрология", "upper-air", "radiosonde"}));
  EXPECT_EQ(s.contactEmail, "aero@ugms.example.ru");
  EXPECT_TRUE(s.cacheTls);
  EXPECT_EQ(s.cacheHost, "globalbroker.example.int");
  EXPECT_EQ(s.cachePort, 8884);
  EXPECT_EQ(s.cacheCaFile, dir / "certs/global-ca.pem");
  EXPECT_EQ(s.cacheTopic, "cache/a/wis2/ru-roshydromet/#");
  EXPECT_EQ(s.receiptMinutes, 90);

  Wis2SettingsResult plain = ReadWith(dir, {{"Broker", "mqtt://[::1]"}});
  EXPECT_FALSE(plain.settings.tls);
  EXPECT_EQ(plain.settings.host, "::1");
  EXPECT_EQ(plain.settings.port, 1883);
  EXPECT_EQ(plain.settings.timeoutSeconds, 30);
  EXPECT_EQ(plain.settings.receiptMinutes, 60);
  EXPECT_TRUE(plain.settings.cacheBroker.empty());  // nobody listens for receipts
}

TEST(Netrc, FindsTheBrokersEntry) {
  struct Case {
    const char* what;
    const char* text;
    const char* host;
    bool found;
    const char* login;
    const char* password;
  };
  const Case cases[] = {
      {"one of several, host in other case",
       "machine mail.example.ru login mail password m1\nmachine wis2.example.ru login station password s3\n",
       "WIS2.Example.ru", true, "station", "s3"},
      {"tokens over several lines", "machine h\n  login u\n\tpassword p\n", "h", true, "u", "p"},
      {"default when no machine matches", "machine other login x password y\ndefault login anon password guest\n",
       "h", true, "anon", "guest"},
      {"quoted values", "machine h login \"st ation\" password \"pa ss\\\"w\"\n", "h", true, "st ation", "pa ss\"w"},
      {"a macro is skipped", "macdef init\nmachine h login evil password evil\n\nmachine h login good password g\n",
       "h", true, "good", "g"},
      {"first matching entry wins", "machine h login a password 1\nmachine h login b password 2\n", "h", true, "a", "1"},
      {"no entry", "machine other login x password y\n", "h", false, "", ""},
      {"empty file", "", "h", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetrcLogin l = FindNetrcLoginIn(c.text, c.host);
    EXPECT_EQ(l.found, c.found);
    EXPECT_EQ(l.login, c.login);
    EXPECT_EQ(l.password, c.password);
  }
}

}  // namespace
}  // namespace varsel
