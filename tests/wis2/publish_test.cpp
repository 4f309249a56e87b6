// Publication against the real parts: a Mosquitto broker, Python's web server on the publish
// folder and a subscriber, all on 127.0.0.1. A subscriber checks what it gets with the schema,
// then downloads the file behind the link and checks its length and digest.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/moment.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/datetime.h"
#include "util/inifile.h"
#include "wis2/publish.h"
#include "support/wis2/wis2_test_support.h"

namespace varsel {
namespace {

// The failure text of a publication; empty when it went.
std::string Said(const std::optional<VarselError>& r) { return r ? r->text() : std::string(); }


namespace fs = std::filesystem;
using namespace test;

// The settings written by Station::Settings hold no topic key, so this is the topic a publication
// takes by itself for the centre ru-roshydromet.
const char* kTopic = "origin/a/wis2/ru-roshydromet/data/core/weather/surface-based-observations/temp";
const char* kFailed = "Публикация WIS2 не удалась: ";

using test::At;

// A station folder: OSTREL.CNF with [WIS2], the publish folder, a home folder for .netrc and
// the ascent folder where the bulletins are made.
class Station {
 public:
  Station() {
    fs::create_directories(dir_ / "publish");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "broker");
    fs::create_directories(dir_ / "ascent");
  }

  const TempDir& dir() const { return dir_; }
  // The trailing slash matters: tests append a file name directly to this string.
  std::string publish() const { return dir_ / "publish/"; }
  std::string brokerFolder() const { return dir_ / "broker/"; }

  // Each call overwrites OSTREL.CNF and reads it back through the real settings reader. `extra`
  // lands at the end of the [WIS2] section, so it must be made of whole lines, each with its own
  // CR LF.
  Wis2Settings Settings(const std::string& broker, const std::string& baseUrl, const std::string& extra = {}) {
    WriteBytes(dir_ / "OSTREL.CNF", "[WIS2]\r\nBroker=" + broker +
                                         "\r\nCentreId=ru-roshydromet\r\n"
                                         "MetadataId=urn:wmo:md:ru-roshydromet:upper-air-temp\r\n"
                                         "ContactOrganization=Test UGMS\r\n"
                                         "PublishPath=publish\r\nBaseURL=" + baseUrl + "\r\n" + extra);
    Wis2SettingsResult r = ReadWis2Settings(IniFile(dir_ / "OSTREL.CNF"), dir_.path());
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. A refused setting is therefore reported here and the test goes on.
    EXPECT_TRUE(r.settings.enabled) << (r.refused.empty() ? "" : r.refused[0].text());
    return r.settings;
  }

  // A bulletin file of `name` with bytes of every value in it.
  Wis2Bulletin Bulletin(const std::string& name, bool correction, const std::string& tail = {}) {
    std::string bytes = "BUFR";
    // 7 and 256 share no factor, so any 256 consecutive steps give each byte value once; 600 steps
    // cover them all, with zeros and line ends among them.
    for (int i = 0; i < 600; ++i) bytes += static_cast<char>(i * 7 % 256);
    // The tail goes in before the closing 7777, so a correction differs from the first bulletin in
    // length and digest: 608 bytes without a tail, 617 with "corrected".
    bytes += tail + "7777";
    WriteBytes(dir_ / ("ascent/" + name), bytes);
    return Wis2Bulletin{dir_ / ("ascent/" + name), At(2024, 3, 14, 6, 0), 30.7, 59.95, 78.5, correction};
  }

  // Takes effect only while HOME points to this home folder, which each test arranges with
  // ScopedEnv. A second call replaces the whole file.
  void Netrc(const std::string& text) { WriteBytes(dir_ / "home/.netrc", text); }

