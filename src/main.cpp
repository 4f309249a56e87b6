// Program entry: the Qt application around the main window and its model.
#include <QApplication>
#include <exception>

#include "gui/compose_window.h"
#include "gui/main_window.h"
#include "gui/qt_dialogs.h"
#include "station/clock.h"
#include "station/config.h"
#include "util/fileio.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8("OSTREL(ЗАЛТ)"));
  QApplication::setApplicationDisplayName(QString::fromUtf8("OSTREL(ЗАЛТ)"));
  varsel::InstallRussianTranslation();
  // Closing the window during a mail submission must not end the submission's own event
  // loop; the window model ends the program itself.
  QApplication::setQuitOnLastWindowClosed(false);

  varsel::QtOperatorDialogs dialogs;
  varsel::SystemClock clock;
  const std::string home =
      varsel::ConfigFolder(QCoreApplication::applicationFilePath().toStdString());
  varsel::MainWindow window(home, dialogs, clock);
  dialogs.SetParent(&window);
  if (!varsel::FileExists(home + varsel::kOstrelCnf)) {
    dialogs.Message("В папке настроек " + home + " нет файла OSTREL.CNF.\r\n"
                    "Программа начнёт работу с настройками по умолчанию. Образец файла с "
                    "пояснениями: /usr/share/doc/varsel/examples/OSTREL.CNF");
  }

  // The compose window stands in for a mail client's send dialog (smtp and outbox clients).
  varsel::ComposeWindow compose(&window);
  window.model().SetComposeWindow(&compose);

  bool created = false;
  try {
    created = window.model().FormCreate();
  } catch (const std::exception& e) {
    dialogs.ErrorBox(e);
  }
  if (!created) return 1;
  window.show();
  return app.exec();
}
