// The delivery journal as the desk uses it: the duplicate guard before a send, the row
// completed with the result after it, the marks of the send buttons and the listing. The
// SQLite journal (src/journal) exists only where SQLite is built; on the Windows build
// OpenDeliveryJournal gives nothing and the desk sends without a journal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bulletins/dispatcher.h"
#include "util/datetime.h"

namespace varsel {

// Known before the delivery starts.
struct JournalAttempt {
  std::string station;  // station index text (Windows-1251)
  std::string ascent;   // the .info file's name without folder (UTF-8)
  DateTime obsTime = 0;
  Product product = Product::TTAA;
  std::string bbb;                      // "CCA", "RRB" or empty (ASCII)
  std::string route;                    // "smtp", "outbox", "xdg-email", "mapi", "folder", "file"
  std::vector<std::string> recipients;  // Windows-1251
};

enum class JournalFinding {
  Clear,        // nothing sent nor being sent
  Sent,         // already sent: a duplicate
  InProgress,   // being sent by another window or process right now
  Interrupted,  // an earlier attempt was interrupted; does not block
};

struct JournalGuard {
  JournalFinding finding = JournalFinding::Clear;
  std::string text;  // the question or notice for the operator (UTF-8); empty when Clear
  int64_t row = 0;   // the "sending" row written; 0 when refused
};

enum class JournalResult { Sent, Cancelled, Failed };

// Known once the delivery is over.
struct JournalCompletion {
  JournalResult result = JournalResult::Sent;
  std::string detail;   // the failure as the operator saw it (UTF-8)
  std::string nnn;      // BUFR: "042"
  std::string heading;  // Windows-1251
  std::string file;     // BUFR: the bulletin file (UTF-8 path); its SHA-256 is recorded
};

// One row for the journal window (all UTF-8).
struct JournalRow {
  std::string time;     // "2024-05-01T05:31:12Z"
  std::string station, ascent;
  std::string obsTime;  // as `time`
  std::string product, bbb, nnn, heading, file, sha256, route, recipients;
  std::string result;   // "sending", "sent", "cancelled", "failed"
  std::string detail;
};

class DeliveryJournal {
 public:
  virtual ~DeliveryJournal() = default;
  virtual const std::string& path() const = 0;
  // The look-up and the "sending" row in one transaction; `force` writes the row whatever was
  // found (the operator chose to send again). Raises VarselError(InputOutput) on any failure.
  virtual JournalGuard Reserve(const JournalAttempt& attempt, DateTime nowUtc, int staleSeconds,
                               bool force) = 0;
  // Completes a row of Reserve. Raises on failure.
  virtual void Complete(int64_t row, const JournalCompletion& completion, DateTime nowUtc) = 0;
  // For the send buttons of an ascent: the tooltip «Отправлено дд.мм.гг чч:мм ВСВ» of every
  // product already sent. Raises on failure.
  virtual std::map<Product, std::string> SentTooltips(const std::string& station,
                                                      const std::string& ascent,
                                                      DateTime obsTime) = 0;
  // Newest first; `since` keeps rows at or after it.
  virtual std::vector<JournalRow> List(std::optional<DateTime> since = {}) = 0;
  // The listing of varsel-batch journal: CSV (RFC 4180, UTF-8) or text for a terminal.
  virtual std::string Listing(std::optional<DateTime> since, bool csv) = 0;
};

// Opens (creating it when missing) the journal at `path`. Raises VarselError(InputOutput)
// naming the file and the reason (a damaged file is left as it is). Nothing on a build
// without SQLite.
std::unique_ptr<DeliveryJournal> OpenDeliveryJournal(const std::string& path);

// Where the station keeps its journal: [JOURNAL] Path of OSTREL.CNF (relative to `home`
// unless absolute), else journal.sqlite in `home` (a folder ending in a delimiter).
std::string JournalPath(const std::string& home);

}  // namespace varsel