 private:
  TempDir dir_;
};

// What check_wnm.py says about a received message; the downloaded file lands in `downloadTo`.
std::string CheckAsSubscriber(const Station& st, const Received& m, const std::string& downloadTo) {
  const std::string file = st.dir() / "received.json";
  WriteBytes(file, m.payload);
  int status = -1;
  std::string out = RunCommand("/usr/bin/python3 '" + Fixture("wis2/check_wnm.py") + "' '" +
                                   Fixture("wis2/data/wnm-bulletin.schema.json") + "' '" + file + "' '" +
                                   downloadTo + "' 2>&1",
                               &status);
  // The prefix keeps a failed run from ever comparing equal to "ok\n", whatever the script
  // printed.
  return status == 0 ? out : "failed: " + out;
}

TEST(Wis2Publish, NewBulletinThenItsCorrection) {
  Station st;
  Broker broker(st.brokerFolder());
  HttpServer http(st.publish());
  // Subscribed before anything is published: the messages aren't retained, so one sent earlier
  // would never reach this subscriber.
  Subscriber sub(broker.port(), "origin/a/wis2/#");
  // The home folder holds no .netrc here, so the account running the test can't lend its own
  // logins to the publication.
  ScopedEnv home("HOME", st.dir() / "home");
  Wis2Settings s = st.Settings("mqtt://127.0.0.1:" + std::to_string(broker.port()), http.url());

  // A link planted under the bulletin's name is replaced, not written through.
  WriteBytes(st.dir() / "outside.txt", "not to be touched");
  // If the publication opened this name for writing, the bytes would go through the link into
  // outside.txt.
  fs::create_symlink(st.dir() / "outside.txt", st.publish() + "A_IUSD02RUMS140600_34567.bin");

  Wis2Bulletin first = st.Bulletin("A_IUSD02RUMS140600_34567.bin", false);
  // The result holds an error only on failure, so `!r` means that the publication went through.
  auto r = PublishBulletin(s, first, At(2024, 3, 14, 6, 40));
  ASSERT_TRUE(!r) << Said(r);
  EXPECT_EQ(Said(r), "");
  EXPECT_EQ(ReadBytes(st.dir() / "outside.txt"), "not to be touched");

  Wis2Bulletin second = st.Bulletin("A_IUSD02RUMS140600CCA_34567.bin", true, "corrected");
  r = PublishBulletin(s, second, At(2024, 3, 14, 7, 5));
  ASSERT_TRUE(!r) << Said(r);

  std::vector<Received> got = sub.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  std::string dataId[2];
  const char* rel[2] = {"canonical", "update"};
  const Wis2Bulletin* sent[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].topic, kTopic);
    EXPECT_EQ(got[i].qos, 1);
    EXPECT_FALSE(got[i].retain);
    const std::string downloaded = st.dir() / ("downloaded-" + std::to_string(i));
    EXPECT_EQ(CheckAsSubscriber(st, got[i], downloaded), "ok\n");
    // Compared with the file in the ascent folder, so the whole way is covered: copy into the
    // publish folder, web server, link and download.
    EXPECT_EQ(ReadBytes(downloaded), ReadBytes(sent[i]->path));
    nlohmann::json j = nlohmann::json::parse(got[i].payload);
    EXPECT_EQ(j["links"][0]["rel"], rel[i]);
    EXPECT_EQ(j["properties"]["pubtime"], i == 0 ? "2024-03-14T06:40:00Z" : "2024-03-14T07:05:00Z");
    dataId[i] = j["properties"]["data_id"];
  }
  EXPECT_EQ(dataId[0], "ru-roshydromet/data/core/weather/surface-based-observations/temp/A_IUSD02RUMS140600_34567.bin");
  // The correction's file keeps CCA in its name, but its data_id is that of the first bulletin;
  // this is how a subscriber sees that it replaces the same data.
  EXPECT_EQ(dataId[1], dataId[0]);

  // Only the two bulletins are left in the served folder: no temporary file stays behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(st.publish())) names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order. After sorting, the CCA name comes first, since 'C'
  // precedes '_' in ASCII.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A_IUSD02RUMS140600CCA_34567.bin", "A_IUSD02RUMS140600_34567.bin"}));
  EXPECT_FALSE(fs::is_symlink(st.publish() + "A_IUSD02RUMS140600_34567.bin"));
}

TEST(Wis2Publish, BrokerDownOrSilentFailsWithinTheTimeout) {
  Station st;
  ScopedEnv home("HOME", st.dir() / "home");
  Wis2Bulletin b = st.Bulletin("A_IUSD02RUMS140600_34567.bin", false);

  // Nothing listens on the port.
  Wis2Settings down = st.Settings("mqtt://127.0.0.1:" + std::to_string(FreeLoopbackPort()), "http://127.0.0.1/");
  auto r = PublishBulletin(down, b, At(2024, 3, 14, 6, 40));
  EXPECT_FALSE(!r);
  // The whole text is compared, so a change of wording in the publisher has to be made here too.
  EXPECT_EQ(Said(r), std::string(kFailed) + "брокер не принимает соединения (соединение отвергнуто).");
  // The file is served all the same: a later publication only has to announce it again.
  EXPECT_EQ(ReadBytes(st.publish() + "A_IUSD02RUMS140600_34567.bin"), ReadBytes(b.path));

  // Something accepts the connection and never answers: the timeout ends the wait.
  int silent = socket(AF_INET, SOCK_STREAM, 0);
  // The braces leave the port at zero, which lets the kernel pick a free one; getsockname below
  // tells which.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Nobody calls accept: the kernel completes the connection from the listen queue, so the client
  // connects and then waits for an answer that doesn't come.
  ASSERT_EQ(listen(silent, 4), 0);
  socklen_t len = sizeof a;
  getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
  Wis2Settings mute = st.Settings("mqtt://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), "http://127.0.0.1/",
                                  "Timeout=1\r\n");
  r = PublishBulletin(mute, b, At(2024, 3, 14, 6, 40));
  // Closed only after the publication has returned. Closing earlier would end the connection, and
  // the test would no longer reach the timeout.
  close(silent);
  EXPECT_FALSE(!r);
  EXPECT_EQ(Said(r), std::string(kFailed) + "брокер не ответил вовремя.");
}

