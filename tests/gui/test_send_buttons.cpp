// The seven send buttons of the Qt window, end to end: each click goes through the dispatcher
// and the compose window (its "Отправить" pressed) into the station's outbox.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "gui/ascent_dialog.h"
#include "gui/compose_window.h"
#include "gui/gui_test_support.h"
#include "gui/main_window.h"
#include "gui/qt_dialogs.h"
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

}  // namespace

class SendButtonsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::TempDir> dir_;
  ScriptedDialogs dialogs_;
  FixedClock clock_{Dec14()};
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ComposeWindow> compose_;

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
         {"btnTTAA", "btnTTBB", "btnTTCC", "btnTTDD", "btnLayer", "btnBUFRAB", "btnBUFRCD"}) {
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
    QCOMPARE(window_->model().settings.NNN, 7u);  // two BUFR deliveries
    QVERIFY(window_->model().FormClose());
    QCOMPARE(IniFile(dir_->path() + "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1), 7LL);
  }
};

}  // namespace varsel

QTEST_MAIN(varsel::SendButtonsTest)
#include "test_send_buttons.moc"
