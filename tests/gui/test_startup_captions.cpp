// The boxes of the window's start-up take the application title «Varsel <index>» as caption:
// the note about a missing OSTREL.CNF, a missing sending folder, a configuration error. The
// program's own name ("Varsel") stands only until the station's index is known.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "gui/gui_test_support.h"
#include "gui/main_window.h"
#include "gui/qt_dialogs.h"
#include "gui/startup.h"
#include "support/fixed_clock.h"
#include "support/test_support.h"
#include "util/cp1251.h"

namespace varsel {

using test::FromUtf8;

class StartupCaptionsTest : public QObject {
  Q_OBJECT

  // Closes every box that opens with OK, noting its caption and text.
  struct BoxCloser {
    QStringList captions, texts;
    QTimer timer;
    BoxCloser() {
      timer.setInterval(20);
      QObject::connect(&timer, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        captions << box->windowTitle();
        texts << box->text();
        box->button(QMessageBox::Ok)->click();
      });
      timer.start();
    }
  };

 private slots:
  void boxesTakeTheStationsTitle_data() {
    QTest::addColumn<QString>("ostrel");  // UTF-8; empty = no OSTREL.CNF
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("textStart");
    QTest::newRow("no OSTREL.CNF") << QString() << true << QStringLiteral("Varsel 0")
                                   << FromUtf8("В папке настроек ");
    QTest::newRow("missing sending folder")
        << QStringLiteral("[Station]\r\nStationInd=26063\r\n[OPTIONS]\r\n"
                          "SendingBUFRPath=/nowhere/send\r\n")
        << true << QStringLiteral("Varsel 26063") << FromUtf8("/nowhere/send/ папка не найдена!");
    QTest::newRow("configuration error")
        << QStringLiteral("[Station]\r\nStationInd=34122\r\n[BUFR]\r\nCenter=70000\r\n") << false
        << QStringLiteral("Varsel 34122") << FromUtf8("Неверное значение Center = 70000");
  }

  void boxesTakeTheStationsTitle() {
    QFETCH(QString, ostrel);
    QFETCH(bool, started);
    QFETCH(QString, caption);
    QFETCH(QString, textStart);
    // As the program entry leaves it before the station is known.
    QApplication::setApplicationDisplayName(QStringLiteral("Varsel"));
    test::TempDir dir;
    if (!ostrel.isEmpty()) test::WriteBytes(dir / "OSTREL.CNF", Win1251(ostrel.toStdString()));
    QtOperatorDialogs dialogs;
    FixedClock clock{test::At(2026, 12, 14, 10)};
    MainWindow window(dir.path(), dialogs, clock);
    dialogs.SetParent(&window);

    BoxCloser closer;
    QCOMPARE(StartMainWindow(window, dialogs, dir.path()), started);
    QCOMPARE(closer.captions.size(), 1);
    QCOMPARE(closer.captions.front(), caption);
    QVERIFY2(closer.texts.front().startsWith(textStart), qPrintable(closer.texts.front()));
    QCOMPARE(QApplication::applicationDisplayName(), caption);
    QCOMPARE(window.windowTitle(), FromUtf8("Аэрология - отправка"));
  }
};

}  // namespace varsel

QTEST_MAIN(varsel::StartupCaptionsTest)
#include "test_startup_captions.moc"
