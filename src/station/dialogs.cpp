// How an error is put before the operator: its kind, its text and its place.
#include "station/dialogs.h"

#include <new>

#include "util/error.h"

namespace varsel {

std::string ErrorKindText(const std::exception& error) {
  if (auto* e = dynamic_cast<const VarselError*>(&error)) return ErrorKindName(e->kind());
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "Недостаточно памяти";
  return "Ошибка";
}

std::string ErrorMessageText(const std::exception& error) { return error.what(); }

std::string ErrorPlaceText(const std::exception& error) {
  if (auto* e = dynamic_cast<const VarselError*>(&error)) return e->where();
  return {};
}

}  // namespace varsel
