// Refusals of configuration values that would break a bulletin's envelope or a file name.
#include "station/value_checks.h"

#include <cstdio>

namespace varsel {
namespace {

// "CR (#$0D)": the name an operator knows and the escape that wrote it.
std::string ControlName(unsigned char c) {
  const char* name = nullptr;
  switch (c) {
    case 0x00: name = "NUL"; break;
    case 0x01: name = "SOH"; break;
    case 0x03: name = "ETX"; break;
    case 0x0A: name = "LF"; break;
    case 0x0D: name = "CR"; break;
    default: break;
  }
  char escape[8];
  std::snprintf(escape, sizeof escape, "#$%02X", c);
  return name ? std::string(name) + " (" + escape + ")" : std::string(escape);
}

}  // namespace

std::string BufrHeadingFault(std::string_view decoded) {
  for (char ch : decoded) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0x01 || c == 0x03 || c == 0x0A || c == 0x0D) {
      return "управляющий символ " + ControlName(c) + " в заголовке разорвал бы бюллетень BUFR";
    }
  }
  return {};
}

std::string FileNamePieceFault(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) return "управляющий символ " + ControlName(c) + " в имени файла";
    if (ch == '/' || ch == '\\') return std::string("разделитель папок «") + ch + "» в имени файла";
  }
  return {};
}

std::string RefusedValueMessage(std::string_view key, std::string_view fault) {
  return "Неверное значение " + std::string(key) + " в файле OSTREL.CNF: " + std::string(fault) +
         ".";
}

}  // namespace varsel
