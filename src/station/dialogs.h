// The operator dialogs: the only way the core talks to the operator. The window implements
// them with modal Qt boxes, the tests with a scripted fake, the batch program with options.
// Texts are UTF-8; "\r" or "\r\n" in a text starts a new line.
#pragma once

#include <exception>
#include <string>

#include "util/error.h"  // ErrorKindText, ErrorMessageText, ErrorPlaceText for the error box

namespace varsel {

enum class Buttons {
  YesNo,
  YesNoCancel,
  YesNoDefaultNo,  // as YesNo, with No as the default button
};
enum class Icon { Question, Warning };
enum class Answer { Yes, No, Cancel, Ok, Ignore };

// Which question is asked: a face that answers without asking (varsel-batch) goes by this,
// never by the wording.
enum class QuestionId {
  ExistingBulletin,    // a BUFR file of the same data exists: make a new one, reuse it, cancel
  NoSurfaceLayer,      // no surface-layer file: go on without it or stop
  ReadError,           // a bad line in an ascent file: go on, stop reading there, or cancel
  RadiosondeMismatch,  // the profile's radiosonde code differs: keep the chosen one, take the file's, cancel
  Resend,              // the journal holds the product as sent or being sent: send it again?
  MailSent,            // did the operator send the mail the desktop mail client opened?
  CheckErrors,         // the check of the ascent found errors: send all the same?
  Other,
};

// Whether No is a box's default button: for a question whose Yes could send a product a second
// time (sent before, or a send interrupted or still under way) or send one the check found
// faulty, so that a sleepy Enter never sends. Such a box without Cancel also takes Esc and its
// close box as No; the other questions keep Yes as their default and, without Cancel, ignore
// Esc.
constexpr bool NoByDefault(QuestionId id, Buttons buttons) {
  return buttons == Buttons::YesNoDefaultNo || id == QuestionId::Resend ||
         id == QuestionId::CheckErrors;
}

class OperatorDialogs {
 public:
  virtual ~OperatorDialogs() = default;
  // Application title as caption, no icon, one OK button.
  virtual void Message(const std::string& text) = 0;
  // As Message, with the given caption.
  virtual void MessageWithCaption(const std::string& text, const std::string& caption) = 0;
  // Yes, No (or Cancel when offered). Closing a box that has Cancel counts as Cancel.
  virtual Answer Question(QuestionId id, const std::string& text, const std::string& caption,
                          Buttons buttons, Icon icon) = 0;
  // OK, Cancel or Ignore.
  virtual Answer Confirm(const std::string& text) = 0;
  // Shows a caught error's kind, text and place.
  virtual void ErrorBox(const std::exception& error) = 0;
};

}  // namespace varsel
