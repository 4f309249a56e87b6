// One error type for everything the core raises: a kind, the text the operator sees (UTF-8),
// and where it came from (file and line for readers, element and value for the encoder).
#pragma once

#include <stdexcept>
#include <string>

namespace varsel {

enum class ErrorKind {
  Header,      // a header line or section that must be there is not
  Conversion,  // a number or date that does not convert
  Range,       // a value outside what it may hold or be coded as
  InputOutput, // a file that cannot be opened, read, written or copied
};

// Russian name of the kind, as the error box shows it.
const char* ErrorKindName(ErrorKind kind);

class VarselError : public std::runtime_error {
 public:
  VarselError(ErrorKind kind, const std::string& text, std::string where = {})
      : std::runtime_error(text), kind_(kind), where_(std::move(where)) {}
  ErrorKind kind() const { return kind_; }
  // Text for the operator, UTF-8.
  std::string text() const { return what(); }
  // File and line, or element and value; may be empty.
  const std::string& where() const { return where_; }

 private:
  ErrorKind kind_;
  std::string where_;
};

[[noreturn]] void Raise(ErrorKind kind, const std::string& text, const std::string& where = {});

}  // namespace varsel
