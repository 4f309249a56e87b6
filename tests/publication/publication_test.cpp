// The desk publishes what it delivers: BUFR sends through varsel-batch and through the window
// model against a real Mosquitto broker, Python's web server on the publish folder and a
// subscriber, all on 127.0.0.1. Each notification is checked as a subscriber would check it:
// the schema, then the file behind its link, downloaded, against the bulletin that was sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "app/window_model.h"
#include "app/wis2_desk.h"
#include "batch/batch.h"
#include "support/fake_window_view.h"
#include "support/fixed_clock.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "support/wis2/wis2_test_support.h"
#include "util/cp1251.h"
#include "util/inifile.h"
#include "util/process_claim.h"
#include "station/clock.h"

namespace fs = std::filesystem;

namespace varsel {
namespace {

using namespace test;

const std::string kTopic = "origin/a/wis2/ru-roshydromet/data/core/weather/surface-based-observations/temp";
const std::string kDataIdStem = "ru-roshydromet/data/core/weather/surface-based-observations/temp/";
const std::string kFailed = "Публикация WIS2 не удалась: ";
const std::string kAB = "A_IUKS01RUSP140600_26063.bin";
const std::string kABCD = "A_IUSS01RUSP140600_26063.bin";

// A copy of the demo station (mail into outbox/, no sending folder) with its today-ascent
// dated 14.12.2026, a publish folder and a home folder without .netrc.
struct Station {
  TempDir dir;
  std::string info;
  ScopedEnv home{"HOME", dir / "home"};

  Station() {
    const std::string src = std::string(VARSEL_SOURCE_DIR) + "/demo/";
    WriteBytes(dir / "OSTREL.CNF", ReadBytes(src + "OSTREL.CNF"));
    WriteBytes(dir / "ASCVAR.CNF", ReadBytes(src + "ASCVAR.CNF"));
    Set("OPTIONS", {{"SendingBUFRPath", ""}, {"Src", dir.path()}});
    for (const auto& e : fs::directory_iterator(src + "ascents")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("D0-", 0) == 0) {
        WriteBytes(dir / ("ascents/14.12.2026-" + name.substr(3)), ReadBytes(e.path().string()));
      }
    }
    fs::create_directories(dir / "publish");
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "broker");
    info = dir / "ascents/14.12.2026-05.30.info";
  }

  void Set(const char* section, std::initializer_list<std::pair<const char*, std::string>> keys) const {
    IniFile cnf(dir / "OSTREL.CNF");
    for (const auto& [key, value] : keys) cnf.WriteString(section, key, value);
    cnf.Save();
  }
  // [WIS2] pointing at a broker on `brokerPort` and the web server at `baseUrl`.
  void Node(int brokerPort, const std::string& baseUrl) const {
    Set("WIS2", {{"Broker", "mqtt://127.0.0.1:" + std::to_string(brokerPort)},
                 {"CentreId", "ru-roshydromet"},
                 {"MetadataId", "urn:wmo:md:ru-roshydromet:upper-air-temp"},
                 {"ContactOrganization", Utf8ToCp1251("Северо-Западное УГМС")},
                 {"PublishPath", "publish"},
                 {"BaseURL", baseUrl},
                 {"Timeout", "5"}});
  }

  std::string Bulletin(const std::string& name) const { return dir / ("ascents/" + name); }
  long long Nnn() const { return IniFile(dir / "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1); }
  size_t Mails() const {
    size_t n = 0;
    if (!fs::exists(dir / "outbox")) return 0;
    for (const auto& e : fs::directory_iterator(dir / "outbox")) n += e.path().extension() == ".eml";
    return n;
  }
  size_t Published() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir / "publish"), fs::directory_iterator()));
  }
};

struct Result {
  int status;
  std::string out, err;
};

Result Batch(const Station& s, std::vector<std::string> args) {
  args.insert(args.begin(), {"--home", s.dir.path()});
  std::ostringstream out, err;
  const int status = RunBatch(args, "", out, err);
  return {status, out.str(), err.str()};
}

// The window on the station: model, fake controls, scripted operator, the clock at 06:40.
struct Window {
  ScriptedDialogs dialogs;
  FixedClock clock{At(2026, 12, 14, 6, 40)};
  FakeWindowView view;
  MainWindowModel model;
  explicit Window(const Station& s) : model(s.dir.path(), dialogs, clock, view) {
    EXPECT_TRUE(model.FormCreate());
    view.nextChoice = s.info;
    model.btnAscentClick();
    EXPECT_TRUE(model.AscentSelected());
  }
  void Correction() {  // CCA
    view.SetChecked(Control::cbxBBB, true);
    model.cbxBBBClick();
    view.SetChecked(Control::rbtCCx, true);
    model.cbxBBBClick();
  }
};

// Checks one notification of the bulletin `name` of the demo ascent as a subscriber would:
// the schema, the link downloaded byte for byte equal to the bulletin the station sent, and
// the values the desk fills in. Returns its data_id.
std::string CheckNotification(const Station& s, const Received& m, const std::string& name,
                              const char* rel) {
  EXPECT_EQ(m.topic, kTopic);
  EXPECT_EQ(m.qos, 1);
  EXPECT_FALSE(m.retain);
  const std::string json = s.dir / "received.json", downloaded = s.dir / "downloaded.bin";
  WriteBytes(json, m.payload);
  fs::remove(downloaded);
  int status = -1;
  const std::string verdict =
      RunCommand("/usr/bin/python3 '" + Fixture("wis2/check_wnm.py") + "' '" +
                     Fixture("wis2/data/wnm-bulletin.schema.json") + "' '" + json + "' '" + downloaded + "' 2>&1",
                 &status);
  EXPECT_EQ(verdict, "ok\n");
  EXPECT_TRUE(ReadBytes(downloaded) == ReadBytes(s.Bulletin(name))) << "the file behind the link is not " << name;

  const nlohmann::json j = nlohmann::json::parse(m.payload);
  const nlohmann::json& link = j["links"][0];
  EXPECT_EQ(link["rel"], rel);
  EXPECT_EQ(link["href"].get<std::string>().substr(link["href"].get<std::string>().rfind('/') + 1), name);
  // The demo station: 59.95 N, 30.70 E, 74 m; the ascent of 05:30 observes at 06:00.
  EXPECT_EQ(j["geometry"]["coordinates"], nlohmann::json::parse("[30.7, 59.95, 74.0]"));
  EXPECT_EQ(j["properties"]["datetime"], "2026-12-14T06:00:00Z");
  return j["properties"]["data_id"];
}

