// The hub as the route of a station: the real varsel-batch (send-*, watch --once, status) on a
// copy of the demo station whose [GTS] section names a vsftpd or sshd started by the test, the
// journal read with SQLite. What must hold as for every route: each product reaches the hub
// once under its final name, the journal names the route and the hub without credentials, NNN
// is settled by a delivery and given back by a passing failure, a lost rename answer is journaled
// unknown and not sent again, and processes starting at once upload a product once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>

#include "app/window_model.h"
#include "gts/bulletin_file.h"
#include "gts/hub_servers.h"
#include "station/clock.h"
#include "support/fake_window_view.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/inifile.h"

namespace varsel {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct Row {
  std::string product, route, recipients, result, nnn;
  int retry = 0;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << Cp1251ToUtf8(r.product) << "|" << r.route << "|" << r.recipients << "|" << r.result << "|" << r.nnn
            << "|" << r.retry;
}

// A copy of the demo station whose today's ascent was launched an hour ago (within [AUTO]
// MaxAgeHours, settled), with its [GTS] and [AUTO] sections.
class Station {
 public:
  Station(const std::map<std::string, std::string>& gts, const std::string& autoProducts) {
    home_ = dir_ / "station/";
    int status = 0;
    const std::string out = test::RunCommand("'" + std::string(VARSEL_SOURCE_DIR) + "/scripts/prepare-demo.sh' '" +
                                                 VARSEL_SOURCE_DIR + "/demo' '" + home_ + "' 2>&1",
                                             &status);
    if (status != 0) throw std::runtime_error(out);
    const std::time_t launch = std::time(nullptr) - 3600;
    std::tm t{};
    gmtime_r(&launch, &t);
    const std::tm now = [] {
      std::tm n{};
      const std::time_t s = std::time(nullptr);
      gmtime_r(&s, &n);
      return n;
    }();
    const std::string today = std::to_string(now.tm_mday) + "." + std::to_string(now.tm_mon + 1) + "." +
                              std::to_string(now.tm_year + 1900) + "-05.30.";
    char name[32];
    std::snprintf(name, sizeof name, "%d.%d.%d-%02d.%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour,
                  t.tm_min >= 30 ? 30 : 0);
    for (const auto& e : fs::directory_iterator(home_ + "ascents")) {
      const std::string f = e.path().filename().string();
      if (f.rfind(today, 0) == 0) {
        fs::rename(e.path(), home_ + "ascents/" + name + "." + f.substr(today.size()));
      } else {
        fs::remove(e.path());
      }
    }
    for (const auto& e : fs::directory_iterator(home_ + "ascents")) {
      fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    info_ = home_ + "ascents/" + name + ".info";
    IniFile cnf(home_ + "OSTREL.CNF");
    for (const auto& [k, v] : gts) cnf.WriteString("GTS", k, Utf8ToCp1251(v));
    cnf.WriteString("AUTO", "Products", Utf8ToCp1251(autoProducts));
    cnf.WriteString("AUTO", "SettleSeconds", "0");
    cnf.Save();
    fs::create_directories(dir_ / "account");
  }

  const std::string& home() const { return home_; }
  const std::string& info() const { return info_; }
  std::string account() const { return dir_ / "account"; }

  // varsel-batch on this station: its exit status, and its standard output and error together.
  std::pair<int, std::string> Run(const std::string& args) const {
    int status = 0;
    std::string out = test::RunCommand(Command(args) + " 2>&1", &status);
    return {status, out};
  }
  std::string Command(const std::string& args) const {
    return "HOME='" + account() + "' LANG=C.UTF-8 '" + std::string(VARSEL_BATCH_EXE) + "' --home '" + home_ + "' " + args;
  }

  std::vector<Row> Rows() const {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((home_ + "journal.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return rows;
    }
    sqlite3_busy_timeout(db, 15000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT product, route, recipients, result, nnn, retry FROM deliveries ORDER BY id", -1, &st,
                       nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
      rows.push_back({text(0), text(1), text(2), text(3), text(4), sqlite3_column_int(st, 5)});
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }
  // Time passing for a retry: the journal's rows moved back.
  void AgeJournal(int minutes) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home_ + "journal.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 15000);
    const std::string sql = "UPDATE deliveries SET time = strftime('%Y-%m-%dT%H:%M:%SZ', time, '-" +
                            std::to_string(minutes) + " minutes')";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  unsigned Nnn() const {
    return static_cast<unsigned>(IniFile(home_ + "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1));
  }
  // The mailed text of a TEMP part or the layer bulletin, as `varsel-batch ttaa` writes it.
  std::string Mailed(const std::string& command) const {
    int status = 0;
    const std::string out = test::RunCommand(Command(command + " '" + info_ + "'"), &status);
    EXPECT_EQ(status, 0);
    return out.substr(out.find("\n\n") + 2);
  }

 private:
  TempDir dir_;
  std::string home_, info_;
};

// What a folder of the hub holds: name → bytes.
std::map<std::string, std::string> Holds(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = ReadBytes(e.path().string());
  return files;
}

std::string HubFolder(const TempDir& dir, const std::string& name) {
  const std::string folder = dir / ("hub/" + name + "/");
  fs::create_directories(folder);
  chmod((dir / "hub").c_str(), 0755);
  test::GiveToFtpAccount(folder);
  return folder;
}

std::string TextName(const std::string& mailed) {
  return GtsBulletinFileName({mailed.substr(0, mailed.find_first_of("\r\n")), "26063", "RUSP", true, 0});
}

TEST(GtsStation, SendCommandsUploadEveryProductAndTheJournalNamesTheHub) {
  TempDir dir;
  test::SftpHub hub(dir / "sshd/");
  const std::string key = dir / "id_ed25519";
  test::MakeKey(key, "ed25519");
  hub.Authorize(key);
  WriteBytes(dir / "known_hosts", hub.KnownHostsLine());
  const std::string folder = HubFolder(dir, "in");
  const std::string address = "sftp://127.0.0.1:" + std::to_string(hub.port()) + folder;
  Station s({{"URL", "sftp://root@127.0.0.1:" + std::to_string(hub.port()) + folder},
             {"Products", "TTAA,TTBB,TTCC,TTDD,СЛОЙ,BUFR-AB,BUFR-ABCD"},
             {"KnownHosts", dir / "known_hosts"},
             {"KeyFile", key}},
            "TTAA");
  const unsigned nnn = s.Nnn();

  std::map<std::string, std::string> expected;
  for (const char* part : {"ttaa", "ttbb", "ttcc", "ttdd", "layer"}) {
    SCOPED_TRACE(part);
    const std::string mailed = s.Mailed(part);
    const auto [status, out] = s.Run(std::string("send-") + part + " '" + s.info() + "'");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Бюллетень передан на узел ГСТ: " + address + TextName(mailed)), std::string::npos) << out;
    expected[TextName(mailed)] = GtsTextBulletin(mailed);
  }
  for (const char* bufr : {"bufr-ab", "bufr-abcd"}) {
    SCOPED_TRACE(bufr);
    const auto [status, out] = s.Run(std::string("send-") + bufr + " '" + s.info() + "'");
    EXPECT_EQ(status, 0) << out;
  }
  // The bulletin files the desk wrote beside the ascent, under their own names.
  for (const auto& e : fs::directory_iterator(s.home() + "ascents")) {
    if (e.path().extension() == ".bin") expected[e.path().filename().string()] = ReadBytes(e.path().string());
  }
  EXPECT_EQ(expected.size(), 7u);
  EXPECT_EQ(Holds(folder), expected);
  EXPECT_EQ(s.Nnn(), nnn + 2);

  const std::vector<Row> rows = s.Rows();
  ASSERT_EQ(rows.size(), 7u);
  for (const Row& r : rows) {
    SCOPED_TRACE(Cp1251ToUtf8(r.product));
    EXPECT_EQ(r.route, "gts");
    EXPECT_EQ(r.recipients, address);  // no user in it
    EXPECT_EQ(r.result, "sent") << r;
  }
  char first[8], second[8];
  std::snprintf(first, sizeof first, "%03u", nnn);
  std::snprintf(second, sizeof second, "%03u", nnn + 1);
  EXPECT_EQ(rows[5].nnn, first);
  EXPECT_EQ(rows[6].nnn, second);
  // Sent once: the journal's guard keeps a second send from the hub.
  const auto [again, out] = s.Run("send-ttaa '" + s.info() + "'");
  EXPECT_NE(again, 0) << out;
  EXPECT_EQ(Holds(folder), expected);
}

TEST(GtsStation, TheWindowSaysWhereTheBulletinWent) {
  TempDir dir;
  test::FtpHub hub(dir.path(), dir / "hub");
  const std::string folder = HubFolder(dir, "in");
  Station s({{"URL", "ftp://127.0.0.1:" + std::to_string(hub.port()) + "/in/"}, {"Products", "СЛОЙ"}}, "TTAA");
  const test::HubAccount account = test::FtpTestAccount();
  WriteBytes(s.account() + "/.netrc", "machine 127.0.0.1 login " + account.user + " password " + account.password + "\n");
  const std::string mailed = s.Mailed("layer");
  test::ScopedEnv home("HOME", s.account());

  ScriptedDialogs dialogs;
  SystemClock clock;
  FakeWindowView view;
  MainWindowModel model(s.home(), dialogs, clock, view);
  ASSERT_TRUE(model.FormCreate());
  view.nextChoice = s.info();
  model.btnAscentClick();
  ASSERT_TRUE(model.AscentSelected());
  // The renamed ascent's reports keep the sample's day: the check asks, and is answered yes.
  dialogs.Clear();
  dialogs.Queue(Answer::Yes);
  model.btnSendClick(static_cast<int>(Product::Layer));
  std::vector<std::string> messages;
  for (const ScriptedDialogs::Shown& b : dialogs.shown()) {
    if (b.kind == ScriptedDialogs::Kind::Message) messages.push_back(b.text);
  }
  EXPECT_EQ(messages, std::vector<std::string>{"Бюллетень передан на узел ГСТ: ftp://127.0.0.1:" +
                                               std::to_string(hub.port()) + "/in/" + TextName(mailed)});
  EXPECT_EQ(Holds(folder), (std::map<std::string, std::string>{{TextName(mailed), GtsTextBulletin(mailed)}}));
}

TEST(GtsStation, ARefusedSectionIsShownAndItsProductsLeaveByNoOtherRoute) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> gts;
    const char* told;
    bool ttbbMailed;  // a product the section does not name goes by mail as before
  };
  const Case cases[] = {
      {"plain ftp to another host", {{"URL", "ftp://hub.example.ru/in/"}, {"Products", "TTAA"}},
       "[GTS] URL: без шифрования (ftp://)", true},
      {"products unreadable", {{"URL", "ftps://hub.example.ru/in/"}, {"Products", "TTAA,TTEE"}},
       "[GTS] Products: неизвестный продукт «TTEE»", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station s(c.gts, "TTAA");
    const auto [status, out] = s.Run("send-ttaa '" + s.info() + "'");
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find(c.told), std::string::npos) << out;
    ASSERT_EQ(s.Rows().size(), 1u);
    EXPECT_EQ(s.Rows()[0].route, "gts");
    EXPECT_EQ(s.Rows()[0].result, "failed");
    // The demo station mails into its outbox: TTAA did not go there instead.
    EXPECT_TRUE(fs::is_empty(s.home() + "outbox"));
    const auto [ttbb, ttbbOut] = s.Run("send-ttbb '" + s.info() + "'");
    EXPECT_EQ(ttbb == 0, c.ttbbMailed) << ttbbOut;
    EXPECT_EQ(fs::is_empty(s.home() + "outbox"), !c.ttbbMailed);
  }
}

TEST(GtsStation, AnUploadCutMidwayIsRetriedByTheWatcherAndDeliversOnce) {
  TempDir dir;
  test::FtpHub hub(dir.path(), dir / "hub");
  const std::string folder = HubFolder(dir, "in");
  // Every upload cut as it starts, then the hub back.
  test::CuttingProxy proxy(hub.port(), {.atCommand = "STOR", .every = true});
  Station s({{"URL", "ftp://127.0.0.1:" + std::to_string(proxy.port()) + "/in/"},
             {"Products", "TTAA,BUFR-AB"},
             {"Timeout", "5"}},
            "TTAA,BUFR-AB");
  const test::HubAccount account = test::FtpTestAccount();
  WriteBytes(s.account() + "/.netrc", "machine 127.0.0.1 login " + account.user + " password " + account.password + "\n");
  const unsigned nnn = s.Nnn();

  auto [status, out] = s.Run("watch --once");
  EXPECT_EQ(status, 0) << out;
  const std::string address = "ftp://127.0.0.1:" + std::to_string(proxy.port()) + "/in/";
  std::vector<Row> rows = s.Rows();
  ASSERT_EQ(rows.size(), 2u) << out;
  for (const Row& r : rows) {
    EXPECT_EQ(r.route, "gts");
    EXPECT_EQ(r.recipients, address);
    EXPECT_EQ(r.result, "failed") << r;
    EXPECT_EQ(r.retry, 1) << r;
    EXPECT_EQ(r.nnn, "");
  }
  EXPECT_EQ(s.Nnn(), nnn) << "an undelivered bulletin gives its number back";
  EXPECT_EQ(s.Run("status").first, 1);
  for (const auto& [name, bytes] : Holds(folder)) EXPECT_EQ(name.front(), '.') << "only under a lock name: " << name;

  proxy.SetCutting(false);
  s.AgeJournal(2);
  std::tie(status, out) = s.Run("watch --once");
  EXPECT_EQ(status, 0) << out;
  rows = s.Rows();
  ASSERT_EQ(rows.size(), 4u) << out;
  EXPECT_EQ(rows[2].result, "sent");
  EXPECT_EQ(rows[3].result, "sent");
  EXPECT_EQ(Holds(folder).size(), 2u) << "each once, and no lock name left";
  EXPECT_EQ(s.Nnn(), (nnn + 1) % 1000);
  const int connections = proxy.connections();
  std::tie(status, out) = s.Run("watch --once");
  EXPECT_EQ(proxy.connections(), connections) << "nothing is sent twice";
  EXPECT_EQ(s.Rows().size(), 4u);
  std::tie(status, out) = s.Run("status");
  EXPECT_EQ(status, 0) << out;
}

TEST(GtsStation, ALostRenameAnswerIsJournaledUnknownAndNotSentAgain) {
  TempDir dir;
  test::FtpHub hub(dir.path(), dir / "hub");
  const std::string folder = HubFolder(dir, "in");
  test::CuttingProxy proxy(hub.port(), {.atCommand = "RNTO"});
  Station s({{"URL", "ftp://127.0.0.1:" + std::to_string(proxy.port()) + "/in/"}, {"Products", "BUFR-AB"}, {"Timeout", "5"}},
            "BUFR-AB");
  const test::HubAccount account = test::FtpTestAccount();
  WriteBytes(s.account() + "/.netrc", "machine 127.0.0.1 login " + account.user + " password " + account.password + "\n");
  const unsigned nnn = s.Nnn();

  auto [status, out] = s.Run("send-bufr-ab '" + s.info() + "'");
  EXPECT_NE(status, 0) << out;
  EXPECT_TRUE(proxy.cutDone());
  ASSERT_EQ(s.Rows().size(), 1u);
  EXPECT_EQ(s.Rows()[0].result, "unknown") << s.Rows()[0];
  EXPECT_EQ(s.Rows()[0].retry, 0);
  // The hub may hold it: the number stays used.
  EXPECT_EQ(s.Nnn(), nnn + 1);
  EXPECT_EQ(Holds(folder).size(), 1u);
  // Neither the watcher nor a send without the operator's word sends it again.
  std::tie(status, out) = s.Run("watch --once");
  std::tie(status, out) = s.Run("send-bufr-ab '" + s.info() + "'");
  EXPECT_NE(status, 0) << out;
  EXPECT_EQ(s.Rows().size(), 1u);
  EXPECT_EQ(proxy.connections(), 1);
  std::tie(status, out) = s.Run("status");
  EXPECT_EQ(status, 2) << out;
}

TEST(GtsStation, ProcessesStartingAtOnceUploadAProductOnce) {
  TempDir dir;
  test::FtpHub hub(dir.path(), dir / "hub");
  for (int trial = 0; trial < 5; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::string folder = HubFolder(dir, "in" + std::to_string(trial));
    test::CuttingProxy proxy(hub.port(), {});
    Station s({{"URL", "ftp://127.0.0.1:" + std::to_string(proxy.port()) + "/in" + std::to_string(trial) + "/"},
               {"Products", "TTAA,BUFR-AB"}},
              "TTAA");
    const test::HubAccount account = test::FtpTestAccount();
    WriteBytes(s.account() + "/.netrc", "machine 127.0.0.1 login " + account.user + " password " + account.password + "\n");
    // Four processes on a station whose journal does not exist yet.
    std::string all;
    for (int i = 0; i < 4; ++i) {
      all += s.Command(std::string("--resend no ") + (i % 2 ? "send-bufr-ab '" : "send-ttaa '") + s.info() + "'") +
             " >/dev/null 2>&1 & ";
    }
    test::RunCommand(all + "wait");
    EXPECT_EQ(proxy.connections(), 2);
    EXPECT_EQ(Holds(folder).size(), 2u);
    int sent = 0;
    for (const Row& r : s.Rows()) sent += r.result == "sent";
    EXPECT_EQ(sent, 2);
  }
}

}  // namespace
}  // namespace varsel
