// The delivery journal as the desk uses it: the duplicate guard before a send, the row
// completed with the result after it, the marks of the send buttons and the listing, all in the
// journal's own types. The SQLite journal (src/journal) is opened only where SQLite is built;
// elsewhere OpenDeliveryJournal gives nothing and the desk sends without a journal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "station/product.h"
#include "util/datetime.h"

namespace varsel {

// What the guard found, and the row it wrote.
struct JournalGuard {
  GuardFinding finding = GuardFinding::Clear;
  std::string text;  // the question or notice for the operator (UTF-8); empty when Clear
  int64_t row = 0;   // the "sending" row written; 0 when refused
};

class DeliveryJournal {
 public:
  virtual ~DeliveryJournal() = default;
  virtual const std::string& path() const = 0;
  // The look-up and the "sending" row in one transaction; `force` writes the row whatever was
  // found (the operator chose to send again). Raises VarselError(InputOutput) on any failure.
  virtual JournalGuard Reserve(const DeliveryAttempt& attempt, DateTime nowUtc, int staleSeconds,
                               bool force) = 0;
  // Completes a row of Reserve; the SHA-256 of a sent bulletin file is taken here. Raises on
  // failure.
  virtual void Complete(int64_t row, DeliveryOutcome outcome, DateTime nowUtc) = 0;
  // The publication queue's take of the failed publication row `queued` (see
  // Journal::ClaimPublication): the new "sending" row, 0 when another worker has it.
  virtual int64_t ClaimPublication(const DeliveryAttempt& attempt, int64_t queued,
                                   DateTime nowUtc) = 0;
  // Raises when the journal cannot take a write now (see Journal::CheckWritable).
  virtual void CheckWritable() = 0;
  // The Global Cache's receipt of a publication: true when newly marked.
  virtual bool MarkReceived(int64_t row, DateTime when) = 0;
  // For the send buttons of an ascent: the tooltip «Отправлено дд.мм.гг чч:мм ВСВ» of every
  // product already sent. Raises on failure.
  virtual std::map<Product, std::string> SentTooltips(const std::string& station,
                                                      const std::string& ascent,
                                                      DateTime obsTime) = 0;
  // Newest first; `since` keeps rows at or after it.
  virtual std::vector<JournalEntry> List(std::optional<DateTime> since = {}) = 0;
  // The listing of varsel-batch journal: CSV (RFC 4180, UTF-8) or text for a terminal.
  virtual std::string Listing(std::optional<DateTime> since, bool csv) = 0;
  // The watchers (varsel-batch watch): a scan, the orderly end, and all that have reported.
  virtual void MarkWatcher(const std::string& claim, DateTime started, DateTime lastScan) = 0;
  virtual void EndWatcher(const std::string& claim) = 0;
  virtual std::vector<WatcherEntry> Watchers() = 0;
};

// Opens (creating it when missing) the journal at `path`. Raises VarselError(InputOutput)
// naming the file and the reason (a damaged file is left as it is). Nothing on a build
// without SQLite.
std::unique_ptr<DeliveryJournal> OpenDeliveryJournal(const std::string& path);

// Where the station keeps its journal: [JOURNAL] Path of OSTREL.CNF (relative to `home`
// unless absolute), else journal.sqlite in `home` (a folder ending in a delimiter).
std::string JournalPath(const std::string& home);

}  // namespace varsel