// The journal's CSV lines of the bulletins' WIS2 publications (route "wis2"); the rows of the
// dataset's record (product WCMP2) are left to RecordRows.
std::vector<std::string> Wis2Rows(const Station& s, bool records = false) {
  const Result journal = Batch(s, {"journal", "--format", "csv"});
  EXPECT_EQ(journal.status, 0) << journal.err;
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < journal.out.size()) {
    size_t end = journal.out.find('\n', at);
    if (end == std::string::npos) end = journal.out.size();
    const std::string line = journal.out.substr(at, end - at);
    if (line.find(",wis2,") != std::string::npos && (line.find(",WCMP2,") != std::string::npos) == records) {
      rows.push_back(line);
    }
    at = end + 1;
  }
  return rows;
}

TEST(Publication, BatchSendPublishesEachDeliveredBulletinOnce) {
  Station s;
  Broker broker(s.dir / "broker/");
  HttpServer http(s.dir / "publish/");
  Subscriber sub(broker.port(), kTopic);  // the data; the dataset's record goes on its own topic
  s.Node(broker.port(), http.url());

  for (const char* command : {"send-bufr-ab", "send-bufr-abcd"}) {
    const Result r = Batch(s, {command, s.info});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  const Result correction = Batch(s, {"--bbb", "CCA", "send-bufr-ab", s.info});
  EXPECT_EQ(correction.status, 0) << correction.err;

  std::vector<Received> got = sub.WaitFor(3);
  ASSERT_EQ(got.size(), 3u);
  const std::string ab = CheckNotification(s, got[0], kAB, "canonical");
  EXPECT_EQ(ab, kDataIdStem + kAB);
  EXPECT_EQ(CheckNotification(s, got[1], kABCD, "canonical"), kDataIdStem + kABCD);
  // The correction is an update of the same data.
  EXPECT_EQ(CheckNotification(s, got[2], "A_IUKS01RUSP140600CCA_26063.bin", "update"), ab);
  EXPECT_EQ(s.Mails(), 3u);
  EXPECT_EQ(s.Nnn(), 20);  // 17 + 3
  // Each publication is an attempt of its own in the journal, beside its delivery.
  const std::vector<std::string> rows = Wis2Rows(s);
  ASSERT_EQ(rows.size(), 3u);
  for (const std::string& row : rows) EXPECT_NE(row.find(",sent,"), std::string::npos) << row;

  // A send that is not delivered announces nothing.
  s.Set("MAIL", {{"Client", "no-such-client"}});
  EXPECT_EQ(Batch(s, {"send-bufr-abcd", s.info}).status, 1);
  EXPECT_EQ(sub.WaitFor(3).size(), 3u);
}

TEST(Publication, WindowSendPublishesEachDeliveredBulletinOnce) {
  Station s;
  Broker broker(s.dir / "broker/");
  HttpServer http(s.dir / "publish/");
  Subscriber sub(broker.port(), kTopic);  // the data; the dataset's record goes on its own topic
  s.Node(broker.port(), http.url());
  Window w(s);
  EXPECT_TRUE(w.model.publication().enabled());

  w.model.btnSendClick(6);  // BUFR-AB by mail
  // Neither mail nor a sending folder: the stored bulletin is published on its own.
  w.model.settings.SendingEMail = false;
  w.model.btnSendClick(7);
  w.Correction();
  w.model.btnSendClick(6);
  w.model.btnSendClick(1);  // TTAA: not a BUFR bulletin, nothing to publish

  const std::vector<Received> got = sub.WaitFor(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(w.dialogs.shown().empty()) << w.dialogs.Texts()[0];
  const std::string ab = CheckNotification(s, got[0], kAB, "canonical");
  EXPECT_EQ(CheckNotification(s, got[1], kABCD, "canonical"), kDataIdStem + kABCD);
  EXPECT_EQ(CheckNotification(s, got[2], "A_IUKS01RUSP140600CCA_26063.bin", "update"), ab);
  EXPECT_EQ(nlohmann::json::parse(got[0].payload)["properties"]["pubtime"], "2026-12-14T06:40:00Z");
  EXPECT_EQ(s.Mails(), 2u);  // TTAA went into the outbox as well
  EXPECT_EQ(w.model.settings.NNN, 20u);
}

// The broker is down: the delivery stands (mail in the outbox, NNN advanced), the operator is
// told, varsel-batch exits 1; publish-wis2 announces the file once the broker is up.
TEST(Publication, BrokerDownKeepsTheDeliveryAndPublishWis2CatchesUp) {
  Station s;
  s.Node(FreeLoopbackPort(), "http://127.0.0.1/");
  const std::string refused = kFailed + "брокер не принимает соединения (соединение отвергнуто).";

  const Result batch = Batch(s, {"send-bufr-ab", s.info});
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.err, refused + "\n");
  EXPECT_EQ(s.Mails(), 1u);
  EXPECT_EQ(s.Nnn(), 18);
  // The journal holds the delivery as sent and the publication as failed, with its reason.
  const std::vector<std::string> rows = Wis2Rows(s);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find(",failed,"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("соединение отвергнуто"), std::string::npos) << rows[0];

  {
    Window w(s);
    w.model.btnSendClick(7);
    EXPECT_EQ(w.dialogs.Texts(), std::vector<std::string>{refused});
    EXPECT_EQ(w.model.settings.NNN, 19u);
    EXPECT_TRUE(w.model.AscVarChanged);
    EXPECT_EQ(s.Mails(), 2u);
    w.model.SaveAscVarIfChanged();  // as the window does when it closes
  }

  Broker broker(s.dir / "broker/");
  HttpServer http(s.dir / "publish/");
  Subscriber sub(broker.port(), kTopic);  // the data; the dataset's record goes on its own topic
  s.Node(broker.port(), http.url());
  // The observation time from the bulletin's Section 1, then from the ascent.
  const Result fromFile = Batch(s, {"publish-wis2", s.Bulletin(kAB)});
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromFile.err, "");
  const Result fromAscent = Batch(s, {"publish-wis2", s.Bulletin(kABCD), s.info});
  EXPECT_EQ(fromAscent.status, 0) << fromAscent.err;

  const std::vector<Received> got = sub.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(CheckNotification(s, got[0], kAB, "canonical"), kDataIdStem + kAB);
  EXPECT_EQ(CheckNotification(s, got[1], kABCD, "canonical"), kDataIdStem + kABCD);
  EXPECT_EQ(s.Nnn(), 19);  // republishing uses no number
  // Each republication is journaled like a first one: the product told by the bulletin's name,
  // the ascent when given, the broker as recipient.
  const std::vector<std::string> all = Wis2Rows(s);
  ASSERT_EQ(all.size(), 4u);  // newest first, over the two failed ones
  EXPECT_NE(all[0].find(",14.12.2026-05.30.info,2026-12-14T06:00:00Z,BUFR-ABCD,"), std::string::npos)
      << all[0];
  EXPECT_NE(all[1].find(",,2026-12-14T06:00:00Z,BUFR-AB,"), std::string::npos) << all[1];
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(all[i].find(",wis2,mqtt://127.0.0.1:"), std::string::npos) << all[i];
    EXPECT_NE(all[i].find(",sent,"), std::string::npos) << all[i];
  }
}

