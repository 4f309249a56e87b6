// The operator dialogs as modal Qt message boxes over the main window.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "station/dialogs.h"

namespace varsel {

// "\r\n" and a lone "\r" start a new line on screen, as the station's messages write them.
QString BoxText(const std::string& text);

class QtOperatorDialogs : public OperatorDialogs {
 public:
  explicit QtOperatorDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Message(const std::string& text) override;
  void MessageWithCaption(const std::string& text, const std::string& caption) override;
  Answer Question(QuestionId id, const std::string& text, const std::string& caption, Buttons buttons,
                  Icon icon) override;
  Answer Confirm(const std::string& text) override;
  void ErrorBox(const std::exception& error) override;

 private:
  QPointer<QWidget> parent_;
};

// Loads Qt's own Russian texts (buttons of the boxes, the file dialog) whatever the machine's
// locale; false when the translation is not installed.
bool InstallRussianTranslation();

}  // namespace varsel
