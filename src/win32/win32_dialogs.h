// The operator boxes on Windows, modal to the main window: task dialogs for questions and the
// confirmation where common controls 6 has them, MessageBoxW otherwise.
#pragma once

#include <windows.h>

#include <string>

#include "station/dialogs.h"

namespace varsel {

class Win32OperatorDialogs : public OperatorDialogs {
 public:
  void SetParent(HWND parent) { parent_ = parent; }
  // The application title: the caption of the plain message boxes (UTF-8).
  void SetTitle(const std::string& title) { title_ = title; }
  const std::string& Title() const { return title_; }

  void Message(const std::string& text) override;
  void MessageWithCaption(const std::string& text, const std::string& caption) override;
  Answer Question(QuestionId id, const std::string& text, const std::string& caption, Buttons buttons,
                  Icon icon) override;
  Answer Confirm(const std::string& text) override;
  void ErrorBox(const std::exception& error) override;

 private:
  HWND parent_ = nullptr;
  // The program's own name until the station's index is known.
  std::string title_ = "Varsel";
};

}  // namespace varsel
