// The whole operator workflow through the window model: start-up from a station folder, an
// ascent choice, each of the seven buttons delivered through the outbox and through a real
// SMTP server, and the close that writes ASCVAR.CNF. Every delivered message is read back
// as a mail reader reads it; the BUFR attachments are decoded with ecCodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "app/window_model.h"
#include "bulletins/compose.h"
#include "bulletins/dispatcher.h"
#include "mail/mail_test_support.h"
#include "support/bufr_decode.h"
#include "support/fake_window_view.h"
#include "support/fixed_clock.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/inifile.h"

namespace fs = std::filesystem;

namespace varsel {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

using test::At;

// The send buttons' tags.
enum Tag { kTagTTAA = 1, kTagTTBB, kTagTTCC, kTagTTDD, kTagLayer, kTagBufrAB, kTagBufrABCD };

constexpr const char* kAscent = "14.12.2026-05.30";

// A station folder: OSTREL.CNF with the given [MAIL] lines, ASCVAR.CNF, and the demo's
// today-ascent (wide TAE-3 + .GROUND, TEMP and layer texts) under a dated name.
struct StationFolder {
  TempDir dir;
  std::string ascentInfo;

  explicit StationFolder(const std::string& mailLines, const std::string& extraOptions = "") {
    std::string cnf =
        "[Station]\r\nStationLat=59.96\r\nStationLon=30.70\r\nStationBarometerHeight=78\r\n"
        "StationGroundHeight=77\r\nStationRSReleaseHeight=78.5\r\nStationInd=26063\r\nARVK=1\r\n"
        "[OPTIONS]\r\nSrc=" + dir.path() + "ascents/\r\nRaRaOn=1\r\n" + extraOptions +
        "[BUFR]\r\nCenter=4\r\nIUKHead=IUKN01 RUMS {ddhh}00<BBB>\r\n"
        "IUSHead=IUSN01 RUMS {ddhh}00<BBB>\r\nCCCC=RUMS\r\nShortName=1\r\nBUFRBBBHead=#$20\r\n"
        "[FM35]\r\nAHead=USRS01 RUMS {ddhh}00<BBB>#$0D#$0D#$0A\r\n"
        "BHead=UKRS01 RUMS {ddhh}00<BBB>#$0D#$0D#$0A\r\nCHead=ULRS01 RUMS {ddhh}00<BBB>#$0D#$0D#$0A\r\n"
        "DHead=UERS01 RUMS {ddhh}00<BBB>#$0D#$0D#$0A\r\nASecHead=TTAA#$20\r\nBSecHead=TTBB#$20\r\n"
        "CSecHead=TTCC#$20\r\nDSecHead=TTDD#$20\r\nTEMPSep=#$0D#$0D#$0A\r\n"
        "TEMPTail=#$0D#$0D#$0ANNNN\r\nTEMPBBBHead=#$20\r\nInjectRaRa=1\r\n"
        "[SLOY]\r\nSLOYHEAD=UXRS45 RUMS {ddhh}00<BBB>#$0D#$0D#$0A\r\nSloySecHead=" +
        Win1251("СЛОЙ") + "#$20\r\nSLOYYYGG=1\r\n"
        "[MAIL]\r\nSubjA=TTAA {ddhh} 26063<BBB>\r\nSubjB=TTBB {ddhh} 26063<BBB>\r\n"
        "SubjC=TTCC {ddhh} 26063<BBB>\r\nSubjD=TTDD {ddhh} 26063<BBB>\r\nSubjSloy=" + Win1251("СЛОЙ") +
        " {ddhh} 26063<BBB>\r\nSubj2AB=BUFR AB {ddhh}<BBB>\r\nSubj2ABCD=BUFR ABCD {ddhh}<BBB>\r\n"
        "MailToT=temp@rums.example\r\nCCToT0=arch@spb.example\r\nCCToT1=\r\n"
        "MailToB=bufr@rums.example\r\nCCToB0=arch@spb.example\r\nCCToB1=copy@spb.example\r\n" +
        mailLines;
    WriteBytes(dir / "OSTREL.CNF", cnf);
    WriteBytes(dir / "ASCVAR.CNF", "; kept\r\n[Ascent]\r\nRaRa=3\r\n[BUFR]\r\nNNN=41\r\n");
    for (const auto& e : fs::directory_iterator(std::string(VARSEL_SOURCE_DIR) + "/demo/ascents")) {
      std::string name = e.path().filename().string();
      if (name.rfind("D0-05.30", 0) != 0) continue;
      WriteBytes(dir / ("ascents/" + std::string(kAscent) + name.substr(8)),
                 ReadBytes(e.path().string()));
    }
    ascentInfo = dir / ("ascents/" + std::string(kAscent) + ".info");
    WriteBytes(ascentInfo, "26063\r\n");
  }
};

// The window without Qt: model, fake controls, scripted operator and compose window.
struct Desk {
  StationFolder& station;
  ScriptedDialogs dialogs;
  FixedClock clock{At(2026, 12, 14, 6, 40)};
  FakeWindowView view;
  test::FakeComposeUi compose;
  MainWindowModel model{station.dir.path(), dialogs, clock, view};

