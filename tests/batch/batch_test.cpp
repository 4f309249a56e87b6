// varsel-batch: the same bytes as the window's buttons, every option, the exit statuses, and
// two sending processes on one station never sharing a sequence number.
#include "batch/batch.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>
#include <sys/stat.h>

#include "app/window_model.h"
#include "bulletins/compose.h"
#include "bulletins/dispatcher.h"
#include "station/clock.h"
#include "mail/mail_test_support.h"
#include "support/bufr_decode.h"
#include "support/fake_window_view.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/error.h"
#include "util/inifile.h"

namespace fs = std::filesystem;

namespace varsel {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A copy of a demo station with its today-ascent dated 14.12.2026 (any date works for batch).
struct Station {
  TempDir dir;
  std::string info;
  explicit Station(const std::string& demo = "demo") {
    const std::string src = std::string(VARSEL_SOURCE_DIR) + "/" + demo + "/";
    WriteBytes(dir / "OSTREL.CNF", ReadBytes(src + "OSTREL.CNF"));
    WriteBytes(dir / "ASCVAR.CNF", ReadBytes(src + "ASCVAR.CNF"));
    IniFile cnf(dir / "OSTREL.CNF");
    cnf.WriteString("OPTIONS", "SendingBUFRPath", "");
    cnf.WriteString("OPTIONS", "Src", dir.path());
    cnf.Save();
    for (const auto& e : fs::directory_iterator(src + "ascents")) {
      std::string name = e.path().filename().string();
      if (name.rfind("D0-", 0) == 0) {
        WriteBytes(dir / ("ascents/14.12.2026-" + name.substr(3)), ReadBytes(e.path().string()));
      }
    }
    info = dir / "ascents/14.12.2026-05.30.info";
  }
  std::string File(const std::string& ext) const { return dir / ("ascents/14.12.2026-05.30" + ext); }
};

struct Result {
  int status;
  std::string out, err;
};

Result Batch(const Station& s, std::vector<std::string> args) {
  args.insert(args.begin(), {"--home", s.dir.path()});
  std::ostringstream out, err;
  int status = RunBatch(args, "", out, err);
  return {status, out.str(), err.str()};
}

// The window on the same station: model, fake controls, scripted operator.
struct Window {
  ScriptedDialogs dialogs;
  SystemClock clock;
  FakeWindowView view;
  MainWindowModel model;
  explicit Window(const Station& s) : model(s.dir.path(), dialogs, clock, view) {
    EXPECT_TRUE(model.FormCreate());
    view.nextChoice = s.info;
    model.btnAscentClick();
    EXPECT_TRUE(model.AscentSelected());
  }
};

TEST(Batch, ComposeCommandsGiveTheWindowsBytes) {
  Station s;
  Window w(s);
  struct Row {
    const char* command;
    Product tag;
    std::vector<std::string> options;
    std::string bbb;
  } rows[] = {
      {"ttaa", Product::TTAA, {}, ""},          {"ttbb", Product::TTBB, {}, ""},
      {"ttcc", Product::TTCC, {}, ""},          {"ttdd", Product::TTDD, {}, ""},
      {"layer", Product::Layer, {}, ""},        {"ttaa", Product::TTAA, {"--bbb", "CCB"}, "CCB"},
      {"layer", Product::Layer, {"--bbb", "RRA"}, "RRA"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command + std::string(" ") + r.bbb);
    std::vector<std::string> args = r.options;
    args.insert(args.end(), {r.command, s.info});
    Result got = Batch(s, args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    ComposedMail m =
        r.tag == Product::Layer
            ? ComposeLayerBulletin(w.model.settings, w.model.record(), r.bbb)
            : ComposeTempPart(static_cast<int>(r.tag), w.model.RaRaPosition() == 3 ? 58 : -1, w.model.settings,
                              w.model.record(), r.bbb, w.dialogs);
    EXPECT_EQ(got.out, m.subject + "\n\n" + m.body);
  }
}

TEST(Batch, RadiosondeOptionReachesThe31313Group) {
  Station s;
  Result a = Batch(s, {"--radiosonde", "0", "ttbb", s.info});
  Result b = Batch(s, {"ttbb", s.info});  // ASCVAR.CNF: position 3, code 58
  // 31313 s rara sasa: the code is the second and third digit of the group after 31313.
  auto group = [](std::string text) {
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    size_t p = text.find("31313 ");
    return p == std::string::npos ? std::string() : text.substr(p + 6, 5);
  };
  EXPECT_EQ(group(a.out).substr(1, 2), "16") << group(a.out);
  EXPECT_EQ(group(b.out).substr(1, 2), "58") << group(b.out);
}

TEST(Batch, BufrCommandsGiveTheWindowsBulletin) {
  Station s;
  Window w(s);
  w.model.settings.SendingEMail = false;  // the window only stores the file (no folder set)
  for (Product product : {Product::BufrAB, Product::BufrABCD}) {
    SCOPED_TRACE(static_cast<int>(product));
    const std::optional<BufrProduct> made = w.model.dispatcher().MakeBufr(
        {product, {}, w.model.RaRaPosition(), w.model.settings.NNN}, w.model.record());
    ASSERT_TRUE(made && made->ready);
    std::string windowBytes = ReadBytes(made->path);
    Result got = Batch(s, {product == Product::BufrAB ? "bufr-ab" : "bufr-abcd", s.info});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, made->path + "\n");
    EXPECT_EQ(ReadBytes(made->path), windowBytes);
  }
}

// An error names its place on its stderr line: here the station line of another station's table.
TEST(Batch, ErrorLineNamesThePlace) {
  Station s;
  std::string t = ReadBytes(s.File(".tae3"));
  const size_t at = t.find("26063");
  ASSERT_NE(at, std::string::npos);
  WriteBytes(s.File(".tae3"), t.replace(at, 5, "99999"));
  Result got = Batch(s, {"bufr-abcd", s.info});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err.substr(0, got.err.find('\n')),
            "Ошибка заголовка: " + s.info + ":Не та станция! [" + s.File(".tae3") + ":2]");
}

