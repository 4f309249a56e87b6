#include "batch/batch_dialogs.h"

namespace varsel {
namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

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

std::string BatchDialogs::OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " / ";
    } else {
      out += c;
    }
  }
  return out;
}

void BatchDialogs::Message(const std::string& text) { err_ << OneLine(text) << '\n'; }

void BatchDialogs::MessageWithCaption(const std::string& text, const std::string& caption) {
  err_ << OneLine(caption) << ": " << OneLine(text) << '\n';
}

Answer BatchDialogs::Question(const std::string& text, const std::string& caption,
                              Buttons buttons, Icon) {
  // The questions the product run can ask, known by their fixed texts.
  Answer a = buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
  if (StartsWith(text, "Файл с этими данными уже существует:")) a = answers_.existing;
  else if (StartsWith(caption, "Нет файла GLAYER")) a = answers_.noSurfaceLayer;
  else if (caption == "Ошибка чтения") a = answers_.onReadError;
  else if (StartsWith(text, "В файле prof код радиозонда:")) a = answers_.radiosondeMismatch;
  if (buttons == Buttons::YesNo && a == Answer::Cancel) a = Answer::No;
  err_ << OneLine(caption) << ": " << OneLine(text) << " -> " << AnswerName(a) << '\n';
  return a;
}

Answer BatchDialogs::Confirm(const std::string& text) {
  err_ << OneLine(text) << " -> " << AnswerName(Answer::Ok) << '\n';
  return Answer::Ok;
}

std::string BatchDialogs::ErrorLine(const std::exception& error) {
  std::string line = ErrorKindText(error) + ": " + OneLine(ErrorMessageText(error));
  const std::string place = ErrorPlaceText(error);
  if (!place.empty()) line += " [" + OneLine(place) + "]";
  return line;
}

void BatchDialogs::ErrorBox(const std::exception& error) { err_ << ErrorLine(error) << '\n'; }

}  // namespace varsel