TEST(Wis2Publish, LoginComesFromNetrcAndARefusalIsReported) {
  Station st;
  Broker broker(st.brokerFolder(), {"station", "Pa55-word"});
  HttpServer http(st.publish());
  // The subscriber needs the login as well, as this broker has one set.
  Subscriber sub(broker.port(), kTopic, "station", "Pa55-word");
  ScopedEnv home("HOME", st.dir() / "home");
  Wis2Settings s = st.Settings("mqtt://127.0.0.1:" + std::to_string(broker.port()), http.url());
  Wis2Bulletin b = st.Bulletin("A_IUSD02RUMS140600_34567.bin", false);

  struct Case {
    const char* what;
    const char* netrc;
    const char* message;
  };
  // The second case has the right name and password under another machine, so only the match on
  // the host can rule it out. The accepted login stands last and is the one case that delivers a
  // message.
  const Case cases[] = {
      {"wrong password", "machine 127.0.0.1 login station password wr0ng-guess\n",
       "брокер отказал в подключении: нет разрешения (проверьте имя и пароль для брокера в .netrc)."},
      {"no entry for the broker", "machine mail.example.ru login station password Pa55-word\n",
       "брокер отказал в подключении: нет разрешения (проверьте имя и пароль для брокера в .netrc)."},
      {"the broker's entry", "machine mail.example.ru login x password y\nmachine 127.0.0.1 login station password Pa55-word\n",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The settings stay the same through the loop and only this file changes, so .netrc has to be
    // read anew at each publication.
    st.Netrc(c.netrc);
    auto r = PublishBulletin(s, b, At(2024, 3, 14, 6, 40));
    if (!c.message) {
      EXPECT_TRUE(!r) << Said(r);
      continue;
    }
    EXPECT_FALSE(!r);
    EXPECT_EQ(Said(r), std::string(kFailed) + c.message);
    // The refusal text is shown to people, so it must not carry the password that was tried.
    EXPECT_EQ(Said(r).find("wr0ng"), std::string::npos);
  }
  // One message for three attempts: the two refused ones left nothing with the broker.
  EXPECT_EQ(sub.WaitFor(1).size(), 1u);
}

TEST(Wis2Publish, TlsAcceptsOnlyACertificateFromCAFile) {
  Station st;
  const SelfSigned node = MakeSelfSigned(st.brokerFolder(), "node");
  const SelfSigned other = MakeSelfSigned(st.brokerFolder(), "other");
  BrokerOptions options;
  // A pointer, not a copy: `node` is declared before the options and the broker, and so outlives
  // them both.
  options.tls = &node;
  Broker broker(st.brokerFolder(), options);
  HttpServer http(st.publish());
  Subscriber sub(broker.port(), kTopic);  // on the plain listener
  ScopedEnv home("HOME", st.dir() / "home");
  Wis2Bulletin b = st.Bulletin("A_IUSD02RUMS140600_34567.bin", false);
  const std::string url = "mqtts://127.0.0.1:" + std::to_string(broker.tlsPort());

  struct Case {
    const char* what;
    // A complete settings line with its CR LF; an empty one leaves the key out of the file.
    std::string caLine;
    bool accepted;
  };
  const Case cases[] = {
      {"another certificate in CAFile", "CAFile=" + other.cert + "\r\n", false},
      {"the system's store only", "", false},
      {"the broker's certificate in CAFile", "CAFile=" + node.cert + "\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = PublishBulletin(st.Settings(url, http.url(), c.caLine), b, At(2024, 3, 14, 6, 40));
    EXPECT_EQ(!r.has_value(), c.accepted) << Said(r);
    if (!c.accepted) {
      // rfind with position 0 can match only at the very start, so this checks the beginning of
      // the text and leaves the detail after it free.
      EXPECT_EQ(Said(r).rfind(std::string(kFailed) + "ошибка TLS: сертификат брокера не прошёл проверку", 0), 0u)
          << Said(r);
    }
  }
  EXPECT_EQ(sub.WaitFor(1).size(), 1u);
}

}  // namespace
}  // namespace varsel
