// The delivery journal: one SQLite row per attempt to deliver a product of an ascent, and the
// duplicate guard that looks a product up and marks it "sending" in one transaction before the
// delivery starts. Shared by the window and any number of batch processes (WAL, busy timeout).
//
// Encodings: the journal stores UTF-8 text. Fields that come from the station's configuration
// or bulletins (station, BBB, NNN, heading, recipients) are passed in as Windows-1251 bytes, as
// the core holds them, and converted here; paths and names of files (ascent, bulletin file),
// the route and the failure text are UTF-8 already. Everything read back is UTF-8.
// Times are UTC, stored as ISO 8601 text ("2024-05-01T05:31:12Z", whole seconds).
//
// Every failure of the database (cannot be opened, is not a database, cannot be written, is
// busy past the timeout) raises VarselError(ErrorKind::InputOutput) with a Russian text that
// names the file and the reason. The journal never deletes or rewrites a file it cannot read.
#pragma once

#include <array>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/cp1251.h"
#include "station/product.h"
#include "util/datetime.h"

namespace varsel {

namespace journal_db {
class Db;
}

// The products are stored by their names (ProductName: "TTAA" ... "СЛОЙ", "BUFR-AB",
// "BUFR-ABCD", "BUFR-ВР").

// Skipped: the product cannot be made from this ascent (or the check forbids it); recorded once
// by the watcher, with the reason, so that it is not tried again.
// Unknown: the attempt ended without an answer that tells whether the product was taken (the
// relay's reply to the end of the message never came, the reply to a file's rename on a hub
// was lost). It blocks the product as an interrupted send does and keeps its NNN used.
enum class DeliveryResult { Sending, Sent, Cancelled, Failed, Skipped, Unknown };

// "sending", "sent", "cancelled", "failed", "skipped", "unknown": the stored and CSV form.
const char* DeliveryResultName(DeliveryResult result);

// What is known before the delivery starts; given to Journal::Reserve.
struct DeliveryAttempt {
  // The key of the duplicate guard: station, ascent (name and observation time), product, BBB.
  Bytes station;        // station index text, "26063" (Windows-1251)
  std::string ascent;   // the .info file's name without folder, UTF-8 (as the core's paths are)
  DateTime obsTime = 0; // observation time of the ascent, UTC
  Product product = Product::TTAA;
  Bytes bbb;            // BBB text ("CCA", "RRB"), empty when the indicator is off (Windows-1251)
  // Recorded with the row.
  Bytes heading;                  // bulletin heading (Windows-1251); may be left for Complete
  std::string route;              // how it goes: "smtp", "outbox", "xdg-email", "mapi", "folder" (UTF-8)
  std::vector<Bytes> recipients;  // addresses (Windows-1251), stored joined by ", "
  // The process that writes the row (ProcessClaim); empty: only the row's age tells whether
  // it was interrupted.
  std::string claim;
  // A publication's WIS2 message id (UTF-8), so that a retry of a publication whose
  // acknowledgement did not come announces the same id; empty for other routes.
  std::string messageId;
  // A row of something that is not one of the products (the WIS2 dataset record, "WCMP2"):
  // its name in the product column instead of ProductName(product). Empty for a product.
  std::string otherProduct;
};

// What is known once the delivery is over; given to Journal::Complete. Empty text fields keep
// what the row already holds.
struct DeliveryOutcome {
  DeliveryResult result = DeliveryResult::Sent;  // any but Sending
  std::string detail;  // failure text as the operator saw it (UTF-8); empty when sent
  // BUFR sequence number, "042" (Windows-1251). Stored only for a result that used it (Sent,
  // Unknown); a number given back with the failure leaves the row's nnn empty.
  Bytes nnn;
  Bytes heading;       // heading, when it was not known at Reserve (Windows-1251)
  std::string file;    // bulletin file path (UTF-8)
  std::string sha256;  // lower-case hex SHA-256 of the bulletin file (see journal/sha256.h)
  std::string messageId;  // a publication's message id, when it was not known at Reserve
  bool retry = false;  // a failure that passes (server or broker unreachable): worth retrying
};

// One row as read back; all text UTF-8.
struct JournalEntry {
  int64_t id = 0;
  DateTime time = 0;  // UTC: start of the attempt while "sending", the time of its outcome after
  std::string station;
  std::string ascent;
  DateTime obsTime = 0;
  std::string product;  // journal name; may be one a later version added
  std::string bbb;
  std::string nnn;
  std::string heading;
  std::string file;
  std::string sha256;
  std::string route;
  std::string recipients;
  DeliveryResult result = DeliveryResult::Sending;
  std::string detail;
  std::string claim;   // the process that wrote the row
  bool retry = false;  // a failure worth retrying
  std::string messageId;  // a publication's WIS2 message id; empty for other routes
  std::optional<DateTime> received;  // when the Global Cache took the publication (UTC)
};

// A watcher (varsel-batch watch) as it last reported itself.
struct WatcherEntry {
  std::string claim;  // ProcessClaim of its process
  DateTime started = 0;
  DateTime lastScan = 0;
  bool stopped = false;  // it ended in order
};

// What the duplicate look-up found for the key.
enum class GuardFinding {
  Clear,        // nothing that matters
  Sent,         // a "sent" row: a duplicate
  InProgress,   // a "sending" row younger than the stale age: a duplicate in progress
  Interrupted,  // the latest attempt is a "sending" row whose process died (its claim), or,
                // without a claim of this machine, older than the stale age; blocks as Sent
                // does: whether it left is unknown, so only the operator sends it again
  OutcomeUnknown,  // the latest attempt ended "unknown": blocks as Interrupted does
};

struct Reservation {
  GuardFinding finding = GuardFinding::Clear;
  std::optional<JournalEntry> previous;  // the row behind `finding` (none when Clear)
  int64_t id = 0;  // the new "sending" row; 0 when refused (Sent or InProgress without force)
  bool reserved() const { return id != 0; }
};

struct JournalFilter {
  std::optional<DateTime> since;  // rows whose time is at or after this (UTC)
  std::optional<std::string> ascent;  // .info file name, UTF-8
  std::optional<Product> product;
};

class Journal {
 public:
  // Opens the journal, creating the file when it does not exist; sets WAL mode and the busy
  // timeout and brings an older schema up to the current version in place. Other processes
  // opening, creating or writing the same file at the same moment are waited for up to the
  // busy timeout, also where SQLite answers "busy" without waiting itself. Raises (see above)
  // for a file that is not a database, a schema newer than this program, or a path that
  // cannot be opened or written; the error's code says which (Timeout: busy past the wait,
  // NoAccess, NoSpace, FileMissing, ReadError for a damaged file, WriteError).
  static Journal Open(const std::string& path);
  // The same with another wait (milliseconds), for tests of a journal held by another process.
  static Journal Open(const std::string& path, int busyTimeoutMs);

