// The operator of an unattended station: every box goes to stderr as one UTF-8 line, and the
// known questions are answered by the command-line options instead of a person.
#pragma once

#include <ostream>
#include <string>

#include "station/dialogs.h"

namespace varsel {

struct BatchAnswers {
  Answer existing = Answer::Yes;          // replace | reuse | cancel  -> Yes | No | Cancel
  Answer noSurfaceLayer = Answer::No;     // continue | stop           -> Yes | No
  Answer onReadError = Answer::Cancel;    // continue | stop | cancel  -> Yes | No | Cancel
  Answer radiosondeMismatch = Answer::Cancel;  // keep | file | cancel -> Yes | No | Cancel
  Answer resend = Answer::No;             // --resend yes | no         -> Yes | No
  Answer mailSent = Answer::No;           // --sent yes | no           -> Yes | No
  // The check found errors: sent unless [QC] Block=1 without --qc ignore.
  Answer checkErrors = Answer::Yes;
};

class BatchDialogs : public OperatorDialogs {
 public:
  BatchDialogs(std::ostream& err, BatchAnswers answers) : err_(err), answers_(answers) {}

  void Message(const std::string& text) override;
  void MessageWithCaption(const std::string& text, const std::string& caption) override;
  Answer Question(QuestionId id, const std::string& text, const std::string& caption, Buttons buttons,
                  Icon icon) override;
  Answer Confirm(const std::string& text) override;
  void ErrorBox(const std::exception& error) override;
  // How the check's errors are answered, once [QC] Block is read.
  void AnswerCheckErrors(Answer a) { answers_.checkErrors = a; }

 private:
  std::ostream& err_;
  BatchAnswers answers_;
};

}  // namespace varsel