  explicit Desk(StationFolder& s) : station(s) {
    EXPECT_TRUE(model.FormCreate());
    model.SetComposeWindow(&compose);
    view.nextChoice = station.ascentInfo;
    model.btnAscentClick();
    EXPECT_TRUE(model.AscentSelected());
  }
  // Presses a button with the operator pressing "Отправить" in the compose window.
  void Press(int tag) {
    compose.steps.push_back({});
    model.btnSendClick(tag);
  }
};

struct Expected {
  int tag;
  std::string subject;  // UTF-8
  std::string to, cc;
  bool bufr;
};

// A mail reader gives each line end back as "\n"; a CR that ends no line (the CR CR LF of a
// bulletin heading) comes back as sent.
std::string ReaderText(const std::string& body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
    out += body[i];
  }
  if (!out.empty() && out.back() != '\n') out += '\n';  // the text part ends with a line end
  return out;
}

std::vector<Expected> SevenMessages() {
  return {
      {kTagTTAA, "TTAA 1406 26063 ", "temp@rums.example", "arch@spb.example", false},
      {kTagTTBB, "TTBB 1406 26063 ", "temp@rums.example", "arch@spb.example", false},
      {kTagTTCC, "TTCC 1406 26063 ", "temp@rums.example", "arch@spb.example", false},
      {kTagTTDD, "TTDD 1406 26063 ", "temp@rums.example", "arch@spb.example", false},
      {kTagLayer, "СЛОЙ 1406 26063", "temp@rums.example", "arch@spb.example", false},
      {kTagBufrAB, "BUFR AB 1406 ", "bufr@rums.example", "arch@spb.example, copy@spb.example",
       true},
      {kTagBufrABCD, "BUFR ABCD 1406 ", "bufr@rums.example",
       "arch@spb.example, copy@spb.example", true},
  };
}