  Journal(Journal&&) noexcept;
  Journal& operator=(Journal&&) noexcept;
  ~Journal();

  const std::string& path() const;

  // The duplicate guard, before the delivery starts, in one immediate transaction: looks up
  // the rows of the same station, ascent, observation time, product and BBB text and, unless
  // a "sent" row, a "sending" row at most `staleSeconds` old (or whose claimed process runs)
  // or an interrupted one is found, inserts a "sending"
  // row stamped `nowUtc`. `force` (the operator answered yes, --resend yes) inserts in any
  // case; the finding is still reported. `staleSeconds` is the mail timeout: a "sending" row
  // older than that was interrupted (its process died or lost the journal).
  Reservation Reserve(const DeliveryAttempt& attempt, DateTime nowUtc, int staleSeconds,
                      bool force = false);

  // Completes a row that Reserve inserted, right after the outcome is known: result, time,
  // failure text, and the fields known only after the delivery. Raises when the row is not
  // a "sending" row, or for an outcome of Sending.
  void Complete(int64_t id, const DeliveryOutcome& outcome, DateTime nowUtc);

  // The publication queue's take of a waiting publication, so that two workers never publish
  // one bulletin at once: in one immediate transaction, when the latest row of the attempt's
  // key and route is still `queued` (the failed row the worker chose), a "sending" row of the
  // attempt is inserted, with the message id of `queued` when the attempt brings none (a
  // retry announces the same id). Its id; 0 when another worker took it or it was settled.
  int64_t ClaimPublication(const DeliveryAttempt& attempt, int64_t queued, DateTime nowUtc);

  // The Global Cache's receipt of the publication in row `id`: true when the row is marked
  // now; false when it was marked before (a repeated notification changes nothing) or there
  // is no such row.
  bool MarkReceived(int64_t id, DateTime when);

  // Takes the write lock and lets it go, writing nothing: raises as a write would when the
  // journal is held by another process past the busy timeout or cannot be written.
  void CheckWritable();

