// The compose window offscreen: what it shows, Send with an edit, the progress state while the
// job runs on its worker, a failure shown and retried, Cancel, closing, and Cancel mid-transfer.
// Saves a screenshot of the window for a reviewer.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <functional>
#include <future>

#include "gui/compose_window.h"
#include "gui/gui_test_support.h"
#include "util/cp1251.h"

using namespace varsel;

namespace {

using test::FromUtf8;

OutgoingMail StationMail() {
  OutgoingMail m;
  m.subject = Win1251("ТЕМП 27612 14061");
  // 0x98 has no character on screen: an untouched body must still go out byte for byte.
  m.body = Win1251("ТТАА 64061 27612 99004\r\nNNNN\r\n") + "\x98";
  m.to = {"temp@meteo-centre.example"};
  m.cc = {"a@x.example", "b@y.example"};
  m.attachments = {{"/var/station/A_IUKA01UUWW140600.bufr", "A_IUKA01UUWW140600.bufr"}};
  return m;
}

// Runs `act` once the window's own event loop is running.
void WhenShown(ComposeWindow& w, std::function<void()> act) {
  QTimer::singleShot(0, &w, [&w, act] {
    QVERIFY(QTest::qWaitForWindowExposed(&w) || w.isVisible());
    act();
  });
}

// Types `text` as key presses, Cyrillic included (keyClicks knows only Latin-1 keys).
void Type(QWidget* widget, const QString& text) {
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

template <class T>
T* Child(ComposeWindow& w, const char* name) {
  return w.findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

class TestComposeWindow : public QObject {
  Q_OBJECT

 private slots:
  void showsTheMessageAndSendsTheOperatorsEdit() {
    ComposeWindow w;
    OutgoingMail mail = StationMail();
    std::vector<OutgoingMail> submitted;
    SubmitJob job = [&](const OutgoingMail& m, const std::atomic<bool>&) {
      submitted.push_back(m);
      return SubmitResult{};
    };
    WhenShown(w, [&] {
      QCOMPARE(Child<QLineEdit>(w, "to")->text(), FromUtf8("temp@meteo-centre.example"));
      QCOMPARE(Child<QLineEdit>(w, "cc")->text(), FromUtf8("a@x.example, b@y.example"));
      QCOMPARE(Child<QLineEdit>(w, "subject")->text(), FromUtf8("ТЕМП 27612 14061"));
      QVERIFY(Child<QPlainTextEdit>(w, "body")->toPlainText().startsWith(FromUtf8("ТТАА 64061 27612 99004\nNNNN")));
      QCOMPARE(Child<QListWidget>(w, "attachments")->item(0)->text(), FromUtf8("A_IUKA01UUWW140600.bufr"));
      QDir().mkpath(QStringLiteral(VARSEL_BINARY_DIR "/screenshots"));
      w.grab().save(QStringLiteral(VARSEL_BINARY_DIR "/screenshots/compose_window.png"));
      Type(Child<QLineEdit>(w, "subject"), FromUtf8(" ИСПР"));
      Child<QLineEdit>(w, "cc")->setText(FromUtf8("a@x.example; duty@c.example"));
      QTest::mouseClick(Child<QPushButton>(w, "send"), Qt::LeftButton);
    });
    QCOMPARE(w.Compose(mail, job), 0);
    QCOMPARE(submitted.size(), size_t(1));
    QCOMPARE(submitted[0].subject, Win1251("ТЕМП 27612 14061 ИСПР"));
    QCOMPARE(submitted[0].body, StationMail().body);
    QCOMPARE(submitted[0].cc, (std::vector<std::string>{"a@x.example", "duty@c.example"}));
    QCOMPARE(submitted[0].to, StationMail().to);
    QVERIFY(!w.isVisible());
  }

  void keepsProcessingEventsWhileTheJobRuns() {
    ComposeWindow w;
    OutgoingMail mail = StationMail();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    SubmitJob job = [released](const OutgoingMail&, const std::atomic<bool>&) {
      released.wait();
      return SubmitResult{};
    };
    bool sawProgress = false;
    WhenShown(w, [&] {
      QTest::mouseClick(Child<QPushButton>(w, "send"), Qt::LeftButton);
      // This timer can only fire if the window's loop still runs while the job is blocked.
      QTimer::singleShot(50, &w, [&] {
        sawProgress = w.busy() && Child<QProgressBar>(w, "progress")->isVisible() &&
                      !Child<QPushButton>(w, "send")->isEnabled() && !Child<QLineEdit>(w, "to")->isEnabled() &&
                      Child<QLabel>(w, "status")->text() == FromUtf8("Отправка…");
        release.set_value();
      });
    });
    QCOMPARE(w.Compose(mail, job), 0);
    QVERIFY(sawProgress);
  }

  void showsTheFailureAndLetsTheOperatorRetryOrGiveUp() {
    ComposeWindow w;
    OutgoingMail mail = StationMail();
    int calls = 0;
    SubmitJob job = [&](const OutgoingMail& m, const std::atomic<bool>&) {
      ++calls;
      if (m.to == std::vector<std::string>{"temp@meteo-centre.example"}) {
        return SubmitResult{MailFailure(2, "Сервер отказал: 550 5.1.1 <temp@meteo-centre.example>: Recipient address rejected")};
      }
      return SubmitResult{};
    };
    WhenShown(w, [&] {
      QTest::mouseClick(Child<QPushButton>(w, "send"), Qt::LeftButton);
      QVERIFY(QTest::qWaitFor([&] { return !w.busy(); }, 5000));
      QCOMPARE(Child<QLabel>(w, "status")->text(),
               FromUtf8("Сервер отказал: 550 5.1.1 <temp@meteo-centre.example>: Recipient address rejected"));
      QVERIFY(Child<QPushButton>(w, "send")->isEnabled());
      QVERIFY(w.isVisible());
      QTest::mouseClick(Child<QPushButton>(w, "cancel"), Qt::LeftButton);
    });
    QCOMPARE(w.Compose(mail, job), 2);  // given up after a failure: the failure is the outcome
    QCOMPARE(calls, 1);

    // The same window again: corrected and sent on the second try.
    mail = StationMail();
    calls = 0;
    WhenShown(w, [&] {
      QVERIFY(Child<QLabel>(w, "status")->text().isEmpty());
      QTest::mouseClick(Child<QPushButton>(w, "send"), Qt::LeftButton);
      QVERIFY(QTest::qWaitFor([&] { return !w.busy(); }, 5000));
      Child<QLineEdit>(w, "to")->setText(FromUtf8("temp2@meteo-centre.example"));
      QTest::mouseClick(Child<QPushButton>(w, "send"), Qt::LeftButton);
    });
    QCOMPARE(w.Compose(mail, job), 0);
    QCOMPARE(calls, 2);
    QCOMPARE(mail.to, std::vector<std::string>{"temp2@meteo-centre.example"});
  }

  void cancelAndCloseGiveOneWithoutSending() {
    const std::vector<std::pair<const char*, std::function<void(ComposeWindow&)>>> rows = {
        {"Отмена", [](ComposeWindow& w) { QTest::mouseClick(Child<QPushButton>(w, "cancel"), Qt::LeftButton); }},
        {"window closed", [](ComposeWindow& w) { w.close(); }},
        {"Esc", [](ComposeWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    };
    for (const auto& [name, act] : rows) {
      ComposeWindow w;
      OutgoingMail mail = StationMail();
      bool called = false;
      SubmitJob job = [&](const OutgoingMail&, const std::atomic<bool>&) {
        called = true;
        return SubmitResult{};
      };
      WhenShown(w, [&w, act = act] { act(w); });
      QVERIFY2(w.Compose(mail, job) == 1, name);
      QVERIFY2(!called, name);
    }
  }

  void cancelDuringTheTransferStopsItAndCloses() {
    ComposeWindow w;
    OutgoingMail mail = StationMail();
    std::atomic<bool> sawCancel{false};
    SubmitJob job = [&](const OutgoingMail&, const std::atomic<bool>& cancelled) {
      while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sawCancel = true;
      return SubmitResult{MailFailure(1, "Отправка прервана.")};
    };
    WhenShown(w, [&] {
      QTest::mouseClick(Child<QPushButton>(w, "send"), Qt::LeftButton);
      QVERIFY(w.busy());
      w.close();  // ignored as a close while busy, taken as a request to stop
      QVERIFY(w.isVisible());
    });
    QCOMPARE(w.Compose(mail, job), 1);
    QVERIFY(sawCancel);
  }
};

QTEST_MAIN(TestComposeWindow)
#include "test_compose_window.moc"
