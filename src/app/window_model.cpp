// Event handlers and state of the main window, independent of the toolkit.
#include "app/window_model.h"

#include <exception>
#include <map>
#include <optional>
#include <vector>

#include "app/ascent.h"
#include "app/window_view.h"
#include "app/wis2_desk.h"
#include "station/clock.h"
#include "station/config.h"
#include "station/dialogs.h"
#include "station/templates.h"
#include "util/inifile.h"

namespace varsel {

MainWindowModel::MainWindowModel(std::string home, OperatorDialogs& dialogs, const Clock& clock,
                                 WindowView& view)
    : desk_(std::move(home), dialogs, clock, DeskPolicy{}),
      settings(desk_.settings()),
      dialogs_(dialogs),
      view_(view),
      clock_(clock) {
  // An outside mail client and a WIS2 publication run while the window keeps taking events.
  desk_.dispatcher().mail.processEvents = [this] { view_.ProcessEvents(); };
  desk_.processEvents = [this] { view_.ProcessEvents(); };
}

void MainWindowModel::Show(const std::vector<std::string>& messages) {
  for (const std::string& m : messages) dialogs_.Message(m);
}

MainWindowModel::~MainWindowModel() = default;

bool MainWindowModel::FormCreate() {
  MailInProgress = false;
  BBBOn = false;
  BBBText.clear();
  CloseRequested = false;
  std::vector<std::string> letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters.emplace_back(1, c);
  view_.SetEntries(Control::cmbBBBChar, letters);
  view_.SetSelected(Control::cmbBBBChar, 0);
  view_.SetChecked(Control::cbxBBB, false);
  view_.SetChecked(Control::rbtRRx, true);
  for (Control c : {Control::rbtCCx, Control::rbtRRx, Control::cmbBBBChar}) view_.SetEnabled(c, false);
  view_.SetText(Control::lblBBB, "");
  view_.SetBBBHighlight(false);
  SetSendButtonsEnabled(false);

  // The title first: the boxes of the start-up reading take it as their caption.
  view_.SetTitle(desk_.Title());
  const DeskStart start = desk_.Start();
  if (!start.title.empty()) view_.SetTitle(start.title);
  if (!start.ok) {
    if (start.outcome == StartupOutcome::InvalidSystem) view_.Hide();
    Terminate();
    return false;
  }
  view_.SetText(Control::lblStnInfo, start.stationLabel);
  view_.SetVisible(Control::btnBUFRHiRes, start.hiResShown);
  view_.SetText(Control::btnLayer, start.layerCaption);
  view_.SetEnabled(Control::cmbRaRa, start.raRaEnabled);
  view_.SetEntries(Control::cmbRaRa, start.radiosondeList);
  view_.SetSelected(Control::cmbRaRa, start.raRaSelected);
  AscVarChanged = false;
  try {
    auto_ = ReadAutoSettings(IniFile(home() + kOstrelCnf));
  } catch (const std::exception& e) {
    dialogs_.Message("Раздел [AUTO] не принят: " + ErrorLine(e) +
                     "\r\nНеудавшиеся публикации WIS2 повторяются по правилам по умолчанию.");
  }
  ShowUnattended(desk_.Unattended(auto_));
  receipts_ = std::make_unique<Wis2ReceiptMarker>(desk_.publication(), desk_.journalPath(), clock_);
  return true;
}

void MainWindowModel::ShowUnattended(const UnattendedState& u) {
  std::string watcher;
  if (u.watcher) {
    const std::string scan = FormatDateTimeRu("hh:nn", u.watcher->entry.lastScan) + " ВСВ";
    watcher = u.watcher->silent ? "Автоотправка молчит с " + scan
                                : "Автоотправка работает, просмотр " + scan;
  }
  view_.SetText(Control::lblWatcher, watcher);
  view_.SetText(Control::lblPending, u.pendingPublications > 0
                                         ? "Публикаций в очереди: " +
                                               std::to_string(u.pendingPublications)
                                         : std::string());
}

void MainWindowModel::SetBusy(bool busy) {
  SetSendButtonsEnabled(!busy && ascentSelected_);
  view_.SetEnabled(Control::btnAscent, !busy);
}

void MainWindowModel::Tick() {
  if (MailInProgress || terminated_ || CloseRequested) return;
  UnattendedState u = desk_.Unattended(auto_);
  if (u.duePublications > 0) {
    // As during a send: the window takes events while the broker answers, a send or another
    // ascent waits, and a close request ends the program once the publication is over.
    MailInProgress = true;
    SetBusy(true);
    std::vector<std::string> messages;
    try {
      // Its failures stay in the journal and in the count: no box every half minute.
      desk_.PublishPending(auto_, false, messages);
    } catch (const std::exception&) {
      // The same: tried again at the next tick.
    }
    MailInProgress = false;
    if (CloseRequested) {
      if (!terminated_) Terminate();
      return;
    }
    SetBusy(false);
    u = desk_.Unattended(auto_);
  }
  ShowUnattended(u);
  if (ascentSelected_) ShowSentMarks(true);
}

void MainWindowModel::SetSendButtonsEnabled(bool enabled) {
  for (Control c : kSendButtons) view_.SetEnabled(c, enabled);
}

void MainWindowModel::btnAscentClick() {
  if (MailInProgress) return;  // disabled while a product is being sent
  // Every press switches the indicator off, also when the dialog is then cancelled.
  view_.SetChecked(Control::cbxBBB, false);
  cbxBBBClick();

  const std::optional<std::string> chosen = view_.RunAscentDialog(settings.Src, settings.RecentMask);
  if (!chosen) return;

  // A new choice passes through "no ascent", so a failed one leaves no earlier ascent usable.
  view_.SetText(Control::lblAscent, "");
  SetSendButtonsEnabled(false);
  ascentSelected_ = false;
  view_.SetCheckSummary("", CheckTone::None);
  view_.SetEnabled(Control::btnPreview, false);

  std::optional<std::string> label;
  try {
    label = desk_.TakeAscent(*chosen);
  } catch (const std::exception& e) {
    dialogs_.ErrorBox(e);
    return;
  }
  if (!label) return;
  view_.SetText(Control::lblAscent, *label);
  SetSendButtonsEnabled(true);
  ascentSelected_ = true;
  ShowSentMarks();
  ShowCheck();
}

// The check runs as soon as the ascent is chosen; its one line goes under the caption.
void MainWindowModel::ShowCheck() {
  const DeskCheck& c = desk_.Check();
  view_.SetCheckSummary(c.summary, c.tone);
  view_.SetEnabled(Control::btnPreview, true);
}

void MainWindowModel::btnPreviewClick() {
  if (!ascentSelected_) return;
  try {
    view_.ShowPreview(desk_.Preview(RaRaPosition(), CurrentBbb()));
  } catch (const std::exception& e) {
    dialogs_.ErrorBox(e);
  }
}

void MainWindowModel::ShowSentMarks(bool quiet) {
  std::vector<std::string> messages;
  const std::map<Product, std::string> marks = desk_.SentMarks(messages);
  if (!quiet) Show(messages);
  for (size_t i = 0; i < std::size(kSendButtons); ++i) {
    const auto it = marks.find(static_cast<Product>(i + 1));
    view_.SetSentMark(kSendButtons[i], it == marks.end() ? std::string() : it->second);
  }
}

void MainWindowModel::btnJournalClick() {
  std::vector<std::string> messages;
  DeliveryJournal* journal = desk_.Journal(&messages);
  // Where the journal cannot be opened, its warning is shown.
  Show(messages);
  if (!journal) {
    if (!desk_.KeepsJournal()) dialogs_.Message("Журнал отправок не ведётся.");
    return;
  }
  try {
    view_.ShowJournal(journal->List());
  } catch (const std::exception& e) {
    dialogs_.Message("Журнал отправок " + journal->path() + " не прочитан.\r\n" + ErrorLine(e));
  }
}

void MainWindowModel::cbxBBBClick() {
  BBBOn = view_.Checked(Control::cbxBBB);
  for (Control c : {Control::rbtRRx, Control::rbtCCx, Control::cmbBBBChar}) view_.SetEnabled(c, BBBOn);
  if (BBBOn) {
    BBBText = CurrentBbb().Text();
    view_.SetBBBHighlight(true);
  } else {
    // The next switch-on starts again as "RRA".
    BBBText.clear();
    view_.SetSelected(Control::cmbBBBChar, 0);
    view_.SetBBBHighlight(false);
    view_.SetChecked(Control::rbtRRx, true);
  }
  view_.SetText(Control::lblBBB, BBBText);
}

void MainWindowModel::cmbRaRaChange() { AscVarChanged = true; }

void MainWindowModel::btnCloseClick() { view_.Close(); }

bool MainWindowModel::FormClose() {
  if (MailInProgress) {
    const Answer a = dialogs_.Confirm(
        "Отправка почты еще не завершена!\r\nПожалуйста, завершите или прервите отправку");
    if (a == Answer::Cancel) return false;
    if (MailInProgress) dialogs_.Message("Отправка почты еще не завершена!");
  }
  CloseRequested = true;
  SaveAscVarIfChanged();
  return true;
}

void MainWindowModel::SaveAscVarIfChanged() {
  if (!AscVarChanged) return;
  if (std::optional<std::string> failed = desk_.SaveAtClose(RaRaPosition())) {
    dialogs_.Message(*failed);
    return;
  }
  AscVarChanged = false;
}

void MainWindowModel::btnSendClick(int tag) {
  const std::optional<Product> product = ProductOfTag(tag);
  if (!product) return;
  // One submission at a time: a request that still arrives (keyboard, accessibility) while
  // one is open does nothing.
  if (MailInProgress || !ascentSelected_) return;
  const SendRequest request{*product, CurrentBbb(), RaRaPosition(), settings.NNN};
  MailInProgress = true;
  SetBusy(true);
  try {
    const DeskOutcome outcome = desk_.Send(request);
    if (!outcome.delivery.bulletinFile.empty()) bulletinFile_ = outcome.delivery.bulletinFile;
    if (outcome.sequenceUsed) AscVarChanged = true;
    MailInProgress = false;
    Show(outcome.messages);
    if (outcome.error) dialogs_.ErrorBox(*outcome.error);
  } catch (const std::exception& e) {
    MailInProgress = false;
    dialogs_.ErrorBox(e);
  }
  SetBusy(false);
  if (ascentSelected_ && !CloseRequested) ShowSentMarks();
  // A publication that failed after the send waits in the queue.
  if (!CloseRequested) ShowUnattended(desk_.Unattended(auto_));
  // The operator closed the window during the send: the window is gone, so once the send is
  // over (delivered or not) nothing is left to keep the program running.
  if (CloseRequested && !terminated_) Terminate();
}

Bbb MainWindowModel::CurrentBbb() const {
  if (!BBBOn) return {};
  return CCxChecked() ? Bbb::Correction(BBBCharPosition()) : Bbb::Delayed(BBBCharPosition());
}

bool MainWindowModel::CCxChecked() const { return view_.Checked(Control::rbtCCx); }

int MainWindowModel::BBBCharPosition() const {
  const int p = view_.Selected(Control::cmbBBBChar);
  return p >= 0 && p < 26 ? p : 0;
}

int MainWindowModel::RaRaPosition() const { return view_.Selected(Control::cmbRaRa); }

void MainWindowModel::Terminate() {
  if (CloseRequested) SaveAscVarIfChanged();
  terminated_ = true;
  view_.Quit();
}

}  // namespace varsel
