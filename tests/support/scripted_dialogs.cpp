#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace varsel {

Answer ScriptedDialogs::Next(const std::string& text, Answer fallback) {
  if (answers_.empty()) {
    ADD_FAILURE() << "a question nobody queued an answer for: " << text;
    return fallback;
  }
  Answer a = answers_.front();
  answers_.pop_front();
  return a;
}

void ScriptedDialogs::Message(const std::string& text) {
  shown_.push_back({Kind::Message, text, {}, Buttons::YesNo, Icon::Question, Answer::Ok});
}

void ScriptedDialogs::MessageWithCaption(const std::string& text, const std::string& caption) {
  shown_.push_back({Kind::MessageWithCaption, text, caption, Buttons::YesNo, Icon::Question,
                    Answer::Ok});
}

Answer ScriptedDialogs::Question(QuestionId id, const std::string& text, const std::string& caption,
                                 Buttons buttons, Icon icon) {
  Answer a = Next(text, buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No);
  shown_.push_back({Kind::Question, text, caption, buttons, icon, a, id});
  return a;
}

Answer ScriptedDialogs::Confirm(const std::string& text) {
  Answer a = Next(text, Answer::Cancel);
  shown_.push_back({Kind::Confirm, text, {}, Buttons::YesNo, Icon::Question, a});
  return a;
}

void ScriptedDialogs::ErrorBox(const std::exception& error) {
  shown_.push_back({Kind::Error, ErrorMessageText(error), ErrorKindText(error), Buttons::YesNo,
                    Icon::Warning, Answer::Ok});
}

std::vector<std::string> ScriptedDialogs::Texts() const {
  std::vector<std::string> t;
  for (const auto& s : shown_) {
    t.push_back(s.kind == Kind::Error ? s.caption + ": " + s.text : s.text);
  }
  return t;
}

}  // namespace varsel
