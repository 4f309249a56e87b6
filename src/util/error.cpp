// The error type: its Russian kind names, how a caught error is shown, and its one-line form.
#include "util/error.h"

#include <cerrno>
#include <charconv>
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
    default:
      // EIO among them: a read error for a read, a write error for a write.
      return otherwise;
  }
}

std::string ErrnoText(int errnoValue) {
  switch (errnoValue) {
    case ENOENT: return "нет такого файла или папки";
    case ENOTDIR: return "часть пути не является папкой";
    case EISDIR: return "это папка";
    case EACCES: return "нет доступа";
    case EPERM: return "операция не разрешена";
    case EROFS: return "только для чтения";
    case ENOSPC: return "нет места на диске";
#ifdef EDQUOT
    case EDQUOT: return "превышена квота диска";
#endif
    case EIO: return "ошибка ввода-вывода устройства";
    case EEXIST: return "файл уже существует";
    case EBUSY: return "файл или устройство заняты";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    case ENOMEM: return "недостаточно памяти";
    case EINVAL: return "недопустимый аргумент";
    case EAGAIN: return "ресурс временно недоступен";
    case EINTR: return "прервано";
    case EXDEV: return "файл на другом диске";
    case ENODEV:
    case ENXIO: return "нет такого устройства";
    case ELOOP: return "слишком много символических ссылок";
    case ENOTEMPTY: return "папка не пуста";
    case EFBIG: return "файл слишком велик";
    case EPIPE: return "канал закрыт";
#ifdef ESTALE
    case ESTALE: return "сетевой ресурс недоступен";
#endif
#ifdef EHOSTDOWN
    case EHOSTDOWN: return "узел недоступен";
#endif
#ifdef ETIMEDOUT
    case ETIMEDOUT: return "время ожидания истекло";
#endif
#ifdef ECONNREFUSED
    case ECONNREFUSED: return "соединение отвергнуто";
#endif
    default:
      break;
  }
  // to_chars: the number does not depend on the locale.
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, errnoValue).ptr;
  return "ошибка " + std::string(digits, end);
}

std::string ErrnoText(const std::error_code& error) {
  const std::error_condition condition = error.default_error_condition();
  if (condition.category() == std::generic_category()) return ErrnoText(condition.value());
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, error.value()).ptr;
  return "ошибка " + std::string(digits, end);
}

ErrorCode ErrorCodeOfError(const std::error_code& error, ErrorCode otherwise) {
  const std::error_condition condition = error.default_error_condition();
  return condition.category() == std::generic_category()
             ? ErrorCodeOfErrno(condition.value(), otherwise)
             : otherwise;
}

}  // namespace varsel
