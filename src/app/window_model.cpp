// Event handlers and state of the main window, independent of the toolkit.
#include "app/window_model.h"

#include <chrono>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/ascent.h"
#include "app/window_view.h"
#include "station/clock.h"
#include "station/config.h"
#include "station/dialogs.h"

namespace varsel {

MainWindowModel::MainWindowModel(std::string home, OperatorDialogs& dialogs, const Clock& clock,
                                 WindowView& view)
    : home_(std::move(home)),
      dialogs_(dialogs),
      clock_(clock),
      view_(view),
      record_(std::make_unique<SoundingRecord>()),
      service_(home_, settings, dialogs, clock) {
  // An outside mail client runs while the window keeps taking events.
  service_.dispatcher().mail.processEvents = [this] { view_.ProcessEvents(); };
}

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
  view_.SetTitle(ApplicationTitle(home_));
  const StartupResult r = ReadStartup(home_, clock_.NowUtc(), settings, *record_, dialogs_);
  if (!r.title.empty()) view_.SetTitle(r.title);
  switch (r.outcome) {
    case StartupOutcome::InvalidSystem:
      view_.Hide();
      dialogs_.MessageWithCaption("Проверьте настройки в файле OSTREL.CNF",
                                  "Система зондирования указана неверно!");
      Terminate();
      return false;
    case StartupOutcome::ConfigError:  // its message is already shown
      Terminate();
      return false;
    case StartupOutcome::Ok:
      break;
  }
  view_.SetText(Control::lblStnInfo, r.stationLabel);
  // The high-resolution BUFR needs the station's WIGOS identifier.
  view_.SetVisible(Control::btnBUFRHiRes, !settings.WIGOSId.empty());
  view_.SetText(Control::btnLayer, r.layerCaption);
  view_.SetEnabled(Control::cmbRaRa, r.raRaEnabled);
  view_.SetEntries(Control::cmbRaRa, std::vector<std::string>(r.radiosondeList.begin(),
                                                              r.radiosondeList.end()));
  view_.SetSelected(Control::cmbRaRa, r.raRaSelected);
  // A refused [WIS2] value keeps the publication off; the desk works on without it.
  if (const std::string refused = publication_.Configure(home_); !refused.empty()) dialogs_.Message(refused);
  AscVarChanged = false;
  return true;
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

  std::optional<std::string> label;
  try {
    label = AcceptAscent(*chosen, settings, *record_, dialogs_);
  } catch (const std::exception& e) {
    dialogs_.ErrorBox(e);
    return;
  }
  if (!label) return;
  view_.SetText(Control::lblAscent, *label);
  SetSendButtonsEnabled(true);
  ascentSelected_ = true;
  ShowSentMarks();
}

void MainWindowModel::ShowSentMarks() {
  const std::map<Product, std::string> marks = service_.SentMarks(*record_);
  for (size_t i = 0; i < std::size(kSendButtons); ++i) {
    const auto it = marks.find(static_cast<Product>(i + 1));
    view_.SetSentMark(kSendButtons[i], it == marks.end() ? std::string() : it->second);
  }
}

void MainWindowModel::btnJournalClick() {
  DeliveryJournal* journal = service_.Journal();
  if (!journal) {
    // Where the journal cannot be opened its warning has just been shown.
    if (service_.journalPath.empty()) dialogs_.Message("Журнал отправок не ведётся.");
    return;
  }
  try {
    view_.ShowJournal(journal->List());
  } catch (const std::exception& e) {
    dialogs_.Message("Журнал отправок " + journal->path() + " не прочитан.\r\n" +
                     ErrorMessageText(e));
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
  try {
    service_.sequence().SaveAtClose(RaRaPosition(), settings.NNN);
    AscVarChanged = false;
  } catch (const std::exception& e) {
    dialogs_.Message(std::string("Файл ") + kAscVarCnf +
                     " не сохранён: выбор радиозонда и номер NNN не записаны.\r\n" +
                     ErrorMessageText(e));
  }
}

void MainWindowModel::btnSendClick(int tag) {
  const std::optional<Product> product = ProductOfTag(tag);
  if (!product) return;
  // One submission at a time: a request that still arrives (keyboard, accessibility) while
  // one is open does nothing.
  if (MailInProgress || !ascentSelected_) return;
  const SendRequest request{*product, CurrentBbb(), RaRaPosition(), settings.NNN};
  MailInProgress = true;
  SetSendButtonsEnabled(false);
  view_.SetEnabled(Control::btnAscent, false);
  try {
    const DeskOutcome outcome = service_.Send(request, *record_);
    Apply(outcome.sent);
    // After the delivery and its NNN: a failed publication undoes neither.
    if (publication_.enabled() && outcome.sent.status == SendStatus::Delivered &&
        !outcome.sent.bulletinFile.empty()) {
      const auto failed = PublishAside(outcome.sent, request.bbb);
      service_.RecordPublication(request, *record_, outcome, publication_.broker(), failed);
      if (failed) dialogs_.Message(*failed);
    }
    MailInProgress = false;
  } catch (const std::exception& e) {
    MailInProgress = false;
    dialogs_.ErrorBox(e);
  }
  view_.SetEnabled(Control::btnAscent, true);
  SetSendButtonsEnabled(ascentSelected_);
  if (ascentSelected_ && !CloseRequested) ShowSentMarks();
  // The operator closed the window during the send: the window is gone, so once the send is
  // over (delivered or not) nothing is left to keep the program running.
  if (CloseRequested && !terminated_) Terminate();
}

// A silent broker holds the publication up to [WIS2] Timeout: it runs on a thread of its own,
// from a copy of the record, while the window goes on repainting; the send buttons stay
// disabled and closing is guarded as during the mail.
std::optional<std::string> MainWindowModel::PublishAside(const SendOutcome& sent, const Bbb& bbb) {
  auto rec = std::make_shared<const SoundingRecord>(*record_);
  std::future<std::optional<std::string>> task =
      std::async(std::launch::async, [this, rec, sent, bbb] {
        return publication_.PublishDelivered(sent, *rec, bbb, clock_);
      });
  while (task.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    view_.ProcessEvents();
  }
  return task.get();
}

void MainWindowModel::Apply(const SendOutcome& outcome) {
  if (!outcome.bulletinFile.empty()) bulletinFile_ = outcome.bulletinFile;
  if (outcome.sequenceAdvanced) {
    settings.NNN = outcome.nextSequenceNumber;
    AscVarChanged = true;
  }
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
