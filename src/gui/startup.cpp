// The Qt window's start-up: the shared sequence with the sample OSTREL.CNF that is there, the
// Debian package's or, in a build from source, the source tree's.
#include "gui/startup.h"

#include "app/startup.h"
#include "gui/main_window.h"

namespace varsel {

bool StartMainWindow(MainWindow& window, OperatorDialogs& dialogs) {
  return StartWindow(window.model(), dialogs,
                     SampleWhere({"/usr/share/doc/varsel/examples/OSTREL.CNF",
#ifdef VARSEL_SOURCE_SAMPLE
                                  VARSEL_SOURCE_SAMPLE
#endif
                     }));
}

}  // namespace varsel
