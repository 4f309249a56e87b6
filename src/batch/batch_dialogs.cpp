// The unattended operator: boxes as stderr lines, questions answered from the options.
#include "batch/batch_dialogs.h"

#include "util/error.h"

namespace varsel {
namespace {

const char* AnswerName(Answer a) {
  switch (a) {
    case Answer::Yes: return "Да";
    case Answer::No: return "Нет";
    case Answer::Cancel: return "Отмена";
    case Answer::Ok: return "ОК";
    case Answer::Ignore: return "Пропустить";
  }
  return "";
}

}  // namespace

void BatchDialogs::Message(const std::string& text) { err_ << OneLine(text) << '\n'; }

void BatchDialogs::MessageWithCaption(const std::string& text, const std::string& caption) {
  err_ << OneLine(caption) << ": " << OneLine(text) << '\n';
}

Answer BatchDialogs::Question(QuestionId id, const std::string& text, const std::string& caption,
                              Buttons buttons, Icon) {
  Answer a = buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
  switch (id) {
    case QuestionId::ExistingBulletin: a = answers_.existing; break;
    case QuestionId::NoSurfaceLayer: a = answers_.noSurfaceLayer; break;
    case QuestionId::ReadError: a = answers_.onReadError; break;
    case QuestionId::RadiosondeMismatch: a = answers_.radiosondeMismatch; break;
    case QuestionId::Resend:
      // Said as what happens, with the option that changes it.
      err_ << OneLine(text)
           << (answers_.resend == Answer::Yes ? " Отправляется ещё раз (--resend yes)."
                                              : " Не отправлено; отправить ещё раз: --resend yes.")
           << '\n';
      return answers_.resend;
    case QuestionId::MailSent: return answers_.mailSent;  // the caller's --sent, said nothing of
    case QuestionId::CheckErrors: {
      // The findings one to a line, then what is done about them and how to change it.
      size_t from = 0;
      while (from <= text.size()) {
        size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos) end = text.size();
        if (end > from) err_ << text.substr(from, end - from) << '\n';
        from = text.find_first_not_of("\r\n", end);
        if (from == std::string::npos) break;
      }
      err_ << (answers_.checkErrors == Answer::Yes
                   ? "Отправляется, несмотря на ошибки проверки.\n"
                   : "Не отправлено: ошибки проверки и [QC] Block=1; отправить всё же: --qc ignore.\n");
      return answers_.checkErrors;
    }
    case QuestionId::Other: break;
  }
  if (buttons == Buttons::YesNo && a == Answer::Cancel) a = Answer::No;
  err_ << OneLine(caption) << ": " << OneLine(text) << " -> " << AnswerName(a) << '\n';
  return a;
}

Answer BatchDialogs::Confirm(const std::string& text) {
  err_ << OneLine(text) << " -> " << AnswerName(Answer::Ok) << '\n';
  return Answer::Ok;
}

void BatchDialogs::ErrorBox(const std::exception& error) { err_ << ErrorLine(error) << '\n'; }

}  // namespace varsel
