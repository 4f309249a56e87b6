#include "util/error.h"

namespace varsel {

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Header: return "Ошибка заголовка";
    case ErrorKind::Conversion: return "Ошибка преобразования";
    case ErrorKind::Range: return "Ошибка диапазона";
    case ErrorKind::InputOutput: return "Ошибка ввода-вывода";
  }
  return "Ошибка";
}

void Raise(ErrorKind kind, const std::string& text, const std::string& where) {
  throw VarselError(kind, text, where);
}

}  // namespace varsel
