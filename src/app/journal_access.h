// The desk's one way to its delivery journal: where it lies, when it is opened (at first use,
// never created just to be read), what an unusable journal means for a send, the duplicate
// guard, the rows completed, the listings, the sent marks of the buttons, the rows the watcher
// and the status read, the publication queue's take and the Global Cache's receipts. Every
// caller reads the stale age of a "sending" row and the product key of a row here.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/delivery_journal.h"
#include "station/record.h"
#include "station/settings.h"
#include "util/error.h"

namespace varsel {

class Clock;
class OperatorDialogs;

// How long a "sending" row of another machine may be before it counts as interrupted: the
// mail timeout, [MAIL] SMTPTimeout, read by the one rule of that setting (MailTimeoutSeconds:
// 0 or less stands for 60 seconds, more than a day for a day).
int StaleSendingSeconds(int smtpTimeoutSetting);
int StaleSendingSeconds(const Settings& settings);

// A product of an ascent as the journal keys it: station, ascent, observation time (whole
// seconds, as the rows keep it), product name, BBB.
struct ProductKey {
  std::string station;
  std::string ascent;
  long long obsSeconds = 0;
  std::string product;
  std::string bbb;
  auto operator<=>(const ProductKey&) const = default;
};
ProductKey KeyOfRow(const JournalEntry& row);
// The key of a product of an ascent seen in a folder (UTF-8 names), no BBB.
ProductKey KeyOfAscent(const std::string& station, const std::string& ascent, DateTime obsTime,
                       Product product);

// What the guard let through.
struct GuardPass {
  int64_t row = 0;            // the "sending" row; 0 when none was written
  bool refused = false;       // not sent: a duplicate the operator did not confirm, or an
                              // unusable journal nobody said to send past
  bool unguarded = false;     // sent without the guard, on the operator's word
};

class JournalAccess {
 public:
  JournalAccess(std::string path, OperatorDialogs& dialogs, const Clock& clock);
  ~JournalAccess();

  const std::string& path() const { return path_; }
  // Whether a journal is kept: false once an opening found that this build keeps none.
  bool Keeps() const { return !absent_ && !path_.empty(); }
  // Whether there is one to read: opened already, or its file is there.
  bool Exists() const;

  // The journal, opened (and created) at first use; nothing where this build keeps none.
  // Raises why it cannot be opened; tried again at the next call.
  DeliveryJournal* Open();
  // The same, the reason added to `messages` (when given) instead of raised.
  DeliveryJournal* Get(std::vector<std::string>* messages);
  // «Журнал отправок <path>: <what>.» and the error's line.
  std::string Warning(const std::string& what, const std::exception& e) const;

  // The duplicate guard of a send. A row found (sent, being sent, interrupted, outcome
  // unknown) is put to the operator (QuestionId::Resend); yes writes the row anyway. A journal
  // that cannot be opened or written is put to the operator too, with its file and reason
  // and «Нет» as the default: yes sends without the guard, no row. `unattended`: nobody is
  // there to answer, so an unusable journal refuses the send.
  GuardPass Guard(const DeliveryAttempt& attempt, int staleSeconds, bool unattended,
                  std::vector<std::string>& messages);
  // Completes a row of Guard; a failure is told in `messages` (the row stays "sending" and
  // blocks the product as an interrupted send does).
  void Complete(int64_t row, const DeliveryOutcome& outcome, std::vector<std::string>& messages);
  // A row that no guard stands before: a publication's own, a skip. 0 (the reason in
  // `messages`) when it cannot be written.
  int64_t Record(const DeliveryAttempt& attempt, const std::string& what,
                 std::vector<std::string>& messages);
  // The publication queue's take of the failed publication row `queued`; 0 when another
  // worker has it, or (the reason in `messages`) the journal cannot be written.
  int64_t ClaimPublication(const DeliveryAttempt& attempt, int64_t queued,
                           std::vector<std::string>& messages);
  // The Global Cache's receipt of the publication in `row`: true when newly marked. Raises.
  bool MarkReceived(int64_t row, DateTime when);

  // Why a send could not use the journal now: it cannot be opened, is held by another process
  // past the busy timeout or cannot be written; for a journal not yet made, its folder cannot
  // take a new file. Nothing when it is usable (or this build keeps none). Writes no row: a
  // probe file in the folder is removed at once.
  std::optional<VarselError> Unusable();

  // The listing of varsel-batch journal (CSV or text); nothing (the reason in `messages`) when
  // it cannot be read. A journal not yet made is not made here: no rows, and `messages` says so.
  std::optional<std::string> Listing(std::optional<DateTime> since, bool csv,
                                     std::vector<std::string>& messages);
  // Tooltips of the products of `rec`'s ascent already sent; empty without a journal.
  std::map<Product, std::string> SentMarks(const SoundingRecord& rec,
                                           std::vector<std::string>& messages);
  // The rows since `since`, newest first; none when no journal has been made. Raises.
  std::vector<JournalEntry> RecentRows(DateTime since);
  // The watchers that have reported; none when no journal has been made. Raises.
  std::vector<WatcherEntry> Watchers();

 private:
  std::string path_;
  OperatorDialogs& dialogs_;
  const Clock& clock_;
  std::unique_ptr<DeliveryJournal> journal_;
  bool absent_ = false;  // this build keeps none
};

}  // namespace varsel
