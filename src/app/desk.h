// The desk: one station's session, shared by the window, varsel-batch and the Windows window.
// It owns the settings, the sounding record, the sequence store of NNN, the delivery journal
// and the WIS2 publication, and runs each send as one transaction: the journal's duplicate
// guard, NNN reserved in ASCVAR.CNF before the bulletin leaves, compose and deliver, the
// operator's word where the mail client cannot tell, the journal row completed, NNN settled
// (given back when the bulletin reached no one), then the publication with its own journal row.
// What it shows it returns as texts; it only asks questions, through the operator dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/delivery_journal.h"
#include "app/publication.h"
#include "app/unattended.h"
#include "bulletins/dispatcher.h"
#include "check/check.h"
#include "check/load_ascent.h"
#include "check/preview.h"
#include "station/config.h"
#include "station/record.h"
#include "station/sequence_store.h"
#include "station/settings.h"

namespace varsel {

class Clock;
class OperatorDialogs;

// What differs between the faces, fixed when the desk is made.
struct DeskPolicy {
  // A BUFR bulletin only stored (SendingEMail=0 and no sending folder) counts as delivered in
  // the window (the operator was told at start-up), not in varsel-batch.
  bool storedOnlyIsDelivered = true;
  // Whether the mail client shows its send dialog.
  bool mailDialog = true;
  // Whether errors of the check are put to the operator even with [QC] Confirm=0: varsel-batch
  // answers the question by [QC] Block and --qc.
  bool askOnCheckErrorsAlways = false;
  // The watcher (varsel-batch watch): a product that cannot be made from the ascent is
  // journaled as skipped, not as failed, so that it is recorded once and not tried again.
  bool unattended = false;
};

// How the check's summary line is coloured.
enum class CheckTone {
  None,      // no ascent chosen
  Clean,     // nothing found: green
  Warnings,  // warnings only: amber
  Errors,    // at least one error, or the ascent could not be read: red
};

// The check of the chosen ascent as the faces show it.
struct DeskCheck {
  std::optional<CheckReport> report;  // none when the ascent could not be read
  std::optional<VarselError> error;   // why it could not be read
  std::string summary;                // «Проверка: …»
  CheckTone tone = CheckTone::None;
  int errors() const { return report ? report->errors() : 0; }
};

// The start-up as the faces render it.
struct DeskStart {
  bool ok = false;  // false: the program ends (its box is shown)
  StartupOutcome outcome = StartupOutcome::Ok;
  std::string title;         // "Varsel 12345"
  std::string stationLabel;  // "12345-центр сообщений(МАРЛ-А)"
  std::string layerCaption;  // "СЛОЙ" or "СЛОЙ(3)"
  bool raRaEnabled = false;
  std::vector<std::string> radiosondeList;
  int raRaSelected = 0;
  bool hiResShown = false;   // the station has a WIGOS identifier: BUFR-ВР is offered
};

// What became of a publication on WIS2.
struct PublicationOutcome {
  std::optional<VarselError> failure;  // none when it was published
  bool published() const { return !failure; }
};

// The whole transaction's result.
struct DeskOutcome {
  SendOutcome delivery;
  // Not sent: the journal holds it as sent or being sent and the operator (or --resend) did
  // not confirm, or the check found errors and the operator (or [QC] Block) said no. Nothing
  // was written and no number was used.
  bool refused = false;
  bool refusedByCheck = false;  // refused for the check's errors
  // The check's findings the product left with, on one line, for the journal's detail.
  std::string checkFindings;
  std::optional<unsigned> sequenceNumber;  // the NNN the BUFR bulletin carried
  bool sequenceUsed = false;               // the number is used up (delivered, or skipped)
  std::optional<PublicationOutcome> publication;  // when the bulletin was published (or tried)
  // Every text to show the operator, in order; then `error` in the error box.
  std::vector<std::string> messages;
  // An error that escaped making the product (a file that cannot be read, a value that cannot
  // be coded): the journal row and NNN are settled, the faces show it with its kind and place.
  std::optional<VarselError> error;
  // What the failure means for a retry; None when delivered or nothing was tried.
  FailureClass failureClass = FailureClass::None;
  bool delivered() const { return delivery.status == SendStatus::Delivered; }
};

// What a round of the waiting publications did.
struct PendingRound {
  int published = 0;
  int failed = 0;
  int waiting = 0;  // still in the queue afterwards (not yet due, or failed again)
};

// What the window shows of the unattended station.
struct UnattendedState {
  std::optional<WatcherState> watcher;  // the running watcher that scanned last; none when none runs
  int pendingPublications = 0;          // failed publications waiting for the broker
  int duePublications = 0;              // of them, those whose retry is due now
};

class Desk {
 public:
  // `home`: the configuration folder (ends in a delimiter): OSTREL.CNF, ASCVAR.CNF, the journal.
  Desk(std::string home, OperatorDialogs& dialogs, const Clock& clock, DeskPolicy policy);
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;
  ~Desk();

  const std::string& home() const { return home_; }
  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }
  SoundingRecord& record() { return *record_; }
  const SoundingRecord& record() const { return *record_; }
  // The compose-and-deliver step; tests replace its mail client and product run, the faces
  // set its compose window and event pump.
  Dispatcher& dispatcher() { return dispatcher_; }
  SequenceStore& sequence() { return sequence_; }
  const Wis2Publication& publication() const { return publication_; }

