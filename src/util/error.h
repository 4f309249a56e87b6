// One error type for everything the core raises and returns: a kind, a code where the kind has
// codes (the mail client's result), the text the operator sees (UTF-8), and where it came from
// (file and line for readers, element and value for the encoder, the server, the folder).
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace varsel {

enum class ErrorKind {
  Header,       // a header line or section that must be there is not
  Conversion,   // a number or date that does not convert
  Range,        // a value outside what it may hold or be coded as
  InputOutput,  // a file that cannot be opened, read, written or copied
  Mail,         // the mail client did not send: code() is its result (1 cancelled, 2 failure, ...)
  Publication,  // the WIS2 node or its broker did not take the bulletin
  Setting,      // a value of OSTREL.CNF that is refused
  Memory,       // out of memory
  Other,        // anything the program did not expect
};

// Russian name of the kind, as the error box shows it.
const char* ErrorKindName(ErrorKind kind);

// What exactly failed, where it matters for what a retry can do. The retry class of a failure
// is decided from the kind and this code, never from the wording of its text.
enum class ErrorCode {
  None,
  // Mail transfer (SMTP), file upload to a hub, a broker: the peer.
  Unreachable,       // refused connection, name not found, no route: nothing was handed over
  Timeout,           // no answer in time before the message or file was handed over
  RefusedTemporary,  // a 4xx answer: try again later
  RefusedPermanent,  // a 5xx answer
  LoginRefused,      // name and password (or key) refused
  Certificate,       // the peer's certificate or host key could not be verified
  OutcomeUnknown,    // handed over, but the answer that says it was taken never came
  Cancelled,         // the operator cancelled
  // Files and folders.
  FileMissing,       // a file or folder that must be there is not (or a share is away)
  NoSpace,           // the disk is full
  NoAccess,          // permission denied, read-only
  ReadError,         // a file that exists cannot be read
  WriteError,        // a file cannot be written for another reason
  // Publication: the broker did not acknowledge.
  NotAcknowledged,
};

// The code for an errno value of a failed file operation (ENOENT → FileMissing, ENOSPC →
// NoSpace, EACCES/EROFS/EPERM → NoAccess, otherwise `otherwise`: ReadError for a read,
// WriteError for a write, EIO included).
ErrorCode ErrorCodeOfErrno(int errnoValue, ErrorCode otherwise);
// The same for a std::error_code (filesystem, system), through its generic condition.
ErrorCode ErrorCodeOfError(const std::error_code& error, ErrorCode otherwise);

// The Russian text of an errno value, as it is put into a Russian message («нет такого файла
// или папки», «нет доступа», «нет места на диске», ...); «ошибка N» for a value without one.
// The same whatever the process locale: never the C library's English or localised text.
std::string ErrnoText(int errnoValue);
// The same for a std::error_code (a filesystem or system error): its generic condition's text,
// «ошибка N» with the code's own number when it has none.
std::string ErrnoText(const std::error_code& error);

class VarselError : public std::runtime_error {
 public:
  VarselError(ErrorKind kind, const std::string& text, std::string where = {}, int code = 0)
      : std::runtime_error(text), kind_(kind), where_(std::move(where)), code_(code) {}
  VarselError(ErrorKind kind, ErrorCode errorCode, const std::string& text, std::string where = {},
              int code = 0)
      : std::runtime_error(text), kind_(kind), where_(std::move(where)), code_(code),
        errorCode_(errorCode) {}
  ErrorKind kind() const { return kind_; }
  // Text for the operator, UTF-8.
  std::string text() const { return what(); }
  // File and line, or element and value, or the server or folder; may be empty.
  const std::string& where() const { return where_; }
  // The mail client's result for ErrorKind::Mail; 0 otherwise.
  int code() const { return code_; }
  // What exactly failed (see ErrorCode); None where the kind says enough.
  ErrorCode errorCode() const { return errorCode_; }

 private:
  ErrorKind kind_;
  std::string where_;
  int code_;
  ErrorCode errorCode_ = ErrorCode::None;
};

[[noreturn]] void Raise(ErrorKind kind, const std::string& text, const std::string& where = {});

// Any caught error as the one error type: a VarselError as it is, out of memory as Memory,
// anything else as Other, each with its own text.
VarselError AsVarselError(const std::exception& error);

// Kind and text of an error as the error box shows them (UTF-8).
std::string ErrorKindText(const std::exception& error);
std::string ErrorMessageText(const std::exception& error);
// Where the error came from (file and line, or element and level); empty when it does not
// say. The error box shows it as its detailed text.
std::string ErrorPlaceText(const std::exception& error);

// A text on one line: every CR, LF or CR LF becomes " / ".
std::string OneLine(const std::string& text);

// The one line in which an error reaches stderr and the journal: «<kind>: <text> [<place>]»,
// line breaks of the text shown as " / ", the place left out when there is none.
std::string ErrorLine(const std::exception& error);

}  // namespace varsel
