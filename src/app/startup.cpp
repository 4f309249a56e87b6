// The window's start-up sequence shared by both windows.
#include "app/startup.h"

#include <exception>
#include <string>

#include "app/window_model.h"
#include "app/window_view.h"
#include "station/config.h"
#include "station/dialogs.h"
#include "util/fileio.h"

namespace varsel {

bool StartWindow(MainWindowModel& model, OperatorDialogs& dialogs, std::string_view sampleWhere) {
  const std::string& home = model.home();
  model.view().SetTitle(ApplicationTitle(home));
  if (!FileExists(home + kOstrelCnf)) {
    dialogs.Message("В папке настроек " + home + " нет файла OSTREL.CNF.\r\n"
                    "Программа начнёт работу с настройками по умолчанию. Образец файла с "
                    "пояснениями" + std::string(sampleWhere));
  }
  try {
    return model.FormCreate();
  } catch (const std::exception& e) {
    dialogs.ErrorBox(e);
    return false;
  }
}

std::string SampleWhere(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    if (FileExists(path)) return ": " + path;
  }
  return " не найден (его ставит пакет varsel в /usr/share/doc/varsel/examples/, в исходниках "
         "он лежит в packaging/). Без него создайте в этой папке OSTREL.CNF с разделом [Station] "
         "и ключом StationInd (индекс станции); пропущенные ключи получают значения по умолчанию.";
}

}  // namespace varsel
