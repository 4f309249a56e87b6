// The main window's model on a fake view: start-up, the BBB indicator, the ascent button,
// the close guard and ASCVAR.CNF.
#include "app/window_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/stat.h>

#include "support/fake_window_view.h"
#include "support/fixed_clock.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "check/check.h"
#include "util/cp1251.h"
#include "util/error.h"
#include "util/inifile.h"
#include "station/sequence_store.h"

namespace fs = std::filesystem;

namespace varsel {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

DateTime Dec14At10() { return test::At(2026, 12, 14, 10); }

// A station as it is configured in the field: comments, odd spacing, local layer time.
std::string Ostrel(int arvk, const std::string& home) {
  return "; station of the test desk\r\n"
         "[Station]\r\nStationInd=26063\r\nARVK=" + std::to_string(arvk) + "\r\n"
         "[OPTIONS]\r\nSrc=" + home + "ascents\r\nRaRaOn=1\r\n"
         "[SLOY]\r\nSLOYLoc=1\r\nSLOYYYGG=1\r\nUTCBias=3\r\n";
}

// Written by hand, with a comment and blanks, so that any rewrite shows.
const char kAscVar[] = "[Ascent]\r\n; chosen by the operator\r\nRaRa = 2\r\n\r\n[BUFR]\r\nNNN=41\r\n";

struct Desk {
  explicit Desk(int arvk = 1, const std::string& moreConfig = "") {
    WriteBytes(dir / "OSTREL.CNF", Win1251(Ostrel(arvk, dir.path()) + moreConfig));
    WriteBytes(dir / "ASCVAR.CNF", kAscVar);
    model = std::make_unique<MainWindowModel>(dir.path(), dialogs, clock, view);
    view.onClose = [this] { return model->FormClose(); };
  }
  // The operator's own clicks: the control changes, then its handler runs.
  void Click(Control c, bool checked) {
    view.SetChecked(c, checked);
    model->cbxBBBClick();
  }
  void Letter(int position) {
    view.SetSelected(Control::cmbBBBChar, position);
    model->cbxBBBClick();
  }
  void Radiosonde(int position) {
    view.SetSelected(Control::cmbRaRa, position);
    model->cmbRaRaChange();
  }
  void Choose(std::optional<std::string> name) {
    view.nextChoice = name ? std::optional<std::string>(dir.path() + "ascents/" + *name) : std::nullopt;
    model->btnAscentClick();
  }
  bool SendEnabled() const {
    int enabled = 0;
    for (Control c : kSendButtons) enabled += view.Enabled(c);
    const int all = static_cast<int>(std::size(kSendButtons));
    EXPECT_TRUE(enabled == 0 || enabled == all) << enabled << " of the send buttons enabled";
    return enabled == all;
  }

