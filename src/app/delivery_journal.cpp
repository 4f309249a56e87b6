// Where the station keeps its delivery journal.
#include "app/delivery_journal.h"

#include "station/config.h"
#include "util/cp1251.h"
#include "util/inifile.h"
#include "util/misc.h"

namespace varsel {

std::string JournalPath(const std::string& home) {
  const IniFile cnf(home + kOstrelCnf);
  std::string path = Cp1251ToUtf8(Trim(cnf.ReadString("JOURNAL", "Path", "")));
  if (path.empty()) return home + "journal.sqlite";
  const bool absolute = path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos;
  return absolute ? path : home + path;
}

}  // namespace varsel
