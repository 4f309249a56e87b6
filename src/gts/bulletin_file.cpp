// The bulletin files of the upload: text with GTS line ends, WMO names, lock names.
#include "gts/bulletin_file.h"

#include <cstdio>

#include "util/cp1251.h"
#include "util/error.h"

namespace varsel {

std::string GtsTextBulletin(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 3);
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      out += c;
      ++i;
      continue;
    }
    // One line end: any run of CRs, then at most one LF.
    while (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    out += "\r\r\n";
  }
  if (!out.empty() && out.back() != '\n') out += "\r\r\n";
  return out;
}

bool IsGtsFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '+' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string GtsBulletinFileName(const GtsNameParts& parts) {
  std::string heading;
  for (char c : parts.heading) {
    if (static_cast<unsigned char>(c) > 32) heading += c;
  }
  std::string name = "A_" + heading;
  if (!parts.shortName) {
    const DateParts d = DecodeDateTime(parts.created);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    name += "_C_" + parts.centre + "_" + stamp;
  }
  name += "_" + parts.stationIndex + ".txt";
  if (heading.empty() || !IsGtsFileName(name)) {
    throw VarselError(ErrorKind::Setting,
                      "Имя файла бюллетеня для узла ГСТ «" + Cp1251ToUtf8(name) +
                          "» недопустимо: в нём могут быть только латинские буквы, цифры и знаки _ - + . "
                          "(заголовок, индекс станции и CCCC в OSTREL.CNF).",
                      "OSTREL.CNF");
  }
  return name;
}

std::string GtsLockName(const std::string& name, GtsLock lock) {
  return lock == GtsLock::Dot ? "." + name : name + ".tmp";
}

}  // namespace varsel