  TempDir dir;
  ScriptedDialogs dialogs;
  FixedClock clock{Dec14At10()};
  FakeWindowView view;
  std::unique_ptr<MainWindowModel> model;
};

TEST(WindowModel, CreationShowsTheStationAndRestoresTheChoice) {
  Desk d;
  ASSERT_TRUE(d.model->FormCreate());
  EXPECT_EQ(d.view.title, "Varsel 26063");
  EXPECT_EQ(d.view.Text(Control::lblStnInfo), "26063-центр сообщений(АП-ЗОРН)");
  EXPECT_EQ(d.view.Text(Control::btnLayer), "СЛОЙ(3)");
  EXPECT_TRUE(d.view.Enabled(Control::cmbRaRa));
  EXPECT_EQ(d.view.Get(Control::cmbRaRa).entries.at(2), "28:АК2-02");
  EXPECT_EQ(d.model->RaRaPosition(), 2);
  EXPECT_EQ(d.model->settings.NNN, 41u);
  EXPECT_FALSE(d.SendEnabled());
  EXPECT_EQ(d.view.Get(Control::cmbBBBChar).entries.size(), 26u);
  EXPECT_EQ(d.model->BBBCharPosition(), 0);
  EXPECT_TRUE(d.view.Checked(Control::rbtRRx));
  EXPECT_FALSE(d.view.Enabled(Control::rbtCCx));
  EXPECT_FALSE(d.model->AscVarChanged);
  EXPECT_TRUE(d.dialogs.shown().empty());
  EXPECT_FALSE(d.view.quit);
}

TEST(WindowModel, InvalidSoundingSystemEndsTheProgramAfterItsBox) {
  for (int arvk : {8, 263, -9}) {
    SCOPED_TRACE(arvk);
    Desk d(arvk);
    EXPECT_FALSE(d.model->FormCreate());
    EXPECT_TRUE(d.view.hidden);
    ASSERT_EQ(d.dialogs.shown().size(), 1u);
    const auto& box = d.dialogs.shown()[0];
    EXPECT_EQ(box.kind, ScriptedDialogs::Kind::MessageWithCaption);
    EXPECT_EQ(box.caption, "Система зондирования указана неверно!");
    EXPECT_EQ(box.text, "Проверьте настройки в файле OSTREL.CNF");
    EXPECT_TRUE(d.view.quit);
    EXPECT_TRUE(d.model->Terminated());
    EXPECT_EQ(ReadBytes(d.dir / "ASCVAR.CNF"), kAscVar);
  }
}

TEST(WindowModel, BBBIndicatorFollowsItsControls) {
  enum Action { Box, CCx, RRx, Letter };
  struct Step {
    const char* name;
    Action action;
    int value;  // checked state, or letter position
    const char* label;
    bool controlsEnabled;
  } steps[] = {
      {"switched on starts as RRA", Box, 1, "RRA", true},
      {"kind CC", CCx, 1, "CCA", true},
      {"letter B", Letter, 1, "CCB", true},
      {"letter Z", Letter, 25, "CCZ", true},
      {"kind RR keeps the letter", RRx, 1, "RRZ", true},
      {"kind CC again", CCx, 1, "CCZ", true},
      {"switched off empties the label", Box, 0, "", false},
      {"switched on again is RRA", Box, 1, "RRA", true},
  };
  Desk d;
  ASSERT_TRUE(d.model->FormCreate());
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    switch (s.action) {
      case Box: d.Click(Control::cbxBBB, s.value); break;
      case CCx: d.Click(Control::rbtCCx, s.value); break;
      case RRx: d.Click(Control::rbtRRx, s.value); break;
      case Letter: d.Letter(s.value); break;
    }
    EXPECT_EQ(d.view.Text(Control::lblBBB), s.label);
    EXPECT_EQ(d.model->BBBText, s.label);
    EXPECT_EQ(d.model->BBBOn, s.controlsEnabled);
    EXPECT_EQ(d.view.bbbHighlight, s.controlsEnabled);
    for (Control c : {Control::rbtCCx, Control::rbtRRx, Control::cmbBBBChar}) {
      EXPECT_EQ(d.view.Enabled(c), s.controlsEnabled);
    }
  }
  // Off resets the controls themselves, which the dispatcher reads.
  d.Click(Control::cbxBBB, false);
  EXPECT_TRUE(d.view.Checked(Control::rbtRRx));
  EXPECT_FALSE(d.model->CCxChecked());
  EXPECT_EQ(d.model->BBBCharPosition(), 0);
}

TEST(WindowModel, AscentDialogOpensOnTheRecentAscents) {
  Desk d;
  ASSERT_TRUE(d.model->FormCreate());
  d.Choose(std::nullopt);
  EXPECT_EQ(d.view.dialogFolder, d.dir.path() + "ascents/");
  EXPECT_EQ(d.view.dialogMask, "13.12.2026-*.info;14.12.2026-*.info");
}

