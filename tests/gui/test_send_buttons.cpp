// The eight send buttons of the Qt window, end to end: each click goes through the dispatcher
// and the compose window (its "Отправить" pressed) into the station's outbox. The station has a
// WIGOS identifier, so the high-resolution BUFR button is there too.
//
// CTest runs this twice: under C.UTF-8, and under ru_RU.UTF-8 (decimal comma), which
// QApplication takes over from LANG as on a station's desktop. Each run keeps what every button
// handed to the mail client in VARSEL_LOCALE_BYTES; the Russian run compares it with the C run's
// (VARSEL_LOCALE_REFERENCE), byte for byte, BUFR bulletins included.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "gui/ascent_dialog.h"
#include "gui/compose_window.h"
#include "gui/gui_test_support.h"
#include "gui/main_window.h"
#include "gui/qt_dialogs.h"
#include "mail/send_mail.h"
#include "support/bufr_decode.h"
#include "support/fixed_clock.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/inifile.h"

namespace fs = std::filesystem;

namespace varsel {
namespace {

using test::OnNextModal;

DateTime Dec14() { return test::At(2026, 12, 14, 10); }

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// What one button handed to the mail client: subject, body and attachments' bytes.
std::string Handed(const std::string& subject, const std::string& body,
                   const std::vector<std::string>* attachments) {
  std::string all = "subject:" + subject + "\nbody:" + body;
  if (attachments) {
    for (const std::string& a : *attachments) all += "\nattachment:" + test::ReadBytes(a);
  }
  return all;
}

}  // namespace

class SendButtonsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::TempDir> dir_;
  ScriptedDialogs dialogs_;
  FixedClock clock_{Dec14()};
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ComposeWindow> compose_;
  // What each button handed on, and the BUFR bulletins, in the order of the clicks.
  std::vector<std::string> handed_;
  std::vector<std::string> bulletins_;

