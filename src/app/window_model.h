// The main window without a toolkit: its settings, the sounding record, the window state and
// the event handlers. The Qt window renders it and forwards the operator's events to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/publication.h"
#include "app/send_service.h"
#include "bulletins/dispatcher.h"
#include "station/bbb.h"
#include "station/record.h"
#include "station/settings.h"

namespace varsel {

class Clock;
class ComposeUi;
class OperatorDialogs;
class WindowView;

class MainWindowModel {
 public:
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
  // A send button (tag 1 to 7): the send service sends its product (duplicate guard, NNN
  // reserved in ASCVAR.CNF, delivery, journal) and the outcome is applied here. While it runs
  // the send buttons and «Выпуск» are disabled and a further send request does nothing. An
  // error that escapes is shown in the error box.
  void btnSendClick(int tag);
  // «Журнал»: the journal window with every row.
  void btnJournalClick();

  // The compose window that stands in for a mail client's send dialog; none by default.
  void SetComposeWindow(ComposeUi* compose) { service_.dispatcher().mail.compose = compose; }
  // The window's own handle on its platform (HWND on Windows), the parent of a mail client's
  // send dialog; 0 = none.
  void SetNativeWindow(std::uintptr_t handle) { service_.dispatcher().mail.nativeWindow = handle; }
  // The dispatcher behind the send buttons; tests replace its mail client and product run.
  Dispatcher& dispatcher() { return service_.dispatcher(); }
  SendService& sendService() { return service_; }
  // The WIS2 publication of delivered BUFR bulletins; [WIS2] is read by FormCreate.
  const Wis2Publication& publication() const { return publication_; }

  Settings settings;
  SoundingRecord& record() { return *record_; }
  const SoundingRecord& record() const { return *record_; }
  OperatorDialogs& dialogs() { return dialogs_; }
  WindowView& view() { return view_; }
  const std::string& home() const { return home_; }
  bool BBBOn = false;
  std::string BBBText;  // "CCA", "RRB" ... or empty (ASCII)
  bool AscVarChanged = false;
  // True while a send button's product is sent: the mail client may run a nested event loop,
  // in which the operator can ask to close the window. When the send returns with
  // CloseRequested set, the window is already gone and the program ends.
  bool MailInProgress = false;
  bool CloseRequested = false;
  bool CCxChecked() const;
  int BBBCharPosition() const;  // 0 = "A" ... 25 = "Z"
  int RaRaPosition() const;     // -1 when no entry is selected
  // The BBB indicator as the controls show it.
  Bbb CurrentBbb() const;
  // The bulletin file of the last BUFR send (made or reused); empty before one.
  const std::string& BulletinFile() const { return bulletinFile_; }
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
  void Apply(const SendOutcome& outcome);
  // Publishes a delivered bulletin on WIS2 off the window's thread; the failure text, if any.
  std::optional<std::string> PublishAside(const SendOutcome& sent, const Bbb& bbb);
  // Marks the send buttons of the products of the chosen ascent already sent.
  void ShowSentMarks();

  std::string home_;
  OperatorDialogs& dialogs_;
  const Clock& clock_;
  WindowView& view_;
  // The record holds 2000 levels: kept off the stack.
  std::unique_ptr<SoundingRecord> record_;
  SendService service_;
  Wis2Publication publication_;
  std::string bulletinFile_;
  bool ascentSelected_ = false;
  bool terminated_ = false;
};

}  // namespace varsel