TEST(WindowModel, EachChoiceReplacesTheEarlierAscent) {
  struct Row {
    const char* name;
    std::optional<std::string> file;  // nothing = the dialog is cancelled
    const char* label;
    bool enabled;
    const char* box;  // "" = none
  } rows[] = {
      {"cancelled keeps the earlier ascent", std::nullopt, "14.12.2026-05.30|14.12.26 06:00 ВСВ",
       true, ""},
      {"another ascent", "13.12.2026-17.29.info", "13.12.2026-17.29|13.12.26 17:00 ВСВ", true, ""},
      {"upper-case extension", "14.12.2026-06.00.INFO", "14.12.2026-06.00|14.12.26 06:00 ВСВ", true,
       ""},
      {"not an index file", "14.12.2026-05.30.KN4", "", false, ""},
      {"compact name for this system", "20261214-0530.info", "", false,
       "ascents/20261214-0530.info не могу определить срок!!!"},
      {"impossible date", "31.02.2026-06.00.info", "", false,
       "ascents/31.02.2026-06.00.info не могу определить срок!!!"},
      {"hour that does not convert", "14.12.2026-0600.info", "", false,
       "Ошибка преобразования: Не могу определить срок по имени \"14.12.2026-0600\": час \"\" не "
       "является целым числом от 0 до 65535."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Desk d;
    ASSERT_TRUE(d.model->FormCreate());
    d.Choose("14.12.2026-05.30.info");
    ASSERT_TRUE(d.SendEnabled());
    d.Click(Control::cbxBBB, true);
    d.dialogs.Clear();

    d.Choose(row.file);
    EXPECT_EQ(d.view.Text(Control::lblAscent), row.label);
    EXPECT_EQ(d.SendEnabled(), row.enabled);
    EXPECT_EQ(d.model->AscentSelected(), row.enabled);
    EXPECT_FALSE(d.model->BBBOn);
    EXPECT_EQ(d.view.Text(Control::lblBBB), "");
    std::string shown;
    for (const std::string& t : d.dialogs.Texts()) shown += t;
    // Paths in the refusals are absolute; compare from the ascent folder on.
    size_t at = shown.find("ascents/");
    if (at != std::string::npos && shown.rfind(d.dir.path(), 0) == 0) shown.erase(0, at);
    EXPECT_EQ(shown, row.box);
  }
}

TEST(WindowModel, ChosenAscentSetsTheRecordTimes) {
  Desk d;
  ASSERT_TRUE(d.model->FormCreate());
  d.Choose("14.12.2026-22.40.info");
  const SoundingRecord& r = d.model->record();
  EXPECT_EQ(r.AscentPath, d.dir.path() + "ascents/14.12.2026-22.40.info");
  const DateTime obs = test::At(2026, 12, 14, 23), layer = test::At(2026, 12, 15, 2);
  EXPECT_NEAR(r.ObsTime, obs, 1e-9);
  EXPECT_NEAR(r.LayerTime, layer, 1e-9);  // local layer time, UTCBias 3
}

// An ascent whose files do not read: the summary line says so, and the preview shows it as the
// read check's error, named as the check names it, beside the texts that could still be made.
TEST(WindowModel, PreviewOfAnAscentThatDoesNotReadShowsTheReadCheck) {
  Desk d;
  ASSERT_TRUE(d.model->FormCreate());
  d.Choose("14.12.2026-05.30.info");  // no such files in the ascent folder
  const std::string summary = d.view.Text(Control::lblCheck);
  const std::string lead = "Проверка: выпуск не прочитан — ";
  ASSERT_EQ(summary.rfind(lead, 0), 0u) << summary;
  EXPECT_EQ(d.view.checkTone, CheckTone::Errors);

  d.dialogs.Clear();
  d.model->btnPreviewClick();
  ASSERT_TRUE(d.view.preview);
  EXPECT_TRUE(d.dialogs.Texts().empty());
  const std::vector<Finding>& findings = d.view.preview->report.findings;
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].severity, Severity::Error);
  EXPECT_EQ(findings[0].check, "read");
  EXPECT_EQ(CheckName(findings[0].check), "чтение файлов");
  EXPECT_NE(findings[0].text.find(summary.substr(lead.size())), std::string::npos)
      << findings[0].text << "\n" << summary;
  EXPECT_FALSE(d.view.preview->texts.empty());
}

struct AscVar {
  long long rara, nnn;
};
AscVar ReadAscVar(const std::string& path) {
  IniFile f(path);
  return {f.ReadInteger("Ascent", "RaRa", -100), f.ReadInteger("BUFR", "NNN", -100)};
}

