// The boxes of the window's start-up take the application title «Varsel <index>» as caption:
// the note about a missing OSTREL.CNF, a missing sending folder, a configuration error. The
// program's own name ("Varsel") stands only until the station's index is known. The main
// window's title carries «Varsel <index>» too: the operator tells the desks of several stations
// apart by it.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <memory>
#include <string>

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
    QCOMPARE(StartMainWindow(window, dialogs), started);
    QCOMPARE(closer.captions.size(), 1);
    QCOMPARE(closer.captions.front(), caption);
    QVERIFY2(closer.texts.front().startsWith(textStart), qPrintable(closer.texts.front()));
    QCOMPARE(QApplication::applicationDisplayName(), caption);
    QCOMPARE(window.windowTitle(), FromUtf8("Аэрология - отправка — ") + caption);
  }

  void windowTitleCarriesTheStationsIndex_data() {
    QTest::addColumn<QString>("index");  // StationInd; empty = the demo's as it is
    QTest::addColumn<QString>("station");
    QTest::newRow("the demo station") << QString() << QStringLiteral("Varsel 26063");
    // The title takes the index's first five digits, as every caption does.
    QTest::newRow("a seven-digit index") << QStringLiteral("1234567") << QStringLiteral("Varsel 12345");
  }

  // Started as the program starts it: the program's own name first, the window (and its native
  // window, for the mail client's parent) made before the station's title is known.
  void windowTitleCarriesTheStationsIndex() {
    QFETCH(QString, index);
    QFETCH(QString, station);
    QApplication::setApplicationDisplayName(QStringLiteral("Varsel"));
    test::TempDir dir;
    std::string ostrel = test::ReadBytes(std::string(VARSEL_SOURCE_DIR) + "/demo/OSTREL.CNF");
    if (!index.isEmpty()) {
      const std::string demo = "StationInd=26063\r\n";
      const size_t at = ostrel.find(demo);
      QVERIFY(at != std::string::npos);
      ostrel.replace(at, demo.size(), "StationInd=" + index.toStdString() + "\r\n");
    }
    test::WriteBytes(dir / "OSTREL.CNF", ostrel);
    QtOperatorDialogs dialogs;
    FixedClock clock{test::At(2026, 12, 14, 10)};
    MainWindow window(dir.path(), dialogs, clock);
    dialogs.SetParent(&window);

    BoxCloser closer;  // the demo's folders are not in the temporary station
    QVERIFY(StartMainWindow(window, dialogs));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QString& caption : closer.captions) QCOMPARE(caption, station);
    QCOMPARE(window.windowTitle(), FromUtf8("Аэрология - отправка — ") + station);
    // What the window manager is given: Qt's X11 window adds the display name to a title only
    // when it does not end with it already, and only at the moment the title is set.
    QCOMPARE(window.windowHandle()->title(), window.windowTitle());
    QVERIFY(window.windowTitle().endsWith(QApplication::applicationDisplayName()));
  }
};

}  // namespace varsel

QTEST_MAIN(varsel::StartupCaptionsTest)
#include "test_startup_captions.moc"
