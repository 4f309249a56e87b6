// The error type: its Russian kind names, how a caught error is shown, and its one-line form.
#include "util/error.h"

#include <cerrno>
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
    case ErrorKind::Memory: return "Недостаточно памяти";
    case ErrorKind::Other: return "Ошибка";
  }
  return "Ошибка";
}

void Raise(ErrorKind kind, const std::string& text, const std::string& where) {
  throw VarselError(kind, text, where);
}

VarselError AsVarselError(const std::exception& error) {
  if (auto* e = dynamic_cast<const VarselError*>(&error)) return *e;
  const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
  return VarselError(memory ? ErrorKind::Memory : ErrorKind::Other, error.what());
}

std::string ErrorKindText(const std::exception& error) {
  return ErrorKindName(AsVarselError(error).kind());
}

std::string ErrorMessageText(const std::exception& error) { return error.what(); }

std::string ErrorPlaceText(const std::exception& error) { return AsVarselError(error).where(); }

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
  std::string line = ErrorKindText(error) + ": " + OneLine(ErrorMessageText(error));
  if (const std::string place = ErrorPlaceText(error); !place.empty()) {
    line += " [" + OneLine(place) + "]";
  }
  return line;
}

}  // namespace varsel

namespace varsel {

ErrorCode ErrorCodeOfErrno(int errnoValue, ErrorCode otherwise) {
  switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
#ifdef ESTALE
    case ESTALE:  // a network share that went away
#endif
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
      return ErrorCode::FileMissing;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return ErrorCode::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorCode::NoAccess;
    case EIO:
      return ErrorCode::ReadError;
    default:
      return otherwise;
  }
}

}  // namespace varsel