TEST(WindowModel, CloseGuardWhileMailIsSent) {
  struct Row {
    const char* name;
    bool mailInProgress;
    Answer answer;
    bool closes;
    std::vector<std::string> boxes;
  } rows[] = {
      {"no mail under way", false, Answer::Ok, true, {}},
      {"Cancel keeps the window", true, Answer::Cancel, false,
       {"Отправка почты еще не завершена!\r\nПожалуйста, завершите или прервите отправку"}},
      {"OK closes", true, Answer::Ok, true,
       {"Отправка почты еще не завершена!\r\nПожалуйста, завершите или прервите отправку",
        "Отправка почты еще не завершена!"}},
      {"Ignore closes", true, Answer::Ignore, true,
       {"Отправка почты еще не завершена!\r\nПожалуйста, завершите или прервите отправку",
        "Отправка почты еще не завершена!"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Desk d;
    ASSERT_TRUE(d.model->FormCreate());
    d.Radiosonde(4);
    d.model->MailInProgress = row.mailInProgress;
    if (row.mailInProgress) d.dialogs.Queue(row.answer);
    d.model->btnCloseClick();
    EXPECT_EQ(d.view.closed, row.closes);
    EXPECT_EQ(d.model->CloseRequested, row.closes);
    EXPECT_EQ(d.dialogs.Texts(), row.boxes);
    if (row.closes) {
      EXPECT_EQ(ReadAscVar(d.dir / "ASCVAR.CNF").rara, 4);
    } else {
      EXPECT_EQ(ReadBytes(d.dir / "ASCVAR.CNF"), kAscVar);
      EXPECT_TRUE(d.model->AscVarChanged);
    }
    EXPECT_FALSE(d.view.quit);  // the window closes; the program ends with it
  }
}

TEST(WindowModel, AscVarWrittenOnlyWhenSomethingChanged) {
  struct Row {
    const char* name;
    std::function<void(Desk&)> act;
    bool written;
    AscVar expected;
  } rows[] = {
      {"nothing changed", [](Desk&) {}, false, {}},
      {"an ascent and the BBB indicator", [](Desk& d) {
         d.Choose("14.12.2026-05.30.info");
         d.Click(Control::cbxBBB, true);
       }, false, {}},
      {"radiosonde changed", [](Desk& d) { d.Radiosonde(4); }, true, {4, 41}},
      {"radiosonde changed back", [](Desk& d) { d.Radiosonde(4); d.Radiosonde(2); }, true, {2, 41}},
      {"typed text that names no entry", [](Desk& d) { d.Radiosonde(-1); }, true, {-1, 41}},
      {"sequence number advanced", [](Desk& d) {
         // As a delivered BUFR leaves it: the number reserved in the file, the window told.
         EXPECT_EQ(d.model->desk().sequence().Reserve(), 41u);
         d.model->settings.NNN = 42;
         d.model->AscVarChanged = true;
       }, true, {2, 42}},
      {"close keeps an NNN another desk advanced", [](Desk& d) {
         SequenceStore(d.dir / "ASCVAR.CNF").Reserve();
         SequenceStore(d.dir / "ASCVAR.CNF").Reserve();
         d.Radiosonde(1);
       }, true, {1, 43}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Desk d;
    ASSERT_TRUE(d.model->FormCreate());
    row.act(d);
    d.model->btnCloseClick();
    EXPECT_TRUE(d.view.closed);
    if (!row.written) {
      EXPECT_EQ(ReadBytes(d.dir / "ASCVAR.CNF"), kAscVar);
    } else {
      AscVar a = ReadAscVar(d.dir / "ASCVAR.CNF");
      EXPECT_EQ(a.rara, row.expected.rara);
      EXPECT_EQ(a.nnn, row.expected.nnn);
      EXPECT_NE(ReadBytes(d.dir / "ASCVAR.CNF").find("; chosen by the operator"), std::string::npos);
    }
    EXPECT_TRUE(d.dialogs.shown().empty());
  }
}

TEST(WindowModel, FailedAscVarWriteIsShownAndTheWindowStillCloses) {
  Desk d;
  ASSERT_TRUE(d.model->FormCreate());
  d.Radiosonde(3);
  // A folder where the file should be: the rename over it fails.
  ASSERT_EQ(std::remove((d.dir / "ASCVAR.CNF").c_str()), 0);
  ASSERT_EQ(mkdir((d.dir / "ASCVAR.CNF").c_str(), 0755), 0);
  d.model->btnCloseClick();
  EXPECT_TRUE(d.view.closed);
  ASSERT_EQ(d.dialogs.shown().size(), 1u);
  const std::string& text = d.dialogs.shown()[0].text;
  // The reason with its kind and the file it is about.
  EXPECT_EQ(text.rfind("Файл ASCVAR.CNF не сохранён: выбор радиозонда и номер NNN не записаны.\r\n"
                       "Ошибка ввода-вывода: Файл " + d.dir.path() + "ASCVAR.CNF не является обычным файлом",
                       0),
            0u)
      << text;
  rmdir((d.dir / "ASCVAR.CNF").c_str());
}

TEST(WindowModel, AdvanceAfterCloseDuringMailIsSavedWhenTheProgramEnds) {
  Desk d;
  ASSERT_TRUE(d.model->FormCreate());
  d.model->MailInProgress = true;
  d.dialogs.Queue(Answer::Ignore);
  d.model->btnCloseClick();
  ASSERT_TRUE(d.view.closed);
  EXPECT_EQ(ReadBytes(d.dir / "ASCVAR.CNF"), kAscVar);
  // The submission that was under way succeeds: its number was reserved in the file.
  d.model->desk().sequence().Reserve();
  d.model->settings.NNN = 42;
  d.model->AscVarChanged = true;
  d.model->MailInProgress = false;
  d.model->Terminate();
  EXPECT_TRUE(d.view.quit);
  EXPECT_EQ(ReadAscVar(d.dir / "ASCVAR.CNF").nnn, 42);
}

// The send buttons go to the dispatcher with the window's choices; the model applies what comes
// back: NNN, the ASCVAR.CNF mark, the bulletin file; and it guards close meanwhile.
TEST(WindowModel, SendButtonsReachTheDispatcherAndTheOutcomeIsApplied) {
  Desk d;
  ASSERT_TRUE(d.model->FormCreate());
  d.Choose("14.12.2026-05.30.info");
  d.Click(Control::cbxBBB, true);
  d.Click(Control::rbtCCx, true);
  d.Letter(1);  // CCB
  std::vector<BufrRequest> runs;
  std::vector<bool> inProgress;
  int mailResult = 0;
  d.model->settings.MailClient = "smtp";  // a client that knows whether the mail left
  Dispatcher& dispatcher = d.model->dispatcher();
  dispatcher.makeBufrProduct = [&](const BufrRequest& request, SoundingRecord&, OperatorDialogs&,
                                   const Clock&) {
    runs.push_back(request);
    BufrProduct product;
    product.path = d.dir / ("A_" + request.envelope.BufrSeqNum + ".bin");
    product.ready = true;
    return product;
  };
  dispatcher.sendMail = [&](const std::string&, const std::string&,
                            const std::vector<std::string>*, const std::vector<std::string>*,
                            const std::vector<std::string>&, const std::vector<std::string>*,
                            bool dialog, const MailSession&) {
    EXPECT_TRUE(dialog);
    inProgress.push_back(d.model->MailInProgress);
    return MailResultOf(mailResult);
  };

  d.model->btnSendClick(6);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].kind, BufrKind::AB);
  EXPECT_EQ(runs[0].envelope.BufrSeqNum, "041");
  EXPECT_EQ(runs[0].envelope.BufrUpdateSeq, 2);
  EXPECT_EQ(runs[0].RadiosondeType, 28);  // position 2 of the first list: 28:АК2-02
  EXPECT_EQ(d.model->settings.NNN, 42u);
  EXPECT_TRUE(d.model->AscVarChanged);
  EXPECT_EQ(d.model->BulletinFile(), d.dir / "A_041.bin");
  EXPECT_FALSE(d.model->MailInProgress);

  // A failed submission during which the operator closed the window ends the program.
  mailResult = 2;
  dispatcher.sendMail = [&](const std::string&, const std::string&,
                            const std::vector<std::string>*, const std::vector<std::string>*,
                            const std::vector<std::string>&, const std::vector<std::string>*, bool,
                            const MailSession&) {
    inProgress.push_back(d.model->MailInProgress);
    d.dialogs.Queue(Answer::Ok);
    EXPECT_TRUE(d.model->FormClose());
    return MailResultOf(mailResult);
  };
  d.model->btnSendClick(7);
  EXPECT_EQ(runs.back().kind, BufrKind::ABCD);
  EXPECT_EQ(runs.back().envelope.BufrSeqNum, "042");
  EXPECT_EQ(d.model->settings.NNN, 42u);  // not delivered: the number is used again
  EXPECT_TRUE(d.model->Terminated());
  EXPECT_TRUE(d.view.quit);
  EXPECT_EQ(inProgress, (std::vector<bool>{true, true}));
  EXPECT_EQ(ReadAscVar(d.dir / "ASCVAR.CNF").nnn, 42);  // saved when the program ended

  d.model->btnSendClick(9);  // no such button: nothing happens
  EXPECT_EQ(runs.size(), 2u);
}

TEST(WindowModel, HighResolutionButtonIsShownOnlyWithAWigosIdentifier) {
  const struct {
    const char* config;
    bool shown;
  } rows[] = {
      {"", false},
      {"[BUFR]\r\nWIGOSId=\r\n", false},
      {"[BUFR]\r\nWIGOSId = 0-20000-0-26063\r\n", true},
      // Shown as configured: a malformed identifier is refused when the button is pressed.
      {"[BUFR]\r\nWIGOSId=26063\r\n", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.config);
    Desk d(1, row.config);
    ASSERT_TRUE(d.model->FormCreate());
    EXPECT_EQ(d.view.Visible(Control::btnBUFRHiRes), row.shown);
    EXPECT_TRUE(d.view.Visible(Control::btnBUFRCD));
  }
}

}  // namespace
}  // namespace varsel