// A broker that takes the connection and never answers holds the publication until Timeout.
// Meanwhile the window keeps taking events, with the send buttons disabled and closing
// guarded; afterwards the delivery stands and the operator is told.
TEST(Publication, SilentBrokerLeavesTheWindowLive) {
  Station s;
  // Listens on loopback and never accepts: the handshake completes, no CONNACK ever comes.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  s.Node(ntohs(addr.sin_port), "http://127.0.0.1/");
  s.Set("WIS2", {{"Timeout", "2"}});
  Window w(s);

  int roundsAfterMail = 0;
  bool buttonsStayedDisabled = true;
  w.view.onEvents = [&] {
    if (s.Mails() == 0) return;
    ++roundsAfterMail;
    buttonsStayedDisabled = buttonsStayedDisabled && !w.view.Enabled(Control::btnBUFRCD) &&
                            !w.view.Enabled(Control::btnAscent);
    if (roundsAfterMail == 1) {
      // The operator tries to close meanwhile: asked, as during the mail.
      w.dialogs.Queue(Answer::Cancel);
      EXPECT_FALSE(w.model.FormClose());
    }
  };
  w.model.btnSendClick(7);
  ::close(listener);

  EXPECT_GT(roundsAfterMail, 5);
  EXPECT_TRUE(buttonsStayedDisabled);
  EXPECT_TRUE(w.view.Enabled(Control::btnBUFRCD));
  EXPECT_FALSE(w.model.MailInProgress);
  ASSERT_EQ(w.dialogs.Texts().size(), 2u);
  EXPECT_EQ(w.dialogs.Texts()[0].rfind("Отправка почты еще не завершена!", 0), 0u);
  EXPECT_EQ(w.dialogs.Texts()[1].rfind(kFailed, 0), 0u) << w.dialogs.Texts()[1];
  EXPECT_EQ(s.Mails(), 1u);
  EXPECT_EQ(w.model.settings.NNN, 18u);
}

