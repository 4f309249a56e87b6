#include "gui/startup.h"

#include <exception>

#include "gui/main_window.h"
#include "station/config.h"
#include "station/dialogs.h"
#include "util/fileio.h"

namespace varsel {

bool StartMainWindow(MainWindow& window, OperatorDialogs& dialogs, const std::string& home) {
  window.SetTitle(ApplicationTitle(home));
  if (!FileExists(home + kOstrelCnf)) {
    dialogs.Message("В папке настроек " + home + " нет файла OSTREL.CNF.\r\n"
                    "Программа начнёт работу с настройками по умолчанию. Образец файла с "
                    "пояснениями: /usr/share/doc/varsel/examples/OSTREL.CNF");
  }
  try {
    return window.model().FormCreate();
  } catch (const std::exception& e) {
    dialogs.ErrorBox(e);
    return false;
  }
}

}  // namespace varsel
