// The desk: one station's session, shared by the window, varsel-batch and the Windows window.
// A thin front over its pieces, each with one job: the station session (settings, record, the
// chosen ascent and its check), the send transaction (send_transaction.h), the one journal
// access point, the publication queue, the preview's content and the product texts. What it
// shows it returns as texts; it only asks questions, through the operator dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/delivery_journal.h"
#include "app/journal_access.h"
#include "app/publication.h"
#include "app/publication_queue.h"
#include "app/send_transaction.h"
#include "app/station_session.h"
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

  const std::string& home() const { return session_.home(); }
  Settings& settings() { return session_.settings(); }
  const Settings& settings() const { return session_.settings(); }
  SoundingRecord& record() { return session_.record(); }
  const SoundingRecord& record() const { return session_.record(); }
  StationSession& session() { return session_; }
  JournalAccess& journal() { return journal_; }
  PublicationQueue& publications() { return queue_; }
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

  // One send, the whole transaction (see send_transaction.h). An error that escapes the product run is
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
  bool KeepsJournal() const { return journal_.Keeps(); }
  const std::string& journalPath() const { return journal_.path(); }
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
  // `onDisk`: the settled ascents of the Src folders within MaxAgeHours.
  StationStatus Status(const AutoSettings& autoSettings, const std::vector<AscentOnDisk>& onDisk = {});

  // The window's close writing of ASCVAR.CNF: the radiosonde choice, NNN as the file holds it.
  // Nothing when it was written; else the text to show.
  std::optional<std::string> SaveAtClose(int raRaPosition);

  // The event pump of a face that must keep taking events while a call waits (the window).
  std::function<void()> processEvents;

 private:
  StationSession session_;
  OperatorDialogs& dialogs_;
  const Clock& clock_;
  DeskPolicy policy_;
  Dispatcher dispatcher_;
  SequenceStore sequence_;
  Wis2Publication publication_;
  JournalAccess journal_;
  PublicationQueue queue_;
};

}  // namespace varsel