// While the window is open, a publication that failed waits in the queue, counted under the
// window, and goes out by itself once its retry is due and the broker is up: once, without a
// box. Beside it, a watcher of the station while its process runs, and the sent marks of what
// others sent meanwhile.
TEST(Publication, TheWindowWorksTheQueueAndShowsTheWatcher) {
  Station s;
  HttpServer http(s.dir / "publish/");
  const int port = FreeLoopbackPort();
  s.Node(port, http.url());  // nobody listens there yet
  Window w(s);
  const std::string queued = "Публикаций в очереди: ";
  EXPECT_EQ(w.view.Text(Control::lblPending), "");
  EXPECT_EQ(w.view.Text(Control::lblWatcher), "");

  w.model.btnSendClick(6);  // BUFR-AB: delivered, not published
  ASSERT_EQ(w.dialogs.Texts().size(), 1u);
  EXPECT_EQ(w.dialogs.Texts()[0].rfind(kFailed, 0), 0u);
  EXPECT_EQ(w.view.Text(Control::lblPending), queued + "1");
  w.model.Tick();  // the first retry waits a minute ([AUTO] RetryMinutes)
  EXPECT_EQ(Wis2Rows(s).size(), 1u);

  BrokerOptions at;
  at.port = port;
  Broker broker(s.dir / "broker/", at);
  Subscriber sub(broker.port(), kTopic);  // the data; the dataset's record goes on its own topic
  // Whenever the window takes events while the broker answers, the send buttons are off.
  bool buttonsOff = true;
  w.view.onEvents = [&] { buttonsOff = buttonsOff && !w.view.Enabled(Control::btnBUFRAB); };
  w.clock.Set(At(2026, 12, 14, 6, 42));
  w.model.Tick();
  std::vector<Received> got = sub.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(CheckNotification(s, got[0], kAB, "canonical"), kDataIdStem + kAB);
  EXPECT_TRUE(buttonsOff);
  EXPECT_TRUE(w.view.Enabled(Control::btnBUFRAB));
  EXPECT_EQ(w.view.Text(Control::lblPending), "");
  w.clock.Set(At(2026, 12, 14, 6, 50));
  w.model.Tick();
  EXPECT_EQ(sub.WaitFor(1).size(), 1u);
  const std::vector<std::string> rows = Wis2Rows(s);  // newest first
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find(",sent,"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find(",failed,"), std::string::npos) << rows[1];
  EXPECT_EQ(w.dialogs.Texts().size(), 1u);
  EXPECT_EQ(w.model.settings.NNN, 18u);  // republishing uses no number

  // A watcher reports its scans in the journal; a process that ended is no watcher.
  DeliveryJournal* journal = w.model.desk().OpenJournal();
  ASSERT_NE(journal, nullptr);
  const std::string own = ProcessClaim();
  journal->MarkWatcher(own.substr(0, own.rfind('/')) + "/1", At(2026, 12, 14, 5, 0),
                       At(2026, 12, 14, 6, 49));
  w.model.Tick();
  EXPECT_EQ(w.view.Text(Control::lblWatcher), "");
  journal->MarkWatcher(own, At(2026, 12, 14, 6, 0), At(2026, 12, 14, 6, 48));
  w.model.Tick();
  EXPECT_EQ(w.view.Text(Control::lblWatcher), "Автоотправка работает, просмотр 06:48 ВСВ");
  w.clock.Set(At(2026, 12, 14, 7, 0));
  w.model.Tick();
  EXPECT_EQ(w.view.Text(Control::lblWatcher), "Автоотправка молчит с 06:48 ВСВ");

  // What another process sends of the chosen ascent is marked at the next tick.
  EXPECT_EQ(w.view.sentMarks[Control::btnTTAA], "");
  ASSERT_EQ(Batch(s, {"send-ttaa", s.info}).status, 0);
  w.model.Tick();
  EXPECT_EQ(w.view.sentMarks[Control::btnTTAA].rfind("Отправлено ", 0), 0u);
}

// A refused [WIS2] value is shown at start-up naming its key; the desk works on without the
// publication, and publish-wis2 refuses.
TEST(Publication, RefusedSettingsKeepThePublicationOff) {
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"BaseURL", "ftp://127.0.0.1/bulletins/"},
      {"Topic", "origin/a/wis2/+/data/core/weather"},
      {"CentreId", "RU_Hydromet"},
      {"PublishPath", "no-such-folder"},
      {"ContactOrganization", ""},  // the dataset's record cannot name who answers for the data
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Station s;
    s.Node(1883, "http://127.0.0.1/");
    s.Set("WIS2", {{c.key, c.value}});
    const std::string named = std::string("[WIS2] ") + c.key + ": ";

    Window w(s);
    ASSERT_EQ(w.dialogs.Texts().size(), 1u);
    EXPECT_EQ(w.dialogs.Texts()[0].rfind("Публикация WIS2 выключена.\r\n" + named, 0), 0u) << w.dialogs.Texts()[0];
    EXPECT_FALSE(w.model.publication().enabled());
    w.dialogs.Clear();
    w.model.btnSendClick(6);
    EXPECT_TRUE(w.dialogs.shown().empty());
    EXPECT_EQ(w.model.settings.NNN, 18u);
    w.model.SaveAscVarIfChanged();

    const Result send = Batch(s, {"send-bufr-abcd", s.info});
    EXPECT_EQ(send.status, 0);
    EXPECT_EQ(send.err.rfind("Публикация WIS2 выключена. / " + named, 0), 0u) << send.err;
    EXPECT_EQ(s.Nnn(), 19);

    const Result again = Batch(s, {"publish-wis2", s.Bulletin(kAB)});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find(kFailed + "публикация не настроена"), std::string::npos) << again.err;
    EXPECT_EQ(fs::exists(s.dir / "publish") ? s.Published() : 0u, 0u);
  }
}

TEST(Publication, PublishWis2Refusals) {
  Station s;
  s.Node(1883, "http://127.0.0.1/");
  WriteBytes(s.dir / "ascents/A_IUKS01RUSP140600_26063.bin", "\x01\r\r\n017\r\r\nnot a bulletin");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // the first line of stderr
  } cases[] = {
      {{"publish-wis2"}, 2, "varsel-batch: publish-wis2: не задан БЮЛЛЕТЕНЬ.bin; справка: varsel-batch --help"},
      {{"publish-wis2", s.Bulletin("A_IUKS01RUSP140600_26063.bin"), s.info, "extra"}, 2,
       "varsel-batch: publish-wis2: лишний аргумент: extra; справка: varsel-batch --help"},
      {{"publish-wis2", s.Bulletin("missing.bin")}, 1, "Файл бюллетеня не найден: " + s.Bulletin("missing.bin")},
      {{"publish-wis2", s.Bulletin(kAB)}, 1,
       "В файле " + s.Bulletin(kAB) + " нет сообщения BUFR (издание 4) со сроком наблюдения."},
      {{"publish-wis2", s.Bulletin(kAB), s.dir / "ascents/14.12.2026-05.30.tae3"}, 1,
       s.dir / "ascents/14.12.2026-05.30.tae3 не индексный файл выпуска (.info)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    const Result r = Batch(s, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
  }
}