  template <class T>
  T* Find(const char* name) const {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }
  size_t OutboxFiles() const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_->path() + "outbox", ec)) {
      if (e.path().extension() == ".eml") ++n;
    }
    return n;
  }

 private slots:
  void initTestCase() {
    // LC_ALL names the desktop locale this run stands for; QApplication has switched to it.
    if (Env("LC_ALL").rfind("ru_RU", 0) == 0 && std::string(std::localeconv()->decimal_point) != ",") {
      QSKIP("locale ru_RU.UTF-8 is not generated here (scripts/deps.sh generates it)");
    }
    dir_ = std::make_unique<test::TempDir>();
    const std::string demo = std::string(VARSEL_SOURCE_DIR) + "/demo/";
    // The demo station's configuration, pointed at this folder.
    std::string cnf = test::ReadBytes(demo + "OSTREL.CNF");
    test::WriteBytes(dir_->path() + "OSTREL.CNF", cnf);
    IniFile station(dir_->path() + "OSTREL.CNF");
    station.WriteString("OPTIONS", "Src", dir_->path() + "ascents/");
    station.WriteString("OPTIONS", "SendingBUFRPath", "");
    station.WriteString("MAIL", "Client", "outbox");
    station.WriteString("MAIL", "OutboxPath", dir_->path() + "outbox/");
    // Fractions in the heights too: each of them converts under the comma locale as well.
    station.WriteString("Station", "StationBarometerHeight", "78.4");
    station.WriteString("Station", "StationGroundHeight", "74.2");
    station.WriteString("BUFR", "WIGOSId", "0-20000-0-26063");
    station.Save();
    test::WriteBytes(dir_->path() + "ASCVAR.CNF", "[Ascent]\r\nRaRa=3\r\n[BUFR]\r\nNNN=5\r\n");
    for (const auto& e : fs::directory_iterator(demo + "ascents")) {
      std::string name = e.path().filename().string();
      if (name.rfind("D0-", 0) != 0) continue;
      test::WriteBytes(dir_->path() + "ascents/14.12.2026-" + name.substr(3),
                       test::ReadBytes(e.path().string()));
    }
    window_ = std::make_unique<MainWindow>(dir_->path(), dialogs_, clock_);
    compose_ = std::make_unique<ComposeWindow>(window_.get());
    window_->model().SetComposeWindow(compose_.get());
    // The real mail client, with what it is handed kept.
    window_->model().dispatcher().sendMail =
        [this](const std::string& subject, const std::string& body,
               const std::vector<std::string>* bcc, const std::vector<std::string>* cc,
               const std::vector<std::string>& to, const std::vector<std::string>* attachments,
               bool dialog, const MailSession& session) {
          handed_.push_back(Handed(subject, body, attachments));
          if (attachments) bulletins_.insert(bulletins_.end(), attachments->begin(), attachments->end());
          return SendMail(subject, body, bcc, cc, to, attachments, dialog, session);
        };
    QVERIFY(window_->model().FormCreate());
    window_->show();
  }

  void eachButtonDeliversIntoTheOutbox() {
    OnNextModal([path = QString::fromStdString(dir_->path() + "ascents/14.12.2026-05.30.info")](
                    QWidget* w) {
      auto* dialog = qobject_cast<AscentDialog*>(w);
      QVERIFY(dialog);
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
      dialog->accept();
    });
    QTest::mouseClick(Find<QPushButton>("btnAscent"), Qt::LeftButton);
    QVERIFY(window_->model().AscentSelected());

    size_t expected = 0;
    for (const char* name :
         {"btnTTAA", "btnTTBB", "btnTTCC", "btnTTDD", "btnLayer", "btnBUFRAB", "btnBUFRCD",
          "btnBUFRHiRes"}) {
      QVERIFY2(Find<QPushButton>(name)->isVisible(), name);
      // The operator presses "Отправить" in the compose window.
      OnNextModal([](QWidget* w) {
        for (auto* b : w->findChildren<QPushButton*>()) {
          if (b->text().remove(QLatin1Char('&')) == QString::fromUtf8("Отправить")) {
            b->click();
            return;
          }
        }
        QFAIL("no send button in the compose window");
      });
      QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton);
      ++expected;
      QTRY_COMPARE_WITH_TIMEOUT(OutboxFiles(), expected, 10000);
      QVERIFY2(dialogs_.shown().empty(), name);
    }
    // Three BUFR deliveries, one number each; the high-resolution bulletin carries the next.
    QCOMPARE(window_->model().settings.NNN, 8u);
    QVERIFY(window_->model().FormClose());
    QCOMPARE(IniFile(dir_->path() + "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1), 8LL);

    // The station's position and heights of OSTREL.CNF, whatever the locale.
    QCOMPARE(bulletins_.size(), size_t{3});
    const std::string hiRes = test::ReadBytes(bulletins_[2]);
    QCOMPARE(test::SplitBulletin(hiRes).seqNum, std::string("007"));
    QVERIFY(bulletins_[2].ends_with("_26063_HR.bin"));
    QCOMPARE(test::DecodeBulletinFile(bulletins_[2]).bufr.texts.at("wigosLocalIdentifierCharacter"),
             std::vector<std::string>{"26063"});
    for (const std::string& path : bulletins_) {
      const test::DecodedBulletin b = test::DecodeBulletinFile(path);
      const std::pair<const char*, double> expected[] = {
          {"latitude", 59.95},
          {"longitude", 30.7},
          {"heightOfStationGroundAboveMeanSeaLevel", 74.2},
          {"heightOfBarometerAboveMeanSeaLevel", 78.4}};
      for (const auto& [key, value] : expected) {
        const std::optional<double> got = b.bufr.Get(key);
        // To the precision of the element's BUFR scale.
        QVERIFY2(got && std::abs(*got - value) < 1e-9, key);
      }
    }
    KeepAndCompareWithReference();
  }

 private:
  void KeepAndCompareWithReference() {
    const std::string keep = Env("VARSEL_LOCALE_BYTES");
    const std::string reference = Env("VARSEL_LOCALE_REFERENCE");
    QCOMPARE(handed_.size(), size_t{8});
    if (!keep.empty()) {
      std::error_code ec;
      fs::remove_all(keep, ec);
      for (size_t i = 0; i < handed_.size(); ++i) {
        test::WriteBytes(keep + "/" + std::to_string(i + 1), handed_[i]);
      }
    }
    if (reference.empty()) return;
    for (size_t i = 0; i < handed_.size(); ++i) {
      const std::string file = reference + "/" + std::to_string(i + 1);
      QVERIFY2(fs::exists(file), ("no bytes of the C.UTF-8 run: " + file).c_str());
      QVERIFY2(test::ReadBytes(file) == handed_[i],
               ("button " + std::to_string(i + 1) + " differs from the C.UTF-8 run").c_str());
    }
  }
};

}  // namespace varsel

QTEST_MAIN(varsel::SendButtonsTest)
#include "test_send_buttons.moc"
