// The main window in Qt: renders the control table over the window model and forwards the
// operator's events to its handlers.
#pragma once

#include <QWidget>
#include <map>
#include <memory>

#include "app/control_table.h"
#include "app/window_events.h"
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
  void ShowJournal(const std::vector<JournalEntry>& rows) override;
  void SetCheckSummary(const std::string& text, CheckTone tone) override;
  void ShowPreview(const AscentPreview& preview) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  // Connects the widget of row `s` to the handler of the operator's action on it.
  void Forward(const ControlSpec& s, QWidget* w);

  std::map<Control, QWidget*> controls_;
  const Clock& clock_;  // the journal window's "now": which sends are still under way
  std::unique_ptr<MainWindowModel> model_;
  WindowEvents events_;
};

}  // namespace varsel