// The station's node, the stand-in Global Broker and the stand-in Global Cache between them,
// and the station's [WIS2] with the Global Broker as CacheBroker.
struct Wis2World {
  Station s;
  Broker station{Folder(s, "station-broker")}, global{Folder(s, "global-broker")};
  HttpServer http{s.dir / "publish/"};
  std::unique_ptr<GlobalCacheStandIn> cache;
  explicit Wis2World(const std::vector<std::string>& drop = {}) {
    cache = std::make_unique<GlobalCacheStandIn>(s.dir.path(), station.port(), global.port(), "ru-roshydromet", drop);
    s.Node(station.port(), http.url());
    s.Set("WIS2", {{"CacheBroker", "mqtt://127.0.0.1:" + std::to_string(global.port())}});
  }
  static std::string Folder(const Station& st, const char* name) {
    fs::create_directories(st.dir / name);
    return st.dir / (std::string(name) + "/");
  }
};

// The journal's rows as the CSV gives them: one map of column to value per row, newest first.
std::vector<std::map<std::string, std::string>> JournalRows(const Station& s) {
  const Result r = Batch(s, {"journal", "--format", "csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::map<std::string, std::string>> rows;
  std::vector<std::string> header;
  size_t at = 0;
  while (at < r.out.size()) {
    size_t end = r.out.find("\r\n", at);
    if (end == std::string::npos) end = r.out.size();
    // The desk's rows carry no comma in the fields read here, so a plain split does.
    std::vector<std::string> fields;
    std::string line = r.out.substr(at, end - at);
    for (size_t p = 0;;) {
      const size_t comma = line.find(',', p);
      fields.push_back(line.substr(p, comma == std::string::npos ? std::string::npos : comma - p));
      if (comma == std::string::npos) break;
      p = comma + 1;
    }
    if (header.empty()) {
      header = fields;
    } else {
      std::map<std::string, std::string> row;
      for (size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
      rows.push_back(std::move(row));
    }
    at = end + 2;
  }
  return rows;
}

// The marker's rows marked reach `n` (at most ~10 s).
bool Marked(const Wis2ReceiptMarker& m, int n) {
  for (int i = 0; i < 200 && m.marked() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return m.marked() >= n;
}

// A desk of the station, started, for the receipt marker (which lives where the watcher or the
// window has one).
struct StartedDesk {
  ScriptedDialogs dialogs;
  SystemClock clock;
  Desk desk;
  explicit StartedDesk(const Station& s) : desk(s.dir.path(), dialogs, clock, DeskPolicy{false, false, true}) {
    EXPECT_TRUE(desk.Start().ok);
  }
};

TEST(Wis2Desk, OnANewStationTheRecordGoesFirstAndTheGlobalCacheConfirmsEachPublicationOnce) {
  Wis2World w;
  StartedDesk d(w.s);
  const Wis2ReceiptMarker marker(d.desk.publication(), d.desk.journalPath(), d.clock);
  ASSERT_TRUE(marker.listening());
  // A second listener on the same journal at once (the watcher and the window): each receipt
  // marks its row once between them.
  StartedDesk d2(w.s);
  const Wis2ReceiptMarker second(d2.desk.publication(), d2.desk.journalPath(), d2.clock);

  for (const char* command : {"send-bufr-ab", "send-bufr-abcd"}) {
    const Result r = Batch(w.s, {command, w.s.info});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  auto events = w.cache->WaitUntil([](const auto& e) { return CountEvents(e, "cached") >= 3; });
  // Nothing refused: the record reached the Global Broker before the first data, once.
  EXPECT_EQ(CountEvents(events, "refused"), 0u);
  EXPECT_EQ(CountEvents(events, "bad-file"), 0u);
  ASSERT_EQ(CountEvents(events, "record"), 1u);
  EXPECT_EQ(events.front()["event"], "record");
  EXPECT_EQ(events.front()["rel"], "canonical");
  EXPECT_EQ(events.front()["record_id"], "urn:wmo:md:ru-roshydromet:upper-air-temp");
  // Every data notification carries the bulletin's heading for the WIS2-to-GTS gateways.
  std::map<std::string, std::string> headings;
  for (const nlohmann::json& e : events) {
    if (e["event"] == "cached" && e["topic"] != "cache/a/wis2/ru-roshydromet/metadata") {
      headings[e["data_id"]] = e["gts"]["ttaaii"].get<std::string>() + " " + e["gts"]["cccc"].get<std::string>();
    }
  }
  EXPECT_EQ(headings, (std::map<std::string, std::string>{{kDataIdStem + kAB, "IUKS01 RUSP"},
                                                          {kDataIdStem + kABCD, "IUSS01 RUSP"}}));

  // The record's row comes before the first bulletin's publication row; each row is marked.
  for (int i = 0; i < 200 && marker.marked() + second.marked() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(marker.marked() + second.marked(), 3) << marker.lastFailure();
  const auto rows = JournalRows(w.s);
  std::vector<std::string> publications;  // oldest first
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if ((*it).at("route") != "wis2") continue;
    publications.push_back((*it).at("product"));
    EXPECT_EQ((*it).at("result"), "sent");
    EXPECT_FALSE((*it).at("received").empty()) << (*it).at("product");
  }
  EXPECT_EQ(publications, (std::vector<std::string>{"WCMP2", "BUFR-AB", "BUFR-ABCD"}));
  const Result text = Batch(w.s, {"journal"});
  EXPECT_NE(text.out.find("в глобальном кэше "), std::string::npos) << text.out;

  // The cache's notification again (a Global Broker may repeat one): nothing changes.
  const std::string before = Batch(w.s, {"journal", "--format", "csv"}).out;
  nlohmann::json again = {{"id", "repeated"},
                          {"properties", {{"data_id", kDataIdStem + kAB}, {"global-cache", "stand-in-global-cache"}}}};
  int status = -1;
  RunCommand("mosquitto_pub -h 127.0.0.1 -p " + std::to_string(w.global.port()) + " -q 1 -t " +
                 "cache/a/wis2/ru-roshydromet/data/core/weather/surface-based-observations/temp -m '" + again.dump() + "'",
             &status);
  ASSERT_EQ(status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(marker.marked() + second.marked(), 3);
  EXPECT_EQ(Batch(w.s, {"journal", "--format", "csv"}).out, before);
}

TEST(Wis2Desk, ARecordChangedInTheSettingsIsRepublishedAsAnUpdateAndAnUnchangedOneNot) {
  Wis2World w;
  ASSERT_EQ(Batch(w.s, {"send-bufr-ab", w.s.info}).status, 0);
  w.cache->WaitUntil([](const auto& e) { return CountEvents(e, "cached") >= 2; });
  const std::string recordFile = w.s.dir / "publish/urn.wmo.md.ru-roshydromet.upper-air-temp.json";
  const nlohmann::json first = nlohmann::json::parse(ReadBytes(recordFile));
  // Unchanged: the next bulletin goes without a record of its own.
  ASSERT_EQ(Batch(w.s, {"publish-wis2", w.s.Bulletin(kAB), w.s.info}).status, 0);
  w.s.Set("WIS2", {{"ContactOrganization", Utf8ToCp1251("Мурманское УГМС")}});
  ASSERT_EQ(Batch(w.s, {"publish-wis2", w.s.Bulletin(kAB), w.s.info}).status, 0);
  auto events = w.cache->WaitUntil([](const auto& e) { return CountEvents(e, "cached") >= 5; });
  std::vector<std::string> rels;
  for (const nlohmann::json& e : events) {
    if (e["event"] == "record") rels.push_back(e["rel"]);
  }
  EXPECT_EQ(rels, (std::vector<std::string>{"canonical", "update"}));
  EXPECT_EQ(CountEvents(events, "refused"), 0u);

  // The record as it is now: the new organization, the creation time of the first.
  const Result now = Batch(w.s, {"metadata"});
  ASSERT_EQ(now.status, 0) << now.err;
  const nlohmann::json record = nlohmann::json::parse(now.out);
  EXPECT_EQ(record["properties"]["contacts"][0]["organization"], "Мурманское УГМС");
  EXPECT_EQ(record["properties"]["created"], first["properties"]["created"]);
  EXPECT_EQ(nlohmann::json::parse(ReadBytes(recordFile)), record) << "the file served is the record as it is";
  // The ascent's observation time starts the record's interval.
  EXPECT_EQ(record["time"]["interval"], nlohmann::json({"2026-12-14T06:00:00Z", ".."}));
  // publish-metadata sends it at once, due or not.
  const Result published = Batch(w.s, {"publish-metadata"});
  EXPECT_EQ(published.status, 0) << published.err;
  events = w.cache->WaitUntil([](const auto& e) { return CountEvents(e, "record") >= 3; });
  EXPECT_EQ(CountEvents(events, "record"), 3u);
  size_t recordRows = 0;
  for (const auto& row : JournalRows(w.s)) recordRows += row.at("product") == "WCMP2" && row.at("result") == "sent";
  EXPECT_EQ(recordRows, 3u);
}

TEST(Wis2Desk, MetadataNamesWhatIsMissingAndItsRecordPassesTheCatalogue) {
  Station s;
  s.Node(1883, "http://127.0.0.1/");
  s.Set("WIS2", {{"ContactOrganization", ""}});
  const Result missing = Batch(s, {"metadata"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("[WIS2] ContactOrganization: "), std::string::npos) << missing.err;
  EXPECT_EQ(Batch(s, {"publish-metadata"}).status, 1);

  s.Set("WIS2", {{"ContactOrganization", Utf8ToCp1251("Северо-Западное УГМС")}, {"ContactEmail", "aero@ugms.example.ru"}});
  const Result r = Batch(s, {"metadata"});
  ASSERT_EQ(r.status, 0) << r.err;
  WriteBytes(s.dir / "record.json", r.out);
  int status = -1;
  const std::string verdict = RunCommand("/usr/bin/python3 '" + Fixture("wis2/check_wcmp2.py") + "' '" +
                                             std::string(VARSEL_WIS2_SCHEMAS) + "/wcmp2-bundled.json' '" +
                                             (s.dir / "record.json") + "' ru-roshydromet 2>&1",
                                         &status);
  EXPECT_EQ(verdict, "ok\n");
  // The station of the demo: 26063 at 59.95 N, 30.70 E, 74 m.
  const nlohmann::json record = nlohmann::json::parse(r.out);
  EXPECT_EQ(record["geometry"]["coordinates"], nlohmann::json::parse("[30.7, 59.95, 74.0]"));
  EXPECT_NE(record["properties"]["title"].get<std::string>().find("26063"), std::string::npos);

  Station off;
  const Result noBroker = Batch(off, {"metadata"});
  EXPECT_EQ(noBroker.status, 1);
  EXPECT_NE(noBroker.err.find("Broker"), std::string::npos) << noBroker.err;
}

// Moves every journal row `minutes` into the past, as if that much time had gone by.
void AgeJournal(const Station& s, int minutes) {
  int status = -1;
  RunCommand("/usr/bin/python3 -c \"import sqlite3,sys; db=sqlite3.connect(sys.argv[1]); "
             "db.execute(\\\"UPDATE deliveries SET time = strftime('%Y-%m-%dT%H:%M:%SZ', time, '-" +
                 std::to_string(minutes) + " minutes')\\\"); db.commit()\" '" + (s.dir / "journal.sqlite") + "'",
             &status);
  ASSERT_EQ(status, 0);
}

TEST(Wis2Desk, APublicationTheCacheDropsStaysUnreceivedAndStatusSaysSoAfterReceiptMinutes) {
  Wis2World w({"IUSS01"});  // the stand-in drops the BUFR-ABCD bulletin
  w.s.Set("WIS2", {{"ReceiptMinutes", "5"}});
  StartedDesk d(w.s);
  const Wis2ReceiptMarker marker(d.desk.publication(), d.desk.journalPath(), d.clock);
  for (const char* command : {"send-bufr-ab", "send-bufr-abcd"}) ASSERT_EQ(Batch(w.s, {command, w.s.info}).status, 0);
  ASSERT_TRUE(Marked(marker, 2)) << marker.lastFailure();  // the record and BUFR-AB
  w.cache->WaitUntil([](const auto& e) { return CountEvents(e, "dropped") == 1; });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(marker.marked(), 2);

  const std::string dropped = "A_IUSS01RUSP140600_26063.bin";
  const Result early = Batch(w.s, {"status"});
  EXPECT_EQ(early.out.find("не подтверждена глобальным кэшем"), std::string::npos) << early.out;
  AgeJournal(w.s, 6);
  const Result late = Batch(w.s, {"status"});
  EXPECT_GE(late.status, 1);
  EXPECT_NE(late.out.find("публикация WIS2 " + dropped), std::string::npos) << late.out;
  EXPECT_NE(late.out.find("не подтверждена глобальным кэшем за 5 мин"), std::string::npos) << late.out;
  EXPECT_EQ(late.out.find("публикация WIS2 " + kAB), std::string::npos) << "the confirmed one is not named";

  // The same state as OpenMetrics, read back by the format's own parser.
  const Result metrics = Batch(w.s, {"status", "--format", "openmetrics"});
  EXPECT_EQ(metrics.status, late.status);
  WriteBytes(w.s.dir / "metrics.txt", metrics.out);
  int status = -1;
  const std::string samples = RunCommand("/usr/bin/python3 '" + Fixture("wis2/check_openmetrics.py") + "' '" +
                                             (w.s.dir / "metrics.txt") + "' 2>&1",
                                         &status);
  ASSERT_EQ(status, 0) << samples;
  std::map<std::string, double> values;  // name{label} -> value
  for (size_t at = 0, end; (end = samples.find('\n', at)) != std::string::npos; at = end + 1) {
    const nlohmann::json j = nlohmann::json::parse(samples.substr(at, end - at));
    std::string key = j["name"];
    for (const auto& [k, v] : j["labels"].items()) key += "{" + k + "=" + v.get<std::string>() + "}";
    values[key] = j["value"];
  }
  EXPECT_EQ(values["varsel_status"], late.status);
  EXPECT_EQ(values["varsel_wis2_receipt_overdue"], 1);
  EXPECT_EQ(values["varsel_wis2_awaiting_receipt"], 1);
  EXPECT_EQ(values.count("varsel_wis2_awaiting_receipt_published_timestamp_seconds{bulletin=" + dropped + "}"), 1u)
      << samples;
}


TEST(Wis2Desk, TheWatcherMarksTheReceiptsAndRepublishesTheRecordOnceADay) {
  Wis2World w;
  auto receivedAB = [&] {
    for (const auto& row : JournalRows(w.s)) {
      if (row.at("route") == "wis2" && row.at("product") == "BUFR-AB") return !row.at("received").empty();
    }
    return false;
  };
  {
    // [AUTO] Products is empty: the watcher only works the queue and listens.
    Child watcher({VARSEL_BATCH_EXE, "--home", w.s.dir.path(), "watch"}, w.s.dir / "watch.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // started and subscribed
    ASSERT_EQ(Batch(w.s, {"send-bufr-ab", w.s.info}).status, 0);
    bool received = false;
    for (int i = 0; i < 150 && !(received = receivedAB()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(received) << ReadBytes(w.s.dir / "watch.log");
  }
  // Three quiet days later the watcher's scan announces the unchanged record again, as an
  // update (a day is enough, the rule's table says; the journal read looks back two).
  AgeJournal(w.s, 3 * 24 * 60);
  ASSERT_EQ(Batch(w.s, {"watch", "--once"}).status, 0);
  auto events = w.cache->WaitUntil([](const auto& e) { return CountEvents(e, "record") >= 2; });
  std::vector<std::string> rels;
  for (const nlohmann::json& e : events) {
    if (e["event"] == "record") rels.push_back(e["rel"]);
  }
  EXPECT_EQ(rels, (std::vector<std::string>{"canonical", "update"}));
  // And not again at the next scan.
  ASSERT_EQ(Batch(w.s, {"watch", "--once"}).status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(CountEvents(w.cache->Events(), "record"), 2u);
}


TEST(Wis2Desk, TheWindowMarksTheReceiptsWhileItIsOpen) {
  Wis2World w;
  Window win(w.s);
  win.model.btnSendClick(6);  // BUFR-AB by mail, then published
  EXPECT_TRUE(win.dialogs.shown().empty()) << win.dialogs.Texts()[0];
  bool received = false;
  for (int i = 0; i < 150 && !received; ++i) {
    for (const auto& row : JournalRows(w.s)) {
      // The window's clock stands at 06:40: the receipt has the time it came by that clock.
      if (row.at("route") == "wis2" && row.at("product") == "BUFR-AB") received = row.at("received") == "2026-12-14T06:40:00Z";
    }
    if (!received) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(received);
}


// Which row a receipt marks, and which rows the status reports as waiting: the rules alone, on
// rows made up for them.
TEST(Wis2Desk, WhichRowAReceiptMarksAndWhichWaitTooLong) {
  Station s;
  s.Node(1883, "http://127.0.0.1/");
  s.Set("WIS2", {{"CacheBroker", "mqtts://globalbroker.example.int"}, {"ReceiptMinutes", "30"}});
  Wis2Publication p;
  ASSERT_EQ(p.Configure(s.dir.path()), "");
  const DateTime now = At(2026, 12, 14, 8, 0);
  auto row = [&](int64_t id, const char* product, const std::string& file, DeliveryResult result, double minutesAgo,
                 const char* messageId = "", bool received = false) {
    JournalEntry e;
    e.id = id;
    e.product = product;
    e.route = "wis2";
    e.file = file;
    e.result = result;
    e.time = now - minutesAgo / 1440.0;
    e.messageId = messageId;
    if (received) e.received = now;
    return e;
  };
  const std::string ab = "/st/ascents/" + kAB, abCorrected = "/st/ascents/A_IUKS01RUSP140600CCA_26063.bin";
  // Newest first, as the journal lists them.
  const std::vector<JournalEntry> rows = {
      row(7, "BUFR-AB", abCorrected, DeliveryResult::Sending, 0, "m-7"),
      row(6, "BUFR-ABCD", "/st/ascents/" + kABCD, DeliveryResult::Failed, 10),
      row(5, "BUFR-AB", ab, DeliveryResult::Sent, 40, "m-5"),
      row(4, "WCMP2", "/st/publish/urn.wmo.md.ru-roshydromet.upper-air-temp.json", DeliveryResult::Sent, 41),
      row(3, "BUFR-AB", ab, DeliveryResult::Sent, 90, "m-3", true),
      row(2, "BUFR-ABCD", "/st/ascents/" + kABCD, DeliveryResult::Sent, 95),
  };
  const struct {
    const char* what;
    std::string dataId, messageId;
    std::optional<int64_t> marked;
  } cases[] = {
      {"by its message id, though the data id is shared", kDataIdStem + kAB, "m-7", 7},
      {"the oldest open row of the data id", kDataIdStem + kAB, "", 5},
      {"an unknown message id falls back to the data id", kDataIdStem + kAB, "m-x", 5},
      {"a failed row is never marked", kDataIdStem + kABCD, "", 2},
      {"the record by its own data id", "ru-roshydromet/metadata/upper-air-temp", "", 4},
      {"a data id of no row", kDataIdStem + "A_IUSN01RUMS140600_34567.bin", "", std::nullopt},
      {"a row marked before is not marked again", kDataIdStem + kAB, "m-3", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RowOfReceipt(p, rows, {c.dataId, c.messageId}), c.marked);
  }

  StationStatus status;
  AddReceiptFindings(status, p, rows, now);
  std::vector<std::pair<int64_t, bool>> waiting;  // row, overdue
  for (const AwaitingReceipt& a : status.awaitingReceipt) waiting.push_back({a.row.id, a.overdue});
  // Not the failed one, not the one marked, not the record, not the one still being sent.
  EXPECT_EQ(waiting, (std::vector<std::pair<int64_t, bool>>{{5, true}, {2, true}}));
  EXPECT_EQ(status.level, StatusLevel::Pending);
  ASSERT_EQ(status.reasons.size(), 2u);
  EXPECT_NE(status.reasons[0].find("публикация WIS2 " + kAB), std::string::npos) << status.reasons[0];
  EXPECT_NE(status.reasons[0].find("за 30 мин"), std::string::npos) << status.reasons[0];

  // Without a CacheBroker nobody listens: nothing waits for a receipt.
  s.Set("WIS2", {{"CacheBroker", ""}});
  Wis2Publication unheard;
  ASSERT_EQ(unheard.Configure(s.dir.path()), "");
  StationStatus quiet;
  AddReceiptFindings(quiet, unheard, rows, now);
  EXPECT_TRUE(quiet.awaitingReceipt.empty());
  EXPECT_EQ(quiet.level, StatusLevel::Ok);
}


TEST(Wis2Desk, ABrokerDownAtTheFirstBulletinHoldsItsDataUntilTheRecordCanGoFirst) {
  Wis2World w;
  const int up = w.station.port();
  w.s.Node(FreeLoopbackPort(), w.http.url());  // nothing listens there
  w.s.Set("WIS2", {{"CacheBroker", "mqtt://127.0.0.1:" + std::to_string(w.global.port())}});
  const Result down = Batch(w.s, {"send-bufr-ab", w.s.info});
  EXPECT_EQ(down.status, 1);
  EXPECT_EQ(down.err.rfind(kFailed, 0), 0u) << down.err;
  EXPECT_EQ(w.s.Mails(), 1u);  // the delivery stands
  // Neither the record nor the bulletin was announced; the bulletin waits in the queue.
  const std::vector<std::string> rows = Wis2Rows(w.s);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find(",failed,"), std::string::npos) << rows[0];
  EXPECT_EQ(Wis2Rows(w.s, true).size(), 1u);

  w.s.Node(up, w.http.url());
  w.s.Set("WIS2", {{"CacheBroker", "mqtt://127.0.0.1:" + std::to_string(w.global.port())}});
  const Result pending = Batch(w.s, {"publish-pending"});
  EXPECT_EQ(pending.status, 0) << pending.err;
  auto events = w.cache->WaitUntil([](const auto& e) { return CountEvents(e, "cached") >= 2; });
  EXPECT_EQ(CountEvents(events, "refused"), 0u) << "the record went before the bulletin";
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0]["event"], "record");
  EXPECT_EQ(CountEvents(events, "record"), 1u);
}

}  // namespace
}  // namespace varsel