  // The title «Varsel <index>» as OSTREL.CNF gives it, before anything else is read: the
  // boxes of the start-up take it as caption.
  std::string Title() const;
  // The start-up reading: OSTREL.CNF and ASCVAR.CNF, the wrong-system box, [WIS2]. Shows its
  // own boxes; `ok` false when the program must end.
  DeskStart Start();

  // Takes a chosen index file as the ascent of this session; the label «<name>|дд.мм.гг чч:мм
  // ВСВ», or nothing (after its message, unless the file is no index file at all).
  std::optional<std::string> TakeAscent(const std::string& path);

  // The check of the chosen ascent: read and run once per ascent, again after TakeAscent.
  const DeskCheck& Check();
  // The preview of the chosen ascent: its levels, the check and the texts as they would be
  // sent now (the radiosonde list's position, -1 none, and the BBB as the window shows them).
  AscentPreview Preview(int radiosondePosition, const Bbb& bbb);

  // One send, the whole transaction (see above). An error that escapes the product run is
  // raised after the journal row and NNN are settled.
  DeskOutcome Send(SendRequest request);

  // Publishes a bulletin file again, with its own journal row: the observation time given,
  // the station's position from the settings, a correction when the name carries CCx.
  PublicationOutcome Republish(const std::string& file, DateTime obsTime,
                               std::vector<std::string>& messages);

  // The journal, opened at first use; nothing where this build keeps none or (after the
  // warning in `messages`) where it cannot be opened.
  DeliveryJournal* Journal(std::vector<std::string>* messages);
  // The same, raising why the journal cannot be opened.
  DeliveryJournal* OpenJournal();
  // Whether a journal is kept: false once an opening found that this build keeps none.
  bool KeepsJournal() const { return !journalAbsent_ && !journalPath_.empty(); }
  const std::string& journalPath() const { return journalPath_; }
  // The listing of varsel-batch journal, CSV or text; nothing (the reason in `messages`) when
  // it cannot be read. A journal not yet made is not made here: it lists no rows (CSV: the
  // header alone), and `messages` says so.
  std::optional<std::string> JournalListing(std::optional<DateTime> since, bool csv,
                                            std::vector<std::string>& messages);
  // Tooltips «Отправлено дд.мм.гг чч:мм ВСВ» of the products of the chosen ascent already
  // sent; empty without a journal.
  std::map<Product, std::string> SentMarks(std::vector<std::string>& messages);

  // The unattended station. The journal's rows since `since`, newest first; raises when the
  // journal cannot be read (none where none is kept).
  std::vector<JournalEntry> RecentRows(DateTime since);
  // Journals a product of the chosen ascent as skipped, with the reason (the watcher: the
  // check forbids it); no number is used.
  void RecordSkipped(const SendRequest& request, const std::string& reason,
                     std::vector<std::string>& messages);
  // Publishes again the failed publications the journal holds, each with its own row: those
  // whose retry is due by [AUTO] RetryMinutes (all of them when `all`), none past RetryHours.
  PendingRound PublishPending(const AutoSettings& autoSettings, bool all,
                              std::vector<std::string>& messages);
  // A watcher running on this station and the publications waiting, for the window; nothing
  // when no journal has been made yet or it cannot be read (its trouble is told at a send).
  UnattendedState Unattended(const AutoSettings& autoSettings);
  // The station's state for monitoring (varsel-batch status).
  StationStatus Status(const AutoSettings& autoSettings);

  // The window's close writing of ASCVAR.CNF: the radiosonde choice, NNN as the file holds it.
  // Nothing when it was written; else the text to show.
  std::optional<std::string> SaveAtClose(int raRaPosition);

  // The event pump of a face that must keep taking events while a call waits (the window).
  std::function<void()> processEvents;

 private:
  int64_t Guard(const SendRequest& request, const Destination& destination, DeskOutcome& out);
  bool SendDespiteCheck(DeskOutcome& out);
  // The watcher's send refused for want of a journal row.
  void Unjournaled(DeskOutcome& out);
  const LoadedAscent* Loaded();
  void Finish(int64_t row, const DeskOutcome& out, std::vector<std::string>& messages);
  void SettleSequenceNumber(DeskOutcome& out, unsigned reserved);
  void ConfirmDelivery(DeskOutcome& out);
  void Publish(const SendRequest& request, DeskOutcome& out);
  PublicationOutcome PublishJournaled(const SendRequest& request, const PublicationItem& item,
                                      const DeskOutcome& delivered,
                                      std::vector<std::string>& messages);
  std::optional<VarselError> PublishWaiting(const PublicationItem& item);
  std::optional<VarselError> PublishRecordWaiting(DateTime obsTime, std::vector<std::string>& messages);
  int64_t JournalPublication(const SendRequest& request, DateTime obsTime,
                             std::vector<std::string>& messages);
  std::string JournalWarning(const std::string& what, const std::exception& e) const;
  PublicationOutcome PublishRow(const JournalEntry& failed, std::vector<std::string>& messages);

  std::string home_;
  OperatorDialogs& dialogs_;
  const Clock& clock_;
  DeskPolicy policy_;
  Settings settings_;
  std::unique_ptr<SoundingRecord> record_;  // 2000 levels: kept off the stack
  Dispatcher dispatcher_;
  SequenceStore sequence_;
  Wis2Publication publication_;
  std::string journalPath_;
  std::unique_ptr<DeliveryJournal> journal_;
  bool journalAbsent_ = false;  // this build keeps none
  // The chosen ascent as the check read it, and the check, for the ascent of `checkedPath_`.
  std::string checkedPath_;
  std::optional<LoadedAscent> loaded_;
  DeskCheck check_;
};

}  // namespace varsel