std::map<std::string, std::string> Fields(const std::string& summary) {
  std::map<std::string, std::string> f;
  std::istringstream in(summary);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(": ");
    if (colon != std::string::npos) f[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return f;
}

// Checks one delivered message file against what the window composes for the same ascent.
void CheckMessage(const std::string& file, const Expected& e, Desk& desk,
                  const std::string& seqNum) {
  TempDir parts;
  std::string summary = test::MailSummary(file, parts.path());
  auto f = Fields(summary);
  EXPECT_EQ(f["Subject"], e.subject);
  EXPECT_EQ(f["To"], e.to);
  EXPECT_EQ(f["Cc"], e.cc);
  EXPECT_EQ(f["defects"], "0");
  if (!e.bufr) {
    ComposedMail m = e.tag == kTagLayer
                         ? ComposeLayerBulletin(desk.model.settings, desk.model.record(), "")
                         : ComposeTempPart(e.tag, 58, desk.model.settings, desk.model.record(), "",
                                           desk.dialogs);
    ASSERT_EQ(m.outcome, ComposeOutcome::Composed);
    EXPECT_NE(summary.find("part 1: text/plain charset=windows-1251"), std::string::npos);
    EXPECT_EQ(ReadBytes(parts / "part-1"), ReaderText(m.body));
    return;
  }
  // The BUFR mail has no text, so the attachment is its only part.
  ASSERT_NE(summary.find("part 1: application/octet-stream charset= file=A_IU"), std::string::npos)
      << summary;
  EXPECT_EQ(summary.find("part 2:"), std::string::npos) << summary;
  std::string bulletin = ReadBytes(parts / "part-1");
  // The attachment is the stored bulletin file, byte for byte.
  size_t name = summary.find("file=") + 5;
  std::string fileName = summary.substr(name, summary.find('\n', name) - name);
  EXPECT_EQ(bulletin, ReadBytes(desk.station.dir / ("ascents/" + fileName)));
  test::BulletinParts p = test::SplitBulletin(bulletin);
  EXPECT_EQ(p.seqNum, seqNum);
  EXPECT_EQ(p.heading, e.tag == kTagBufrAB ? "IUKN01 RUMS 140600 " : "IUSN01 RUMS 140600 ");
  test::DecodedBufr d = test::DecodeBufrMessage(p.message);
  EXPECT_EQ(d.diagnostics, "");
  EXPECT_GT(d.Levels().size(), 10u);
  EXPECT_EQ(d.Get("blockNumber"), 26);
  EXPECT_EQ(d.Get("stationNumber"), 63);
  EXPECT_EQ(d.Get("radiosondeType"), 58);
  // BUFR-AB stops at 100 hPa; BUFR-ABCD goes on above it.
  auto levels = d.Levels();
  double lowest = 1e9;
  for (const auto& l : levels) {
    if (l.pressure) lowest = std::min(lowest, *l.pressure);
  }
  if (e.tag == kTagBufrAB) EXPECT_GE(lowest, 10000.0);
  else EXPECT_LT(lowest, 10000.0);
}

std::vector<std::string> SortedFiles(const std::string& folder, const std::string& ext) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ext) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Workflow, SevenButtonsThroughTheOutbox) {
  StationFolder station("Client=outbox\r\nOutboxPath=outbox\r\nSMTPFrom=aero@26063.example\r\n");
  {
    Desk desk(station);
    for (const Expected& e : SevenMessages()) desk.Press(e.tag);
    EXPECT_TRUE(desk.dialogs.Texts().empty()) << desk.dialogs.Texts()[0];
    std::vector<std::string> files = SortedFiles(station.dir / "outbox", ".eml");
    ASSERT_EQ(files.size(), 7u);
    // Names sort by time of writing only within one second: match each file by its subject.
    std::map<std::string, std::string> bySubject;
    for (const std::string& f : files) {
      TempDir parts;
      bySubject[Fields(test::MailSummary(f, parts.path()))["Subject"]] = f;
    }
    for (const Expected& e : SevenMessages()) {
      SCOPED_TRACE(e.tag);
      std::string all;
      for (const auto& [subject, file] : bySubject) all += "[" + subject + "] ";
      ASSERT_TRUE(bySubject.count(e.subject)) << e.subject << " among " << all;
      CheckMessage(bySubject[e.subject], e, desk,
                   e.tag == kTagBufrAB ? "041" : "042");
    }
    EXPECT_EQ(desk.model.settings.NNN, 43u);
    EXPECT_TRUE(desk.model.FormClose());
  }
  IniFile ascvar(station.dir / "ASCVAR.CNF");
  EXPECT_EQ(ascvar.ReadInteger("BUFR", "NNN", -1), 43);
  EXPECT_EQ(ReadBytes(station.dir / "ASCVAR.CNF"),
            "; kept\r\n[Ascent]\r\nRaRa=3\r\n[BUFR]\r\nNNN=43\r\n");
}

TEST(Workflow, SevenButtonsThroughARealSmtpServer) {
  TempDir received;
  test::SmtpSink server(received.path());
  StationFolder station("Client=smtp\r\nSMTPServer=" + server.url() +
                        "\r\nSMTPTLS=0\r\nSMTPFrom=aero@26063.example\r\nSMTPTimeout=20\r\n");
  Desk desk(station);
  for (const Expected& e : SevenMessages()) desk.Press(e.tag);
  EXPECT_TRUE(desk.dialogs.Texts().empty());
  const std::vector<Expected> seven = SevenMessages();
  for (size_t i = 0; i < seven.size(); ++i) {
    const Expected& e = seven[i];
    SCOPED_TRACE(e.tag);
    std::string base = received / ("msg-" + std::to_string(i + 1));
    ASSERT_TRUE(fs::exists(base + ".eml"));
    CheckMessage(base + ".eml", e, desk, e.tag == kTagBufrAB ? "041" : "042");
    // The envelope holds every recipient, copies included.
    std::string env = ReadBytes(base + ".env");
    EXPECT_NE(env.find("from aero@26063.example"), std::string::npos);
    EXPECT_NE(env.find("rcpt " + std::string(e.bufr ? "bufr@rums.example" : "temp@rums.example")),
              std::string::npos);
    EXPECT_NE(env.find("rcpt arch@spb.example"), std::string::npos);
  }
  EXPECT_EQ(desk.model.settings.NNN, 43u);
}

