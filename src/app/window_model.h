// The main window without a toolkit: its settings, the sounding record, the window state and
// the event handlers. The Qt window renders it and forwards the operator's events to it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/settings.h"
#include "sounding/record.h"

namespace varsel {

class Clock;
class OperatorDialogs;
class WindowView;

class MainWindowModel {
 public:
  // Handler behind the seven send buttons, called with the button's tag (1 to 7).
  using SendHandler = std::function<void(MainWindowModel&, int)>;

  // `home` is the configuration folder (ends in a delimiter).
  MainWindowModel(std::string home, OperatorDialogs& dialogs, const Clock& clock, WindowView& view);
  MainWindowModel(const MainWindowModel&) = delete;
  MainWindowModel& operator=(const MainWindowModel&) = delete;

  // Window creation: reads the configuration. False when the program must end (an invalid
  // sounding system or a configuration error, after its box).
  bool FormCreate();
  void btnAscentClick();
  // A click on cbxBBB, rbtCCx or rbtRRx, or a new letter in cmbBBBChar.
  void cbxBBBClick();
  void cmbRaRaChange();
  void btnCloseClick();
  // Any request to close the window; returns whether it may close.
  bool FormClose();
  void btnSendClick(int tag);

  void SetSendHandler(SendHandler handler) { sendHandler_ = std::move(handler); }

  // What the send dispatcher reads and writes.
  Settings settings;
  SoundingRecord& record() { return *record_; }
  const SoundingRecord& record() const { return *record_; }
  OperatorDialogs& dialogs() { return dialogs_; }
  WindowView& view() { return view_; }
  const std::string& home() const { return home_; }
  bool BBBOn = false;
  std::string BBBText;  // "CCA", "RRB" ... or empty (ASCII)
  bool AscVarChanged = false;
  // Set by the dispatcher around a mail submission. When the submission returns with
  // CloseRequested set, the window is already gone and the dispatcher ends the program.
  bool MailInProgress = false;
  bool CloseRequested = false;
  bool CCxChecked() const;
  int BBBCharPosition() const;  // 0 = "A" ... 25 = "Z"
  int RaRaPosition() const;     // -1 when no entry is selected
  // Writes ASCVAR.CNF when the radiosonde choice or NNN changed since the last write; a
  // failure is shown to the operator.
  void SaveAscVarIfChanged();
  // Ends the application; after a close request, first saves what changed since the close.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Whether an ascent is chosen (the send buttons are enabled).
  bool AscentSelected() const { return ascentSelected_; }

 private:
  void SetSendButtonsEnabled(bool enabled);

  std::string home_;
  OperatorDialogs& dialogs_;
  const Clock& clock_;
  WindowView& view_;
  // The record holds 2000 levels: kept off the stack.
  std::unique_ptr<SoundingRecord> record_;
  SendHandler sendHandler_;
  bool ascentSelected_ = false;
  bool terminated_ = false;
};


}  // namespace varsel
