// Program entry: the Qt application around the main window and its model.
#include <QApplication>

#include "gui/compose_window.h"
#include "gui/main_window.h"
#include "gui/qt_dialogs.h"
#include "gui/startup.h"
#include "station/clock.h"
#include "station/config.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The title «Varsel <index>» is set from the station's configuration before any box can
  // show (StartMainWindow); until then the program's own name stands.
  QApplication::setApplicationName(QStringLiteral("Varsel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Varsel"));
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

  // The compose window stands in for a mail client's send dialog (smtp and outbox clients).
  varsel::ComposeWindow compose(&window);
  window.model().SetComposeWindow(&compose);

  if (!varsel::StartMainWindow(window, dialogs)) return 1;
  window.show();
  return app.exec();
}
