// The Qt window's start-up: the shared sequence with the Debian package's sample OSTREL.CNF.
#include "gui/startup.h"

#include "app/startup.h"
#include "gui/main_window.h"

namespace varsel {

bool StartMainWindow(MainWindow& window, OperatorDialogs& dialogs) {
  return StartWindow(window.model(), dialogs, ": /usr/share/doc/varsel/examples/OSTREL.CNF");
}

}  // namespace varsel
