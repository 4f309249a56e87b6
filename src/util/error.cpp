// The error type's Russian kind names and the one line form of an error.
#include "util/error.h"

#include <new>

namespace varsel {

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Header: return "Ошибка заголовка";
    case ErrorKind::Conversion: return "Ошибка преобразования";
    case ErrorKind::Range: return "Ошибка диапазона";
    case ErrorKind::InputOutput: return "Ошибка ввода-вывода";
    case ErrorKind::Mail: return "Ошибка отправки";
    case ErrorKind::Publication: return "Ошибка публикации";
    case ErrorKind::Setting: return "Ошибка настройки";
  }
  return "Ошибка";
}

void Raise(ErrorKind kind, const std::string& text, const std::string& where) {
  throw VarselError(kind, text, where);
}

VarselError AsVarselError(const std::exception& error, ErrorKind otherwise) {
  if (auto* e = dynamic_cast<const VarselError*>(&error)) return *e;
  if (dynamic_cast<const std::bad_alloc*>(&error)) {
    return VarselError(otherwise, "Недостаточно памяти");
  }
  return VarselError(otherwise, error.what());
}

std::string OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " / ";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ErrorLine(const std::exception& error) {
  std::string kind = "Ошибка";
  std::string place;
  if (auto* e = dynamic_cast<const VarselError*>(&error)) {
    kind = ErrorKindName(e->kind());
    place = e->where();
  } else if (dynamic_cast<const std::bad_alloc*>(&error)) {
    kind = "Недостаточно памяти";
  }
  std::string line = kind + ": " + OneLine(error.what());
  if (!place.empty()) line += " [" + OneLine(place) + "]";
  return line;
}

}  // namespace varsel
