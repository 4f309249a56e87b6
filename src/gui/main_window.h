// The main window in Qt: draws the controls of the window model and forwards the operator's
// events to its handlers.
#pragma once

#include <QWidget>
#include <map>
#include <memory>

#include "app/window_model.h"
#include "app/window_view.h"

class QCloseEvent;

namespace varsel {

class MainWindow : public QWidget, public WindowView {
  Q_OBJECT
 public:
  // `dialogs` also shows the errors that escape a handler.
  MainWindow(std::string home, OperatorDialogs& dialogs, const Clock& clock,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  MainWindowModel& model() { return *model_; }
  QWidget* control(Control c) const { return controls_.at(c); }

  // WindowView
  void SetText(Control c, const std::string& text) override;
  void SetEnabled(Control c, bool enabled) override;
  void SetVisible(Control c, bool visible) override;
  bool Checked(Control c) const override;
  void SetChecked(Control c, bool checked) override;
  int Selected(Control c) const override;
  void SetSelected(Control c, int position) override;
  void SetEntries(Control c, const std::vector<std::string>& entries) override;
  void SetBBBHighlight(bool on) override;
  void SetTitle(const std::string& title) override;
  void Hide() override;
  void Close() override;
  void Quit() override;
  std::optional<std::string> RunAscentDialog(const std::string& folder,
                                             const std::string& recentMask) override;
  void ProcessEvents() override;
  void SetSentMark(Control c, const std::string& tooltip) override;
  void ShowJournal(const std::vector<JournalRow>& rows) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs a handler; an error that escapes it is shown in the error box and the program goes on.
  template <class F>
  void Guard(F&& handler);
  void Build();
  void BuildStationAndAscent();
  void BuildBBBGroup();
  void BuildRadiosondeList();
  void BuildSendButtons();
  // Names, places and hints the control from the placement table, and keeps it for the model.
  void Place(Control c, QWidget* w);

  OperatorDialogs& dialogs_;
  std::map<Control, QWidget*> controls_;
  std::unique_ptr<MainWindowModel> model_;
};

}  // namespace varsel
