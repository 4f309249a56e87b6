// The check in the Qt window, end to end: an ascent whose 500 hPa height was made 60 m too
// high. Choosing it shows the summary line in red; «Просмотр» opens the preview (screenshot);
// a send asks «В выпуске ошибки: N. Отправить?» with Нет as the default, so Enter leaves nothing
// sent and nothing journaled; Да sends it, and the journal row's detail names the finding.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "app/delivery_journal.h"
#include "gui/ascent_dialog.h"
#include "gui/gui_test_support.h"
#include "gui/main_window.h"
#include "gui/preview_window.h"
#include "gui/qt_dialogs.h"
#include "mail/send_mail.h"
#include "support/fixed_clock.h"
#include "support/profile_faults.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/inifile.h"

namespace fs = std::filesystem;

namespace varsel {
namespace {

using test::FromUtf8;
using test::OnNextModal;

}  // namespace

class CheckSendingTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::TempDir> dir_;
  std::unique_ptr<QtOperatorDialogs> dialogs_;
  FixedClock clock_{test::At(2026, 12, 14, 7)};
  std::unique_ptr<MainWindow> window_;
  int mailed_ = 0;

  template <class T>
  T* Find(const char* name) const {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }
  std::vector<JournalEntry> Rows() {
    DeliveryJournal* j = window_->model().desk().Journal(nullptr);
    return j ? j->List() : std::vector<JournalEntry>{};
  }

 private slots:
  void initTestCase() {
    dir_ = std::make_unique<test::TempDir>();
    const std::string demo = std::string(VARSEL_SOURCE_DIR) + "/demo-profile/";
    test::WriteBytes(dir_->path() + "OSTREL.CNF", test::ReadBytes(demo + "OSTREL.CNF"));
    IniFile station(dir_->path() + "OSTREL.CNF");
    station.WriteString("OPTIONS", "Src", dir_->path() + "ascents/");
    station.WriteString("OPTIONS", "SendingBUFRPath", "");
    station.Save();
    const std::string from = demo + "ascents/D0-05.30.";
    const std::string to = dir_->path() + "ascents/14.12.2026-05.30.";
    for (const char* ext : {"info", "KN04", "LAYERS"}) {
      test::WriteBytes(to + ext, test::ReadBytes(from + ext));
    }
    const std::string faulty = test::RaiseHeight(test::ReadBytes(from + "prof.1"), "500.00", 60);
    QVERIFY(!faulty.empty());
    test::WriteBytes(to + "prof.1", faulty);

    dialogs_ = std::make_unique<QtOperatorDialogs>(nullptr);
    window_ = std::make_unique<MainWindow>(dir_->path(), *dialogs_, clock_);
    // The mail client says sent without a dialog.
    window_->model().dispatcher().sendMail =
        [this](const std::string&, const std::string&, const std::vector<std::string>*,
               const std::vector<std::string>*, const std::vector<std::string>&,
               const std::vector<std::string>*, bool, const MailSession&) {
          ++mailed_;
          return MailResultOf(0);
        };
    QVERIFY(window_->model().FormCreate());
    window_->show();
  }

  void summaryLineShowsTheErrors() {
    QVERIFY(!Find<QPushButton>("btnPreview")->isEnabled());
    OnNextModal([path = QString::fromStdString(dir_->path() + "ascents/14.12.2026-05.30.info")](
                    QWidget* w) {
      auto* dialog = qobject_cast<AscentDialog*>(w);
      QVERIFY(dialog);
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
      dialog->accept();
    });
    QTest::mouseClick(Find<QPushButton>("btnAscent"), Qt::LeftButton);
    QVERIFY(window_->model().AscentSelected());
    auto* line = Find<QLabel>("lblCheck");
    QVERIFY2(line->text().startsWith(FromUtf8("Проверка: ошибок — ")), qPrintable(line->text()));
    QCOMPARE(line->property("tone").toInt(), static_cast<int>(CheckTone::Errors));
    QVERIFY(Find<QPushButton>("btnPreview")->isEnabled());
    const DeskCheck& c = window_->model().desk().Check();
    QVERIFY(c.report);
    bool at500 = false;
    for (const Finding& f : c.report->findings) {
      at500 |= f.severity == Severity::Error && f.check == "hydrostatic" && f.pressure == 500.0;
    }
    QVERIFY(at500);
  }

  void previewOpens() {
    QTest::mouseClick(Find<QPushButton>("btnPreview"), Qt::LeftButton);
    PreviewWindow* preview = nullptr;
    QTRY_VERIFY((preview = window_->findChild<PreviewWindow*>()) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    QDir().mkpath(QStringLiteral(VARSEL_BINARY_DIR "/screenshots"));
    QVERIFY(preview->grab().save(QStringLiteral(VARSEL_BINARY_DIR "/screenshots/check_preview_500hPa.png")));
    window_->grab().save(QStringLiteral(VARSEL_BINARY_DIR "/screenshots/check_summary_line.png"));
    preview->close();
  }

  // Enter takes the default button, Нет: nothing leaves, no row, no number.
  void answerNoSendsNothing() {
    QString asked;
    OnNextModal([&asked](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      QVERIFY(box);
      asked = box->text();
      QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
      QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(Find<QPushButton>("btnTTAA"), Qt::LeftButton);
    QVERIFY2(asked.startsWith(FromUtf8("В выпуске ошибки: ")), qPrintable(asked));
    QVERIFY(asked.contains(FromUtf8("500 гПа")));
    QCOMPARE(mailed_, 0);
    QVERIFY(Rows().empty());
  }

  void answerYesSendsAndJournalsTheFinding() {
    OnNextModal([](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      QVERIFY(box);
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>("btnTTAA"), Qt::LeftButton);
    QCOMPARE(mailed_, 1);
    const std::vector<JournalEntry> rows = Rows();
    QCOMPARE(rows.size(), size_t{1});
    QCOMPARE(rows[0].result, DeliveryResult::Sent);
    QVERIFY2(rows[0].detail.find("гидростатика, 500 гПа") != std::string::npos, rows[0].detail.c_str());
  }

  void cleanupTestCase() { window_.reset(); }
};

}  // namespace varsel

QTEST_MAIN(varsel::CheckSendingTest)
#include "test_check_sending.moc"