// A line of garbage in the middle of the ascent's TAE-3 table.
void PutBadLine(const Station& s) {
  std::string t = ReadBytes(s.File(".tae3"));
  size_t p = t.find("\n", t.size() / 2);
  WriteBytes(s.File(".tae3"), t.substr(0, p + 1) + "x@#!garbage line\r\n" + t.substr(p + 1));
}

TEST(Batch, AnswersToTheProductRunsQuestions) {
  struct Row {
    const char* name;
    std::string demo;
    std::function<void(const Station&)> prepare;
    std::vector<std::string> options;
    int status;
    std::string errStart;  // first line of stderr ("" = silent)
    std::function<void(const Station&, const Result&)> check;
  } rows[] = {
      {"existing file replaced", "demo",
       [](const Station& s) { ASSERT_EQ(Batch(s, {"bufr-ab", s.info}).status, 0); },
       {"--existing", "replace"}, 0,
       "Предупреждение: Файл с этими данными уже существует:", nullptr},
      {"existing file reused as it is", "demo",
       [](const Station& s) {
         ASSERT_EQ(Batch(s, {"bufr-ab", s.info}).status, 0);
         WriteBytes(s.dir / "ascents/A_IUKS01RUSP140600_26063.bin", "old");
       },
       {"--existing", "reuse"}, 0, "Предупреждение: Файл с этими данными уже существует:",
       [](const Station& s, const Result&) {
         EXPECT_EQ(ReadBytes(s.dir / "ascents/A_IUKS01RUSP140600_26063.bin"), "old");
       }},
      {"existing file: cancel", "demo",
       [](const Station& s) { ASSERT_EQ(Batch(s, {"bufr-ab", s.info}).status, 0); },
       {"--existing", "cancel"}, 1, "Предупреждение: Файл с этими данными уже существует:",
       nullptr},
      {"no surface layer: stop (default)", "demo",
       [](const Station& s) { fs::remove(s.File(".GROUND")); }, {}, 1,
       "Нет файла GLAYER(LAYER)!: Продолжить формирование BUFR?", nullptr},
      {"no surface layer: continue", "demo",
       [](const Station& s) { fs::remove(s.File(".GROUND")); },
       {"--no-surface-layer", "continue"}, 0,
       "Нет файла GLAYER(LAYER)!: Продолжить формирование BUFR?", nullptr},
      {"bad line: cancel (default)", "demo",
       PutBadLine,
       {}, 1, "!Ошибка чтения ТАЭ-3!", nullptr},
      {"bad line: continue", "demo",
       PutBadLine,
       {"--on-read-error", "continue", "bufr-abcd"}, 0, "!Ошибка чтения ТАЭ-3!", nullptr},
      {"bad line: stop", "demo",
       PutBadLine,
       {"--on-read-error", "stop", "bufr-abcd"}, 0, "!Ошибка чтения ТАЭ-3!", nullptr},
      {"radiosonde differs: cancel (default)", "demo-profile", nullptr,
       {"--radiosonde", "0"}, 1, "Предупреждение: В файле prof код радиозонда:88", nullptr},
      {"radiosonde differs: keep the chosen 29", "demo-profile", nullptr,
       {"--radiosonde", "0", "--radiosonde-mismatch", "keep"}, 0,
       "Предупреждение: В файле prof код радиозонда:88",
       [](const Station&, const Result& r) {
         auto b = test::DecodeBulletinFile(r.out.substr(0, r.out.size() - 1));
         EXPECT_EQ(b.bufr.Get("radiosondeType"), 29);
       }},
      {"radiosonde differs: take the file's 88", "demo-profile", nullptr,
       {"--radiosonde", "0", "--radiosonde-mismatch", "file"}, 0,
       "Предупреждение: В файле prof код радиозонда:88",
       [](const Station&, const Result& r) {
         auto b = test::DecodeBulletinFile(r.out.substr(0, r.out.size() - 1));
         EXPECT_EQ(b.bufr.Get("radiosondeType"), 88);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s(r.demo);
    if (r.prepare) r.prepare(s);
    std::vector<std::string> args = r.options;
    bool hasCommand = !args.empty() && args.back().rfind("bufr", 0) == 0;
    if (!hasCommand) args.push_back("bufr-ab");
    args.push_back(s.info);
    Result got = Batch(s, args);
    EXPECT_EQ(got.status, r.status) << got.err;
    EXPECT_EQ(got.err.substr(0, r.errStart.size()), r.errStart) << got.err;
    if (r.status == 0) {
      EXPECT_EQ(got.out.back(), '\n');
    }
    if (r.check) r.check(s, got);
  }
}

TEST(Batch, UsageAndRefusals) {
  Station s;
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string errContains;
  } rows[] = {
      {"no arguments", {}, 2, "не задана КОМАНДА; справка: varsel-batch --help"},
      {"unknown command", {"ttee", "x.info"}, 2, "неизвестная команда: ttee"},
      {"unknown option", {"--fast", "ttaa", "x.info"}, 2, "неизвестный параметр: --fast"},
      {"bad BBB", {"--bbb", "CC1", "ttaa", "x.info"}, 2, "неверное значение --bbb: CC1"},
      {"bad radiosonde", {"--radiosonde", "6", "ttaa", "x.info"}, 2,
       "неверное значение --radiosonde: 6"},
      {"bad answer", {"--existing", "maybe", "bufr-ab", "x.info"}, 2,
       "неверное значение --existing: maybe"},
      {"missing value", {"ttaa", "x.info", "--home"}, 2, "нет значения для --home"},
      {"not an index file", {"ttaa", "/tmp/a.txt"}, 1, "/tmp/a.txt не индексный файл выпуска"},
      {"no time in the name", {"ttaa", s.dir / "ascent.info"}, 1,
       s.dir / "ascent.info не могу определить срок!!!"},
      {"compact name on system 1", {"ttaa", s.dir / "20261214-0530.info"}, 1,
       s.dir / "20261214-0530.info не могу определить срок!!!"},
      {"conversion error", {"ttaa", s.dir / "14.12.2026-0600.info"}, 1, "Ошибка преобразования: "},
      {"no TEMP file", {"ttaa", s.dir / "14.12.2026-06.00.info"}, 1, ""},
  };
  // Index files that are there, so that their names are what is refused.
  for (const char* name : {"ascent.info", "20261214-0530.info", "14.12.2026-0600.info", "14.12.2026-06.00.info"}) {
    WriteBytes(s.dir / name, "info\r\n");
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> args = r.args;
    if (std::string(r.name) != "no arguments" && std::string(r.name) != "missing value") {
      args.insert(args.begin(), {"--home", s.dir.path()});
    }
    std::ostringstream out, err;
    int status = RunBatch(args, "", out, err);
    EXPECT_EQ(status, r.status);
    EXPECT_NE(err.str().find(r.errContains), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunBatch({"--help"}, "", out, err), 0);
  EXPECT_NE(out.str().find("--radiosonde-mismatch keep|file|cancel"), std::string::npos);
  EXPECT_NE(out.str().find("deliver as the button does"), std::string::npos);
}

TEST(Batch, SendCommandsDeliverAndStepTheSequenceNumber) {
  Station s;
  for (const char* c : {"send-ttaa", "send-ttbb", "send-ttcc", "send-ttdd", "send-layer",
                        "send-bufr-ab", "send-bufr-abcd"}) {
    SCOPED_TRACE(c);
    std::vector<std::string> args{c, s.info};
    if (std::string(c) == "send-bufr-abcd") args.insert(args.begin(), {"--existing", "replace"});
    Result r = Batch(s, args);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(s.dir / "outbox")) files += e.path().extension() == ".eml";
  EXPECT_EQ(files, 7u);
  EXPECT_EQ(IniFile(s.dir / "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1), 19);  // 17 + 2
  // A failed delivery leaves NNN as it was.
  IniFile cnf(s.dir / "OSTREL.CNF");
  cnf.WriteString("MAIL", "Client", "no-such-client");
  cnf.Save();
  Result failed = Batch(s, {"--resend", "yes", "send-bufr-ab", s.info});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("Ошибка отправки!"), std::string::npos);
  EXPECT_EQ(IniFile(s.dir / "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1), 19);
}

TEST(Batch, SendBufrHiResDeliversEveryLevelOfTheDemoAscentAndStepsTheNumberOnce) {
  Station s("demo-profile");
  const std::string info = s.dir / "ascents/14.12.2026-11.30.info";
  const long long nnn = IniFile(s.dir / "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1);
  Result r = Batch(s, {"--radiosonde-mismatch", "keep", "send-bufr-hires", info});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(IniFile(s.dir / "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1), (nnn + 1) % 1000);

  std::vector<fs::path> mails;
  for (const auto& e : fs::directory_iterator(s.dir / "outbox")) mails.push_back(e.path());
  ASSERT_EQ(mails.size(), 1u);
  TempDir parts;
  test::RunCommand("/usr/bin/python3 '" + test::Fixture("mail/mail_summary.py") + "' '" +
                   mails[0].string() + "' '" + parts.path() + "'");
  const std::string bulletin = ReadBytes(parts / "part-1");
  const test::BulletinParts envelope = test::SplitBulletin(bulletin);
  const test::DecodedBufr bufr = test::DecodeBufrMessage(envelope.message);
  EXPECT_EQ(bufr.diagnostics, "");
  EXPECT_EQ(bufr.Get("extendedDelayedDescriptorReplicationFactor"), 4500);
  EXPECT_EQ(bufr.Levels().size(), 4500u);
  // The station's own sonde-system codes from [BUFR].
  EXPECT_EQ(bufr.Get("solarAndInfraredRadiationCorrection"), 4);
  EXPECT_EQ(bufr.Get("trackingTechniqueOrStatusOfSystem"), 8);
  EXPECT_EQ(bufr.Get("measuringEquipmentType"), 7);

  // Without a WIGOS identifier the product is refused: no file, no number used.
  IniFile cnf(s.dir / "OSTREL.CNF");
  cnf.WriteString("BUFR", "WIGOSId", "");
  cnf.Save();
  Result refused = Batch(s, {"--existing", "replace", "bufr-hires", info});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("WIGOSId"), std::string::npos) << refused.err;
  EXPECT_EQ(IniFile(s.dir / "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1), (nnn + 1) % 1000);
}

TEST(Batch, TwoProcessesNeverShareASequenceNumber) {
  Station s;
  // --resend yes: the journal lets both go, so both numbers are taken at once.
  const std::string cmd = std::string("'") + VARSEL_BATCH_EXE + "' --home '" + s.dir.path() +
                          "' --resend yes send-bufr-ab '" + s.info + "' 2>&1";
  int st1 = -1, st2 = -1;
  std::string out1, out2;
  std::thread a([&] { out1 = test::RunCommand(cmd, &st1); });
  std::thread b([&] { out2 = test::RunCommand(cmd, &st2); });
  a.join();
  b.join();
  EXPECT_EQ(st1, 0) << out1;
  EXPECT_EQ(st2, 0) << out2;
  EXPECT_EQ(IniFile(s.dir / "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1), 19);
  // Each message carries its own number in the bulletin's envelope.
  std::vector<std::string> numbers;
  for (const auto& e : fs::directory_iterator(s.dir / "outbox")) {
    std::string eml = ReadBytes(e.path().string());
    TempDir parts;
    test::RunCommand("/usr/bin/python3 '" + test::Fixture("mail/mail_summary.py") + "' '" +
                     e.path().string() + "' '" + parts.path() + "'");
    numbers.push_back(test::SplitBulletin(ReadBytes(parts / "part-1")).seqNum);
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::string>{"017", "018"}));
}

}  // namespace
}  // namespace varsel

namespace varsel {
namespace {

long long Nnn(const Station& s) { return IniFile(s.dir / "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1); }

size_t Mails(const Station& s) {
  size_t n = 0;
  if (!fs::exists(s.dir / "outbox")) return 0;
  for (const auto& e : fs::directory_iterator(s.dir / "outbox")) n += e.path().extension() == ".eml";
  return n;
}

// Runs the real program (another process), with `env` before it on the command line.
Result Exe(const Station& s, const std::string& args, const std::string& env = "") {
  TempDir errDir;
  int status = -1;
  std::string out = test::RunCommand(env + " '" + VARSEL_BATCH_EXE + "' --home '" + s.dir.path() +
                                         "' " + args + " 2>'" + (errDir / "err") + "'",
                                     &status);
  return {status, out, ReadBytes(errDir / "err")};
}

std::vector<std::string> CsvLines(const std::string& csv) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < csv.size()) {
    size_t end = csv.find("\r\n", at);
    lines.push_back(csv.substr(at, end - at));
    at = end == std::string::npos ? csv.size() : end + 2;
  }
  return lines;
}

TEST(BatchJournal, DuplicatesAreRefusedUnlessResentOrCorrected) {
  Station s;
  EXPECT_EQ(Batch(s, {"send-ttaa", s.info}).status, 0);
  Result again = Batch(s, {"send-ttaa", s.info});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("TTAA этого выпуска уже отправлен"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("--resend yes"), std::string::npos);
  EXPECT_EQ(Mails(s), 1u);
  EXPECT_EQ(Batch(s, {"--resend", "yes", "send-ttaa", s.info}).status, 0) ;
  EXPECT_EQ(Mails(s), 2u);

  EXPECT_EQ(Batch(s, {"send-bufr-ab", s.info}).status, 0);
  EXPECT_EQ(Nnn(s), 18);
  Result bufr = Batch(s, {"send-bufr-ab", s.info});
  EXPECT_EQ(bufr.status, 1);
  EXPECT_NE(bufr.err.find("BUFR-AB этого выпуска уже отправлен"), std::string::npos) << bufr.err;
  EXPECT_NE(bufr.err.find("(NNN 017)"), std::string::npos);
  EXPECT_EQ(Nnn(s), 18);  // a refused send uses no number
  EXPECT_EQ(Batch(s, {"--bbb", "CCA", "send-bufr-ab", s.info}).status, 0);
  EXPECT_EQ(Nnn(s), 19);

  Result csv = Batch(s, {"journal", "--format", "csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> lines = CsvLines(csv.out);
  ASSERT_EQ(lines.size(), 5u) << csv.out;  // refused sends write nothing
  EXPECT_EQ(lines[0], "time,station,ascent,obs_time,product,bbb,nnn,heading,file,sha256,route,"
                      "recipients,result,detail,message_id,received");
  EXPECT_NE(lines[1].find(",BUFR-AB,CCA,018,"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(",outbox,"), std::string::npos);
  EXPECT_NE(lines[1].find(",sent,"), std::string::npos);
  Result text = Batch(s, {"journal", "--since", "2000-01-01"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("TTAA"), std::string::npos);
  EXPECT_EQ(Batch(s, {"journal", "--since", "1.1.2000"}).status, 2);
}

// The window and varsel-batch run the same transaction: the same product gives the same row,
// route, recipients, heading, result and detail (with the failure's place) alike.
TEST(BatchJournal, WindowAndBatchWriteTheSameRows) {
  Station s;
  auto setOutbox = [&](const std::string& path) {
    IniFile cnf(s.dir / "OSTREL.CNF");
    cnf.WriteString("MAIL", "OutboxPath", path);
    cnf.Save();
  };
  // Without time: the rows must agree in every other field.
  auto withoutTime = [](const std::string& line) { return line.substr(line.find(',')); };

  WriteBytes(s.dir / "blocked", "");  // a file where the outbox folder should be
  setOutbox(s.dir / "blocked");
  {
    Window w(s);
    w.model.btnSendClick(2);  // TTBB
    EXPECT_EQ(w.dialogs.Texts(), std::vector<std::string>{"Ошибка отправки!"});
  }
  const Result failed = Batch(s, {"send-ttbb", s.info});
  EXPECT_EQ(failed.status, 1);
  setOutbox("outbox");
  {
    Window w(s);
    w.model.btnSendClick(5);  // СЛОЙ
  }
  EXPECT_EQ(Batch(s, {"--resend", "yes", "send-layer", s.info}).status, 0);

  const std::vector<std::string> lines = CsvLines(Batch(s, {"journal", "--format", "csv"}).out);
  ASSERT_EQ(lines.size(), 5u);  // newest first: batch СЛОЙ, window СЛОЙ, batch TTBB, window TTBB
  EXPECT_EQ(withoutTime(lines[1]), withoutTime(lines[2]));
  EXPECT_EQ(withoutTime(lines[3]), withoutTime(lines[4]));
  EXPECT_NE(lines[1].find(",СЛОЙ,,,UXRS01 RUSP"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(",outbox,"), std::string::npos) << lines[1];
  EXPECT_NE(lines[3].find(",TTBB,"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find(",outbox,"), std::string::npos) << lines[3];
  // The failure with its kind, its text and its place.
  const std::string folder = s.dir / "blocked/";
  EXPECT_NE(lines[3].find(",failed,Ошибка отправки: Нет папки исходящей почты: " + folder + ": "),
            std::string::npos)
      << lines[3];
  // The detail is the last field but the publication's two (message id, receipt), empty here.
  EXPECT_EQ(lines[3].substr(lines[3].size() - folder.size() - 4), "[" + folder + "],,");
}

// A journal that cannot be opened cannot tell whether the product left before: varsel-batch
// refuses (exit 1, the file named) unless --resend yes says to send without the guard. The
// damaged file is left as it is.
TEST(BatchJournal, DamagedJournalRefusesUnlessResendYes) {
  Station s;
  const std::string garbage = "this is no database\n" + std::string(5000, '\x01');
  WriteBytes(s.dir / "journal.sqlite", garbage);
  Result refused = Batch(s, {"send-bufr-ab", s.info});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("Журнал отправок " + s.dir / "journal.sqlite" + " недоступен"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--resend yes"), std::string::npos) << refused.err;
  EXPECT_EQ(Mails(s), 0u);
  EXPECT_EQ(Nnn(s), 17);

  Result sent = Batch(s, {"--resend", "yes", "send-bufr-ab", s.info});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(Mails(s), 1u);
  EXPECT_EQ(Nnn(s), 18);
  EXPECT_EQ(ReadBytes(s.dir / "journal.sqlite"), garbage);
  EXPECT_EQ(Batch(s, {"journal"}).status, 1);
}

TEST(BatchJournal, ProcessesAtOnceSendEachProductOnce) {
  Station s;
  Result r[4];
  {
    std::thread a([&] { r[0] = Exe(s, "send-ttaa '" + s.info + "'"); });
    std::thread b([&] { r[1] = Exe(s, "send-ttaa '" + s.info + "'"); });
    std::thread c([&] { r[2] = Exe(s, "send-ttbb '" + s.info + "'"); });
    std::thread d([&] { r[3] = Exe(s, "send-layer '" + s.info + "'"); });
    a.join();
    b.join();
    c.join();
    d.join();
  }
  // The same product once: one of the two is refused, as delivered or as being sent.
  EXPECT_EQ(r[0].status + r[1].status, 1) << r[0].err << r[1].err;
  const std::string& refused = r[0].status ? r[0].err : r[1].err;
  EXPECT_NE(refused.find("TTAA этого выпуска уже отправл"), std::string::npos) << refused;
  EXPECT_EQ(r[2].status, 0) << r[2].err;
  EXPECT_EQ(r[3].status, 0) << r[3].err;
  EXPECT_EQ(Mails(s), 3u);
  const std::vector<std::string> lines = CsvLines(Batch(s, {"journal", "--format", "csv"}).out);
  EXPECT_EQ(lines.size(), 4u);
}

TEST(BatchMail, DesktopMailClientNeedsTheOperatorsWord) {
  Station s;
  IniFile cnf(s.dir / "OSTREL.CNF");
  cnf.WriteString("MAIL", "Client", "xdg-email");
  cnf.Save();
  TempDir log;
  const std::string env = "PATH='" + test::Fixture("mail") + ":/usr/bin:/bin' XDG_EMAIL_LOG='" +
                          (log / "args") + "'";
  Result missing = Exe(s, "send-bufr-ab '" + s.info + "'", env);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--sent yes|no"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(log / "args"));  // nothing handed on

  Result no = Exe(s, "--sent no send-bufr-ab '" + s.info + "'", env);
  EXPECT_EQ(no.status, 1) << no.err;
  EXPECT_TRUE(fs::exists(log / "args"));
  EXPECT_EQ(Nnn(s), 17);
  Result yes = Exe(s, "--sent yes send-bufr-ab '" + s.info + "'", env);
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(Nnn(s), 18);
  // TEMP parts are not asked about.
  EXPECT_EQ(Exe(s, "send-ttaa '" + s.info + "'", env).status, 0);
}

// The high-resolution bulletin through each way out besides the outbox: a real SMTP server,
// the sending folder and the desktop mail client. Each delivers the stored _HR.bin file byte for
// byte and uses one number.
TEST(BatchMail, HighResolutionBulletinThroughEveryClient) {
  TempDir received;
  test::SmtpSink server(received.path());
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;  // "SECTION/Key", value
    std::string options;
  };
  const Row rows[] = {
      {"smtp",
       {{"MAIL/Client", "smtp"}, {"MAIL/SMTPServer", server.url()}, {"MAIL/SMTPTLS", "0"},
        {"MAIL/SMTPFrom", "aero@26063.example"}},
       ""},
      {"sending folder", {{"OPTIONS/SendingEMail", "0"}, {"OPTIONS/SendingBUFRPath", "send/"}}, ""},
      {"xdg-email", {{"MAIL/Client", "xdg-email"}}, "--sent yes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Station s("demo-profile");
    const std::string info = s.dir / "ascents/14.12.2026-11.30.info";
    IniFile cnf(s.dir / "OSTREL.CNF");
    for (const auto& [key, value] : row.keys) {
      const size_t slash = key.find('/');
      cnf.WriteString(key.substr(0, slash), key.substr(slash + 1),
                      value == "send/" ? s.dir / "send/" : value);
    }
    cnf.Save();
    fs::create_directory(s.dir / "send");
    TempDir log;
    const long long nnn = Nnn(s);
    Result r = Exe(s, row.options + " --radiosonde-mismatch keep send-bufr-hires '" + info + "'",
                   "PATH='" + test::Fixture("mail") + ":/usr/bin:/bin' XDG_EMAIL_LOG='" +
                       (log / "args") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Nnn(s), (nnn + 1) % 1000);
    const std::string stored = s.dir / "ascents/A_IUSS51RUSP141200_26063_HR.bin";
    ASSERT_TRUE(fs::exists(stored)) << r.out;
    const std::string bulletin = ReadBytes(stored);
    EXPECT_EQ(test::DecodeBufrMessage(test::SplitBulletin(bulletin).message).Levels().size(),
              4500u);
    std::string delivered;
    if (std::string(row.name) == "smtp") {
      TempDir parts;
      test::RunCommand("/usr/bin/python3 '" + test::Fixture("mail/mail_summary.py") + "' '" +
                       (received / "msg-1.eml") + "' '" + parts.path() + "'");
      delivered = ReadBytes(parts / "part-1");
    } else if (std::string(row.name) == "sending folder") {
      delivered = ReadBytes(s.dir / "send/A_IUSS51RUSP141200_26063_HR.bin");
    } else {
      const std::string args = ReadBytes(log / "args");
      EXPECT_NE(args.find(stored), std::string::npos) << args;  // the attachment handed on
      delivered = bulletin;
    }
    EXPECT_TRUE(delivered == bulletin);
  }
}

// Write faults of ASCVAR.CNF and of the sending folder: each shown with the path and the
// system's reason, nothing delivered, the old file intact, no temporary file left, NNN kept.
TEST(BatchFaults, NothingLeavesWithoutItsNumber) {
  auto noTemporaries = [](const Station& s) {
    for (const auto& e : fs::directory_iterator(s.dir.path())) {
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
  };
  {
    SCOPED_TRACE("a folder in place of ASCVAR.CNF");
    Station s;
    fs::remove(s.dir / "ASCVAR.CNF");
    fs::create_directory(s.dir / "ASCVAR.CNF");
    Result r = Batch(s, {"send-bufr-ab", s.info});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(s.dir / "ASCVAR.CNF не является обычным файлом"), std::string::npos) << r.err;
    EXPECT_EQ(Mails(s), 0u);
  }
  {
    SCOPED_TRACE("a pipe in place of ASCVAR.CNF is refused, not waited on");
    Station s;
    fs::remove(s.dir / "ASCVAR.CNF");
    ASSERT_EQ(mkfifo((s.dir / "ASCVAR.CNF").c_str(), 0644), 0);
    Result r = Batch(s, {"send-ttaa", s.info});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(s.dir / "ASCVAR.CNF не является обычным файлом"), std::string::npos) << r.err;
    EXPECT_EQ(Mails(s), 0u);
  }
  {
    SCOPED_TRACE("mail off and the sending folder gone");
    Station s;
    IniFile cnf(s.dir / "OSTREL.CNF");
    cnf.WriteString("OPTIONS", "SendingEMail", "0");
    cnf.WriteString("OPTIONS", "SendingBUFRPath", s.dir / "gone");
    cnf.Save();
    const std::string before = ReadBytes(s.dir / "ASCVAR.CNF");
    Result r = Batch(s, {"send-bufr-ab", s.info});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("никому не доставлен"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(s.dir / "ASCVAR.CNF"), before);
    noTemporaries(s);
  }
  {
    SCOPED_TRACE("the station folder not writable (an unprivileged user)");
    Station s;
    fs::create_directory(s.dir / "outbox");
    fs::create_directory(s.dir / "send");
    // The program runs as nobody: the station folder and ASCVAR.CNF stay root's, the lock
    // file, the ascents and the outbox are open to it.
    WriteBytes(s.dir / "ASCVAR.CNF.lock", "");
    for (const std::string& p : {s.dir.path(), s.dir / "ascents", s.dir / "outbox"}) {
      chmod(p.c_str(), 0755);
    }
    for (const std::string& p : {s.dir / "ascents", s.dir / "outbox", s.dir / "ASCVAR.CNF.lock"}) {
      chmod(p.c_str(), 0777);
    }
    for (const auto& e : fs::directory_iterator(s.dir / "ascents")) chmod(e.path().c_str(), 0666);
    const std::string before = ReadBytes(s.dir / "ASCVAR.CNF");
    // The journal cannot be made there either: --resend yes sends past it, to the number.
    Result r = Exe(s, "--resend yes send-bufr-ab '" + s.info + "'",
                   "setpriv --reuid=nobody --regid=nogroup --clear-groups");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Не удалось записать файл " + s.dir / "ASCVAR.CNF: " + varsel::ErrnoText(EACCES)),
              std::string::npos) << r.err;
    EXPECT_EQ(Mails(s), 0u);
    EXPECT_EQ(ReadBytes(s.dir / "ASCVAR.CNF"), before);
    noTemporaries(s);
  }
}

}  // namespace
}  // namespace varsel