namespace varsel {
namespace {

// The window's sending pipeline on a real journal and a real ASCVAR.CNF, with the product run
// and the mail client recorded: one submission at a time, the duplicate question, the
// desktop mail client's question, the marks of sent products, and the journal's faults.
struct SendingDesk : Desk {
  explicit SendingDesk(const std::string& client = "smtp", const std::string& journal = "") {
    if (!journal.empty()) WriteBytes(dir / "journal.sqlite", journal);
    EXPECT_TRUE(model->FormCreate());
    Choose("14.12.2026-05.30.info");
    model->settings.MailClient = client;
    Dispatcher& dispatcher = model->dispatcher();
    dispatcher.makeBufrProduct = [this](const BufrRequest& request, SoundingRecord&,
                                        OperatorDialogs&, const Clock&) {
      numbers.push_back(request.envelope.BufrSeqNum);
      BufrProduct product;
      product.path = dir / ("A_" + request.envelope.BufrSeqNum + ".bin");
      test::WriteBytes(product.path, "BUFR" + request.envelope.BufrSeqNum + "7777");
      product.heading = "IUKA01 RUMS 140600";
      product.ready = true;
      return product;
    };
    dispatcher.sendMail = [this](const std::string&, const std::string&,
                                 const std::vector<std::string>*, const std::vector<std::string>*,
                                 const std::vector<std::string>&, const std::vector<std::string>*,
                                 bool, const MailSession&) {
      ++mails;
      if (duringMail) duringMail();
      return MailResultOf(mailResult);
    };
  }
  std::vector<JournalEntry> Rows() {
    DeliveryJournal* j = model->desk().Journal(nullptr);
    return j ? j->List() : std::vector<JournalEntry>{};
  }
  long long FileNnn() { return IniFile(dir / "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1); }

  std::vector<std::string> numbers;
  int mails = 0;
  int mailResult = 0;
  std::function<void()> duringMail;
};

TEST(WindowSending, OneSubmissionAtATimeAndEveryBulletinItsOwnNumber) {
  SendingDesk d;
  std::vector<bool> enabledDuring;
  d.duringMail = [&] {
    for (Control c : kSendButtons) enabledDuring.push_back(d.view.Enabled(c));
    enabledDuring.push_back(d.view.Enabled(Control::btnAscent));
    // A request that still arrives (keyboard, accessibility) and a new ascent choice do nothing.
    d.model->btnSendClick(7);
    d.model->btnAscentClick();
  };
  d.model->btnSendClick(6);
  EXPECT_EQ(enabledDuring, std::vector<bool>(std::size(kSendButtons) + 1, false));
  EXPECT_EQ(d.mails, 1);
  EXPECT_EQ(d.view.dialogRuns, 1);  // only the choice of the fixture
  EXPECT_TRUE(d.SendEnabled());
  EXPECT_TRUE(d.view.Enabled(Control::btnAscent));
  // The number was written before the mail left, and the next bulletin takes the next one.
  EXPECT_EQ(d.FileNnn(), 42);
  d.duringMail = nullptr;
  d.model->btnSendClick(7);
  EXPECT_EQ(d.numbers, (std::vector<std::string>{"041", "042"}));
  EXPECT_EQ(d.FileNnn(), 43);
  EXPECT_TRUE(d.dialogs.shown().empty());
}

TEST(WindowSending, SecondPressAsksAndNoLeavesJournalAndNumberAlone) {
  SendingDesk d;
  d.model->btnSendClick(6);
  ASSERT_EQ(d.Rows().size(), 1u);
  EXPECT_EQ(d.Rows()[0].result, DeliveryResult::Sent);
  EXPECT_EQ(d.Rows()[0].nnn, "041");
  EXPECT_EQ(d.Rows()[0].route, "smtp");
  EXPECT_EQ(d.Rows()[0].sha256.size(), 64u);
  // The button carries the mark; the caption stays.
  EXPECT_EQ(d.view.sentMarks[Control::btnBUFRAB], "Отправлено 14.12.26 10:00 ВСВ");
  EXPECT_EQ(d.view.sentMarks[Control::btnBUFRCD], "");
  EXPECT_EQ(d.view.Text(Control::btnBUFRAB), "");

  const std::string ascvar = ReadBytes(d.dir / "ASCVAR.CNF");
  d.dialogs.Queue(Answer::No);
  d.model->btnSendClick(6);
  ASSERT_EQ(d.dialogs.shown().size(), 1u);
  const auto& q = d.dialogs.shown()[0];
  EXPECT_EQ(q.text, "BUFR-AB этого выпуска уже отправлен 14.12.26 10:00 ВСВ (NNN 041). "
                    "Отправить ещё раз?");
  EXPECT_EQ(q.icon, Icon::Warning);
  EXPECT_EQ(q.buttons, Buttons::YesNo);
  EXPECT_EQ(d.mails, 1);
  EXPECT_EQ(d.numbers.size(), 1u);
  EXPECT_EQ(d.Rows().size(), 1u);
  EXPECT_EQ(ReadBytes(d.dir / "ASCVAR.CNF"), ascvar);

  // Да sends it again with the next number; a correction is no duplicate at all.
  d.dialogs.Queue(Answer::Yes);
  d.model->btnSendClick(6);
  d.Click(Control::cbxBBB, true);
  d.Click(Control::rbtCCx, true);
  d.model->btnSendClick(6);
  EXPECT_EQ(d.numbers, (std::vector<std::string>{"041", "042", "043"}));
  EXPECT_EQ(d.dialogs.shown().size(), 2u);
  EXPECT_EQ(d.Rows().size(), 3u);

  d.model->btnJournalClick();
  EXPECT_EQ(d.view.journalShown, 1);
  EXPECT_EQ(d.view.journalRows.size(), 3u);
  EXPECT_EQ(d.view.journalRows[0].bbb, "CCA");  // newest first
}

TEST(WindowSending, DesktopMailClientAsksWhetherTheMailLeft) {
  struct Row {
    Answer answer;
    long long nnn;
    DeliveryResult result;
  } rows[] = {{Answer::Yes, 42, DeliveryResult::Sent}, {Answer::No, 41, DeliveryResult::Cancelled}};
  for (const Row& r : rows) {
    SCOPED_TRACE(DeliveryResultName(r.result));
    SendingDesk d("xdg-email");
    d.dialogs.Queue(r.answer);
    d.model->btnSendClick(6);
    ASSERT_EQ(d.dialogs.shown().size(), 1u);  // the question only: no error box for Нет
    EXPECT_EQ(d.dialogs.shown()[0].text, "Письмо с бюллетенем A_041.bin отправлено?");
    EXPECT_EQ(d.dialogs.shown()[0].icon, Icon::Question);
    EXPECT_EQ(d.FileNnn(), r.nnn);
    EXPECT_EQ(d.model->settings.NNN, static_cast<unsigned>(r.nnn));
    EXPECT_TRUE(fs::exists(d.dir / "A_041.bin"));  // the bulletin stays in any case
    ASSERT_EQ(d.Rows().size(), 1u);
    EXPECT_EQ(d.Rows()[0].result, r.result);
  }
}

// «Отмена» in the compose window: the box the operators know, but the journal holds a cancel,
// not a failure, and the number stays.
TEST(WindowSending, OperatorsCancelIsJournaledAsACancel) {
  SendingDesk d;
  d.mailResult = 1;  // the compose window closed with «Отмена»
  d.model->btnSendClick(6);
  EXPECT_EQ(d.dialogs.Texts(), std::vector<std::string>{"Ошибка отправки!"});
  EXPECT_EQ(d.FileNnn(), 41);
  ASSERT_EQ(d.Rows().size(), 1u);
  EXPECT_EQ(d.Rows()[0].result, DeliveryResult::Cancelled);
  EXPECT_EQ(d.Rows()[0].detail, "Ошибка отправки: Отправка отменена.");
  EXPECT_EQ(d.Rows()[0].nnn, "");  // the number stayed with the station: not this row's
  // A cancelled product is no duplicate: the next press asks nothing.
  d.mailResult = 0;
  d.model->btnSendClick(6);
  EXPECT_EQ(d.Rows()[0].result, DeliveryResult::Sent);
  EXPECT_EQ(d.Rows()[0].nnn, "041");
  EXPECT_EQ(d.dialogs.Texts().size(), 1u);
}

TEST(WindowSending, NumberThatCannotBeReservedOrGivenBack) {
  {
    SCOPED_TRACE("reservation fails: nothing leaves");
    SendingDesk d;
    const std::string before = ReadBytes(d.dir / "ASCVAR.CNF");
    d.model->desk().sequence().save = [](const IniFile& f) {
      Raise(ErrorKind::InputOutput, "Не удалось записать файл " + f.path() + ": No space left on device", f.path());
    };
    d.model->btnSendClick(6);
    EXPECT_EQ(d.mails, 0);
    EXPECT_TRUE(d.numbers.empty());
    ASSERT_EQ(d.dialogs.shown().size(), 1u);
    EXPECT_NE(d.dialogs.shown()[0].text.find(d.dir / "ASCVAR.CNF: No space left on device"),
              std::string::npos);
    EXPECT_EQ(ReadBytes(d.dir / "ASCVAR.CNF"), before);
    ASSERT_EQ(d.Rows().size(), 1u);
    EXPECT_EQ(d.Rows()[0].result, DeliveryResult::Failed);
    EXPECT_NE(d.Rows()[0].detail.find("No space left on device"), std::string::npos);
  }
  {
    SCOPED_TRACE("giving back fails: the number is skipped, never reused");
    SendingDesk d;
    d.mailResult = 2;
    int saves = 0;
    d.model->desk().sequence().save = [&](const IniFile& f) {
      if (++saves == 2) Raise(ErrorKind::InputOutput, "Не удалось записать файл " + f.path() + ": Read-only file system", f.path());
      f.Save();
    };
    d.model->btnSendClick(6);
    EXPECT_EQ(d.FileNnn(), 42);
    EXPECT_EQ(d.model->settings.NNN, 42u);
    const std::vector<std::string> texts = d.dialogs.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Ошибка отправки!");
    EXPECT_EQ(texts[1].rfind("Номер NNN 041 не возвращён и будет пропущен.", 0), 0u);
    d.mailResult = 0;
    d.model->btnSendClick(6);
    EXPECT_EQ(d.numbers, (std::vector<std::string>{"041", "042"}));
  }
}

// A journal that cannot be opened cannot tell whether the product left before: the window
// asks, naming the file and the reason, with «Нет» as the default; only «Да» sends, without a
// row. The damaged file is left as it is.
TEST(WindowSending, DamagedJournalIsAskedAboutAndNoSendsNothing) {
  const std::string garbage(3000, 'x');
  SendingDesk d("smtp", garbage);
  d.dialogs.Queue(Answer::No);
  d.model->btnSendClick(6);
  EXPECT_EQ(d.mails, 0);
  EXPECT_EQ(d.FileNnn(), 41);
  ASSERT_EQ(d.dialogs.shown().size(), 1u);
  const auto& question = d.dialogs.shown()[0];
  EXPECT_EQ(question.buttons, Buttons::YesNoDefaultNo);
  EXPECT_EQ(question.text.rfind("Журнал отправок " + d.dir / "journal.sqlite" + " недоступен: ", 0), 0u)
      << question.text;
  EXPECT_NE(question.text.find("не является базой данных SQLite"), std::string::npos) << question.text;

  d.dialogs.Queue(Answer::Yes);
  d.model->btnSendClick(6);
  EXPECT_EQ(d.mails, 1);
  EXPECT_EQ(d.FileNnn(), 42);
  EXPECT_EQ(ReadBytes(d.dir / "journal.sqlite"), garbage);
}

}  // namespace
}  // namespace varsel