TEST(Workflow, EdgeCasesOfTheWholeDesk) {
  struct Row {
    const char* name;
    std::string options;        // extra [OPTIONS] lines
    std::function<void(Desk&)> act;
    std::vector<std::string> messages;
    unsigned nnn;               // NNN after the action
    size_t outboxFiles;
  } rows[] = {
      {"cancel in the compose window",
       "",
       [](Desk& d) {
         test::FakeComposeUi::Step cancel;
         cancel.send = false;
         d.compose.steps.push_back(cancel);
         d.model.btnSendClick(kTagBufrAB);
       },
       {"Ошибка отправки!"}, 41, 0},
      {"SendingEMail off without a folder: stored, NNN advances",
       "SendingEMail=0\r\n",
       [](Desk& d) { d.model.btnSendClick(kTagBufrABCD); },
       {}, 42, 0},
      {"two BUFR-AB clicks in a row use 041 and 042",
       "",
       [](Desk& d) {
         d.Press(kTagBufrAB);
         d.dialogs.Queue(Answer::Yes);  // the journal's question: send it again
         d.dialogs.Queue(Answer::Yes);  // the file of the same data is made anew
         d.Press(kTagBufrAB);
       },
       {"BUFR-AB этого выпуска уже отправлен 14.12.26 06:40 ВСВ (NNN 041). Отправить ещё раз?",
        "Файл с этими данными уже существует:A_IUKN01RUMS140600_26063.bin\rСоздать новый?"
        "\rДа-создать\rНет-использовать уже существующий\rEsc-отменить отправку BUFR"},
       43, 2},
      {"no radiosonde selected: BUFR does nothing",
       "",
       [](Desk& d) {
         d.view.SetSelected(Control::cmbRaRa, -1);
         d.model.btnSendClick(kTagBufrAB);
       },
       {}, 41, 0},
      {"a correction CCB goes into the heading and the update number",
       "",
       [](Desk& d) {
         d.view.SetChecked(Control::cbxBBB, true);
         d.view.SetChecked(Control::rbtCCx, true);
         d.view.SetSelected(Control::cmbBBBChar, 1);
         d.model.cbxBBBClick();
         d.Press(kTagBufrAB);
       },
       {}, 42, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StationFolder station("Client=outbox\r\nOutboxPath=outbox\r\n", r.options);
    Desk desk(station);
    r.act(desk);
    EXPECT_EQ(desk.dialogs.Texts(), r.messages);
    EXPECT_EQ(desk.model.settings.NNN, r.nnn);
    size_t files = fs::exists(station.dir / "outbox")
                       ? SortedFiles(station.dir / "outbox", ".eml").size()
                       : 0;
    EXPECT_EQ(files, r.outboxFiles);
    if (std::string(r.name).find("CCB") != std::string::npos) {
      test::DecodedBulletin b = test::DecodeBulletinFile(desk.model.BulletinFile());
      EXPECT_EQ(b.parts.heading, "IUKN01 RUMS 140600 CCB");
      EXPECT_EQ(b.bufr.Get("updateSequenceNumber"), 2);
    }
  }
}

TEST(Workflow, CloseDuringASubmissionGoesThroughTheGuard) {
  StationFolder station("Client=outbox\r\nOutboxPath=outbox\r\n");
  Desk desk(station);
  // The operator closes the window while the compose window is open, answers Cancel first
  // (the window stays), then OK; then cancels the message: the program ends after the error.
  bool firstClose = true, secondClose = false;
  test::FakeComposeUi::Step step;
  step.cancelWhileSending = true;
  step.edit = [&](OutgoingMail&) {
    desk.dialogs.Queue(Answer::Cancel);
    firstClose = desk.model.FormClose();
    desk.dialogs.Queue(Answer::Ok);
    secondClose = desk.model.FormClose();
  };
  desk.compose.steps.push_back(step);
  desk.model.btnSendClick(kTagBufrAB);
  EXPECT_FALSE(firstClose);
  EXPECT_TRUE(secondClose);
  EXPECT_TRUE(desk.model.Terminated());
  EXPECT_EQ(desk.dialogs.Texts(),
            (std::vector<std::string>{
                "Отправка почты еще не завершена!\r\nПожалуйста, завершите или прервите отправку",
                "Отправка почты еще не завершена!\r\nПожалуйста, завершите или прервите отправку",
                "Отправка почты еще не завершена!", "Ошибка отправки!"}));
  EXPECT_EQ(desk.model.settings.NNN, 41u);
}

}  // namespace
}  // namespace varsel
