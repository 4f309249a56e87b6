// A scripted operator for tests: answers are queued in advance, and every box is recorded
// with its text, caption, buttons and icon.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "station/dialogs.h"

namespace varsel {

class ScriptedDialogs : public OperatorDialogs {
 public:
  enum class Kind { Message, MessageWithCaption, Question, Confirm, Error };
  struct Shown {
    Kind kind;
    std::string text;
    std::string caption;  // empty for boxes that take the application title
    Buttons buttons = Buttons::YesNo;
    Icon icon = Icon::Question;
    Answer answer = Answer::Ok;
    QuestionId id = QuestionId::Other;  // questions only
  };

  // Answers for the next Question or Confirm calls, in order. A question with no queued
  // answer fails the test and gets Cancel (or No).
  void Queue(Answer a) { answers_.push_back(a); }

  void Message(const std::string& text) override;
  void MessageWithCaption(const std::string& text, const std::string& caption) override;
  Answer Question(QuestionId id, const std::string& text, const std::string& caption, Buttons buttons,
                  Icon icon) override;
  Answer Confirm(const std::string& text) override;
  void ErrorBox(const std::exception& error) override;

  const std::vector<Shown>& shown() const { return shown_; }
  // Texts of all boxes, in order (error boxes as "kind: text").
  std::vector<std::string> Texts() const;
  void Clear() { shown_.clear(); }

 private:
  Answer Next(const std::string& text, Answer fallback);
  std::deque<Answer> answers_;
  std::vector<Shown> shown_;
};

}  // namespace varsel
