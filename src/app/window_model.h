// The main window without a toolkit: the window state and the event handlers over the desk.
// The Qt and Win32 windows render it and forward the operator's events to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/desk.h"
#include "bulletins/dispatcher.h"
#include "station/bbb.h"
#include "station/record.h"
#include "station/settings.h"

namespace varsel {

class Clock;
class ComposeUi;
class OperatorDialogs;
class WindowView;
class Wis2ReceiptMarker;

class MainWindowModel {
  // First, so that the references to its settings below are bound to a constructed desk.
  Desk desk_;

 public:
  // `home` is the configuration folder (ends in a delimiter).
  MainWindowModel(std::string home, OperatorDialogs& dialogs, const Clock& clock, WindowView& view);
  ~MainWindowModel();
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
  // A send button (tag 1 to 8): the desk sends its product (duplicate guard, NNN reserved in
  // ASCVAR.CNF, delivery, journal, publication) and its outcome is shown here. While it runs
  // the send buttons and «Выпуск» are disabled and a further send request does nothing.
  void btnSendClick(int tag);
  // «Журнал»: the journal window with every row.
  void btnJournalClick();
  // «Просмотр»: the preview of the chosen ascent (diagram, levels, findings, texts).
  void btnPreviewClick();
  // The window's timer, every kTickSeconds while no handler runs: whether a watcher runs on the
  // station, the publications waiting for the broker (those due are published again here, in
  // the background, with the send buttons off meanwhile), and the sent marks as the journal
  // has them now (a watcher's sends included).
  void Tick();
  static constexpr int kTickSeconds = 30;

  // The compose window that stands in for a mail client's send dialog; none by default.
  void SetComposeWindow(ComposeUi* compose) { desk_.dispatcher().mail.compose = compose; }
  // The window's own handle on its platform (HWND on Windows), the parent of a mail client's
  // send dialog; 0 = none.
  void SetNativeWindow(std::uintptr_t handle) { desk_.dispatcher().mail.nativeWindow = handle; }
  // The dispatcher behind the send buttons; tests replace its mail client and product run.
  Dispatcher& dispatcher() { return desk_.dispatcher(); }
  Desk& desk() { return desk_; }
  // The WIS2 publication of delivered BUFR bulletins; [WIS2] is read by FormCreate.
  const Wis2Publication& publication() const { return desk_.publication(); }

  // The desk's settings and record.
  Settings& settings;
  SoundingRecord& record() { return desk_.record(); }
  const SoundingRecord& record() const { return desk_.record(); }
  OperatorDialogs& dialogs() { return dialogs_; }
  WindowView& view() { return view_; }
  const std::string& home() const { return desk_.home(); }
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
  void Show(const std::vector<std::string>& messages);
  // Marks the send buttons of the products of the chosen ascent already sent.
  // `quiet`: a journal that cannot be read is not told (the timer's refresh).
  void ShowSentMarks(bool quiet = false);
  // The check's summary line of the chosen ascent.
  void ShowCheck();
  // The lines of the unattended station: a running watcher, the waiting publications.
  void ShowUnattended(const UnattendedState& u);
  // The send buttons and «Выпуск» off while a send or a background publication runs.
  void SetBusy(bool busy);

  OperatorDialogs& dialogs_;
  WindowView& view_;
  const Clock& clock_;
  // While the window is open, the Global Cache's receipts mark the publications' rows.
  std::unique_ptr<Wis2ReceiptMarker> receipts_;
  std::string bulletinFile_;
  AutoSettings auto_;  // [AUTO]: the retry schedule of the waiting publications
  bool ascentSelected_ = false;
  bool terminated_ = false;
};

}  // namespace varsel