  // A watcher's scan, and its orderly end.
  void MarkWatcher(const std::string& claim, DateTime started, DateTime lastScan);
  void EndWatcher(const std::string& claim);
  // Every watcher that has reported, the latest scan first.
  std::vector<WatcherEntry> Watchers() const;

  // Rows newest first (by time, then by insertion).
  std::vector<JournalEntry> List(const JournalFilter& filter = {}) const;

  // For the send buttons of an ascent: the latest "sent" row of each product (any BBB).
  // Products named by a later version are left out.
  std::map<Product, JournalEntry> LastSent(std::string_view stationCp1251,
                                                  std::string_view ascent,
                                                  DateTime obsTime) const;

 private:
  explicit Journal(std::unique_ptr<journal_db::Db> db);
  std::unique_ptr<journal_db::Db> db_;
};

// Texts for the operator (UTF-8). Times are shown "дд.мм.гг чч:мм" UTC.
// «TTAA этого выпуска уже отправлен 01.05.24 05:31 ВСВ. Отправить ещё раз?»; a row with NNN
// gets « (NNN 042)» after «ВСВ».
std::string AlreadySentQuestion(const JournalEntry& sent);
// «TTAA этого выпуска уже отправляется (начато 01.05.24 05:31 ВСВ). Отправить ещё раз?»
std::string InProgressQuestion(const JournalEntry& sending);
// «Отправка TTAA этого выпуска, начатая 01.05.24 05:31 ВСВ, была прервана.»
std::string InterruptedNotice(const JournalEntry& sending);
// «Отправка TTAA этого выпуска 01.05.24 05:31 ВСВ окончилась без ответа сервера; дошла ли она
// до адресатов, неизвестно.»
std::string OutcomeUnknownNotice(const JournalEntry& unknown);
// The one of these that `reservation.finding` calls for; empty when Clear.
std::string GuardText(const Reservation& reservation);
// Tooltip of a send button whose product was sent: «Отправлено 01.05.24 05:31 ВСВ».
std::string SentTooltip(const JournalEntry& sent);

// "2024-05-01T05:31:12Z" (the time rounded to the millisecond, then cut to the second).
std::string FormatIsoUtc(DateTime utc);
// Inverse of FormatIsoUtc; std::nullopt for anything else.
std::optional<DateTime> ParseIsoUtc(std::string_view text);

// The CSV listing's header line, CR LF included.
inline constexpr const char* kJournalCsvHeader =
    "time,station,ascent,obs_time,product,bbb,nnn,heading,file,sha256,route,recipients,result,detail,"
    "message_id,received\r\n";

// Header kJournalCsvHeader and one record per row, RFC 4180 (CR LF, fields with comma, quote or line break quoted).
std::string JournalCsv(const std::vector<JournalEntry>& rows);
// One block per row for a terminal: time, result, product and ascent on the first line, the
// rest indented below.
std::string JournalText(const std::vector<JournalEntry>& rows);

// The journal window's list, the same in both windows: the columns' titles and a row's cells
// (time «дд.мм.гг чч:мм:сс» UTC, ascent, product, BBB, NNN, route, the result in words). UTF-8.
inline constexpr size_t kJournalWindowColumns = 7;
extern const std::array<const char*, kJournalWindowColumns> kJournalWindowTitles;
std::array<std::string, kJournalWindowColumns> JournalWindowCells(const JournalEntry& row);
// The window's detail of a row: «Поле: значение» a line each, empty fields left out, lines
// ended by `eol`; `result`, when given, the result's words (the row's look: «прервано»).
std::string JournalWindowDetail(const JournalEntry& row, const char* eol, std::string_view result = {});

// Whether a "sending" row is still being sent at `nowUtc`: its process runs (a claim of this
// machine), or, without such a claim, it is at most `staleSeconds` old. One that is not was
// interrupted: whether it left is unknown.
bool StillSending(const JournalEntry& row, DateTime nowUtc, int staleSeconds);

// How the journal window marks a row, the same in both windows: failures red; attempts whose
// fate is not known amber: an outcome unknown and an interrupted "sending" row. A send still
// under way and everything else stay plain.
enum class JournalRowMark { Plain, Failed, Uncertain };
struct JournalRowLook {
  JournalRowMark mark = JournalRowMark::Plain;
  // The row's background (0xRRGGBB); none for a plain row, which keeps the window's own.
  std::optional<uint32_t> background;
  // The result column's words: the result's own, «прервано» for an interrupted send.
  std::string result;
};
JournalRowLook JournalWindowLook(const JournalEntry& row, DateTime nowUtc, int staleSeconds);

}  // namespace varsel
