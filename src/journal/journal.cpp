// The delivery journal in SQLite: its schema, the duplicate guard of a send, each attempt's
// row from "sending" to its end, and the listings.
#include "journal/journal.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <utility>

#include "journal/sqlite_db.h"
#include "util/error.h"
#include "util/process_claim.h"

namespace varsel {

using journal_db::Action;
using journal_db::Db;
using journal_db::SchemaStep;
using journal_db::Statement;
using journal_db::Transaction;

namespace {

// Long enough for a window and several batch processes to take turns on a slow disk, short
// enough that a stuck lock shows up as a warning instead of a hung send.
constexpr int kBusyTimeoutMs = 15000;

// The schema ladder. Version 1: one row per delivery attempt, with the duplicate guard's key
// indexed. Times are ISO 8601 UTC text, so that they sort as text and read as they are in the
// sqlite3 shell.
constexpr SchemaStep kSchema[] = {
    {1, R"sql(
CREATE TABLE deliveries (
  id INTEGER PRIMARY KEY,
  time TEXT NOT NULL,
  station TEXT NOT NULL,
  ascent TEXT NOT NULL,
  obs_time TEXT NOT NULL,
  product TEXT NOT NULL,
  bbb TEXT NOT NULL DEFAULT '',
  nnn TEXT NOT NULL DEFAULT '',
  heading TEXT NOT NULL DEFAULT '',
  file TEXT NOT NULL DEFAULT '',
  sha256 TEXT NOT NULL DEFAULT '',
  route TEXT NOT NULL DEFAULT '',
  recipients TEXT NOT NULL DEFAULT '',
  result TEXT NOT NULL CHECK (result IN ('sending', 'sent', 'cancelled', 'failed')),
  detail TEXT NOT NULL DEFAULT ''
);
CREATE INDEX deliveries_key ON deliveries (station, ascent, obs_time, product, bbb);
CREATE INDEX deliveries_time ON deliveries (time);
)sql"},
    // Version 2, for the unattended station: the result "skipped" (a product that cannot be
    // made, recorded once), the claim of the process that wrote a "sending" row (so that a row
    // left by a dead process is known at once), whether a failure is worth another attempt,
    // and the watchers with their last scan. SQLite cannot widen a CHECK in place: the table
    // is copied.
    {2, R"sql(
CREATE TABLE deliveries_v2 (
  id INTEGER PRIMARY KEY,
  time TEXT NOT NULL,
  station TEXT NOT NULL,
  ascent TEXT NOT NULL,
  obs_time TEXT NOT NULL,
  product TEXT NOT NULL,
  bbb TEXT NOT NULL DEFAULT '',
  nnn TEXT NOT NULL DEFAULT '',
  heading TEXT NOT NULL DEFAULT '',
  file TEXT NOT NULL DEFAULT '',
  sha256 TEXT NOT NULL DEFAULT '',
  route TEXT NOT NULL DEFAULT '',
  recipients TEXT NOT NULL DEFAULT '',
  result TEXT NOT NULL CHECK (result IN ('sending', 'sent', 'cancelled', 'failed', 'skipped')),
  detail TEXT NOT NULL DEFAULT '',
  claim TEXT NOT NULL DEFAULT '',
  retry INTEGER NOT NULL DEFAULT 0
);
INSERT INTO deliveries_v2 (id, time, station, ascent, obs_time, product, bbb, nnn, heading, file,
                           sha256, route, recipients, result, detail)
  SELECT id, time, station, ascent, obs_time, product, bbb, nnn, heading, file, sha256, route,
         recipients, result, detail FROM deliveries;
DROP TABLE deliveries;
ALTER TABLE deliveries_v2 RENAME TO deliveries;
CREATE INDEX deliveries_key ON deliveries (station, ascent, obs_time, product, bbb);
CREATE INDEX deliveries_time ON deliveries (time);
CREATE TABLE watchers (
  claim TEXT PRIMARY KEY,
  started TEXT NOT NULL,
  last_scan TEXT NOT NULL,
  stopped INTEGER NOT NULL DEFAULT 0
);
)sql"},
    // Version 3: the result "unknown" (an attempt whose outcome cannot be known), a
    // publication's message id (reused by its retry) and the Global Cache's receipt of it.
    // The nnn column now holds a number only for a row that used it: the number of a failed,
    // cancelled or skipped row was given back, so older rows lose it. The CHECK is widened by
    // a copy, as for version 2.
    {3, R"sql(
CREATE TABLE deliveries_v3 (
  id INTEGER PRIMARY KEY,
  time TEXT NOT NULL,
  station TEXT NOT NULL,
  ascent TEXT NOT NULL,
  obs_time TEXT NOT NULL,
  product TEXT NOT NULL,
  bbb TEXT NOT NULL DEFAULT '',
  nnn TEXT NOT NULL DEFAULT '',
  heading TEXT NOT NULL DEFAULT '',
  file TEXT NOT NULL DEFAULT '',
  sha256 TEXT NOT NULL DEFAULT '',
  route TEXT NOT NULL DEFAULT '',
  recipients TEXT NOT NULL DEFAULT '',
  result TEXT NOT NULL
    CHECK (result IN ('sending', 'sent', 'cancelled', 'failed', 'skipped', 'unknown')),
  detail TEXT NOT NULL DEFAULT '',
  claim TEXT NOT NULL DEFAULT '',
  retry INTEGER NOT NULL DEFAULT 0,
  message_id TEXT NOT NULL DEFAULT '',
  received TEXT
);
INSERT INTO deliveries_v3 (id, time, station, ascent, obs_time, product, bbb, nnn, heading, file,
                           sha256, route, recipients, result, detail, claim, retry)
  SELECT id, time, station, ascent, obs_time, product, bbb,
         CASE WHEN result IN ('sent', 'sending') THEN nnn ELSE '' END,
         heading, file, sha256, route, recipients, result, detail, claim, retry FROM deliveries;
DROP TABLE deliveries;
ALTER TABLE deliveries_v3 RENAME TO deliveries;
CREATE INDEX deliveries_key ON deliveries (station, ascent, obs_time, product, bbb);
CREATE INDEX deliveries_time ON deliveries (time);
)sql"},
};

#define JOURNAL_COLUMNS \
  "id, time, station, ascent, obs_time, product, bbb, nnn, heading, file, sha256, route, recipients, result, detail, " \
  "claim, retry, message_id, received"

std::optional<DeliveryResult> ResultFromName(std::string_view name) {
  for (DeliveryResult r : {DeliveryResult::Sending, DeliveryResult::Sent, DeliveryResult::Cancelled,
                           DeliveryResult::Failed, DeliveryResult::Skipped, DeliveryResult::Unknown}) {
    if (name == DeliveryResultName(r)) return r;
  }
  return std::nullopt;
}

DateTime ReadTime(const Statement& st, int column, const std::string& path, int64_t id) {
  const std::string text = st.Text(column);
  if (auto t = ParseIsoUtc(text)) return *t;
  journal_db::Raise(path, Action::Read,
                    "в записи " + std::to_string(id) + " неверное время «" + text + "»");
}

JournalEntry ReadEntry(const Statement& st, const std::string& path) {
  JournalEntry e;
  e.id = st.Int(0);
  e.time = ReadTime(st, 1, path, e.id);
  e.station = st.Text(2);
  e.ascent = st.Text(3);
  e.obsTime = ReadTime(st, 4, path, e.id);
  e.product = st.Text(5);
  e.bbb = st.Text(6);
  e.nnn = st.Text(7);
  e.heading = st.Text(8);
  e.file = st.Text(9);
  e.sha256 = st.Text(10);
  e.route = st.Text(11);
  e.recipients = st.Text(12);
  const std::string result = st.Text(13);
  auto r = ResultFromName(result);
  if (!r) journal_db::Raise(path, Action::Read,
                            "в записи " + std::to_string(e.id) + " неизвестный итог «" + result + "»");
  e.result = *r;
  e.detail = st.Text(14);
  e.claim = st.Text(15);
  e.retry = st.Int(16) != 0;
  e.messageId = st.Text(17);
  if (!st.IsNull(18)) e.received = ReadTime(st, 18, path, e.id);
  return e;
}

std::string JoinRecipients(const std::vector<Bytes>& recipients) {
  std::string out;
  for (const Bytes& r : recipients) {
    if (!out.empty()) out += ", ";
    out += Cp1251ToUtf8(r);
  }
  return out;
}

}  // namespace

const char* DeliveryResultName(DeliveryResult result) {
  switch (result) {
    case DeliveryResult::Sending: return "sending";
    case DeliveryResult::Sent: return "sent";
    case DeliveryResult::Cancelled: return "cancelled";
    case DeliveryResult::Failed: return "failed";
    case DeliveryResult::Skipped: return "skipped";
    case DeliveryResult::Unknown: return "unknown";
  }
  return "failed";
}

Journal::Journal(std::unique_ptr<Db> db) : db_(std::move(db)) {}
Journal::Journal(Journal&&) noexcept = default;
Journal& Journal::operator=(Journal&&) noexcept = default;
Journal::~Journal() = default;

const std::string& Journal::path() const { return db_->path(); }

namespace {

// One try at making an open connection ready: version, journal mode, schema.
void Prepare(Db& db) {
  // The version is read first: a file that is not a database, or one from a newer program,
  // is refused before anything (even the journal mode in its header) is written to it.
  journal_db::CheckSchemaVersion(db, kSchema);
  {
    // A file system without shared memory keeps the old mode, which only costs concurrency,
    // so the answer is not checked.
    Statement wal(db, "PRAGMA journal_mode = WAL", Action::Open);
    wal.Step();
  }
  // Under the write lock (BEGIN IMMEDIATE), so that processes creating a fresh file at once
  // build its schema one after the other.
  journal_db::UpgradeSchema(db, kSchema);
}

}  // namespace

Journal Journal::Open(const std::string& path) { return Open(path, kBusyTimeoutMs); }

Journal Journal::Open(const std::string& path, int busyTimeoutMs) {
  auto db = std::make_unique<Db>(path, busyTimeoutMs);
  // Changing the journal mode, and a read while another process creates the file or recovers
  // its write-ahead log, answer "busy" at once without waiting in SQLite's busy handler. Those
  // answers are retried here, after short pauses of random length so that processes started
  // together drift apart, until the busy timeout has passed as a whole.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(busyTimeoutMs);
  std::minstd_rand pause(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  for (int attempt = 0;; ++attempt) {
    try {
      Prepare(*db);
      return Journal(std::move(db));
    } catch (const VarselError& e) {
      if (!journal_db::IsBusy(e) || Clock::now() >= deadline) throw;
    }
    const int most = std::min(50, 2 << std::min(attempt, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + static_cast<int>(pause() % most)));
  }
}

namespace {

// The duplicate guard's key of an attempt, as the rows keep it.
struct GuardKey {
  std::string station;
  std::string ascent;
  std::string obsTime;
  std::string product;
  std::string bbb;
};

GuardKey KeyOf(const DeliveryAttempt& attempt) {
  return {Cp1251ToUtf8(attempt.station), attempt.ascent, FormatIsoUtc(attempt.obsTime),
          attempt.otherProduct.empty() ? std::string(ProductName(attempt.product)) : attempt.otherProduct,
          Cp1251ToUtf8(attempt.bbb)};
}

// Every attempt at the same product, the latest first.
std::vector<JournalEntry> AttemptsOf(Db& db, const GuardKey& key) {
  std::vector<JournalEntry> rows;
  Statement q(db,
              "SELECT " JOURNAL_COLUMNS " FROM deliveries WHERE station = ?1 AND ascent = ?2 "
              "AND obs_time = ?3 AND product = ?4 AND bbb = ?5 ORDER BY id DESC",
              Action::Write);
  q.Bind(1, key.station).Bind(2, key.ascent).Bind(3, key.obsTime).Bind(4, key.product);
  q.Bind(5, key.bbb);
  while (q.Step()) rows.push_back(ReadEntry(q, db.path()));
  return rows;
}

// The duplicate rule over those attempts: one still sending (not yet stale), else one sent,
// else the latest interrupted. Only the finding and its row are filled.
Reservation Guard(const std::vector<JournalEntry>& rows, DateTime nowUtc, int staleSeconds) {
  Reservation r;
  // An attempt whose outcome is not known blocks as an interrupted one: reported while it is
  // the latest attempt, before any earlier "sent".
  if (!rows.empty() && rows.front().result == DeliveryResult::Unknown) {
    r.finding = GuardFinding::OutcomeUnknown;
    r.previous = rows.front();
    return r;
  }
  auto fresh = [&](const JournalEntry& e) {
    return e.result == DeliveryResult::Sending && StillSending(e, nowUtc, staleSeconds);
  };
  auto pick = [&](GuardFinding finding, const JournalEntry& e) {
    r.finding = finding;
    r.previous = e;
  };
  for (const JournalEntry& e : rows) {
    if (fresh(e)) {
      pick(GuardFinding::InProgress, e);
      break;
    }
  }
  if (r.finding == GuardFinding::Clear) {
    for (const JournalEntry& e : rows) {
      if (e.result == DeliveryResult::Sent) {
        pick(GuardFinding::Sent, e);
        break;
      }
    }
  }
  // Only the latest attempt is reported as interrupted: once a later attempt ended, the
  // operator has seen what became of the product.
  if (r.finding == GuardFinding::Clear && !rows.empty() &&
      rows.front().result == DeliveryResult::Sending) {
    pick(GuardFinding::Interrupted, rows.front());
  }
  return r;
}

// The attempt's "sending" row; its id.
int64_t InsertSending(Db& db, const DeliveryAttempt& attempt, const GuardKey& key,
                      DateTime nowUtc) {
  Statement ins(db,
                "INSERT INTO deliveries (time, station, ascent, obs_time, product, bbb, heading, "
                "route, recipients, result, claim, message_id) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'sending', ?10, ?11)",
                Action::Write);
  ins.Bind(1, FormatIsoUtc(nowUtc))
      .Bind(2, key.station)
      .Bind(3, key.ascent)
      .Bind(4, key.obsTime)
      .Bind(5, key.product)
      .Bind(6, key.bbb)
      .Bind(7, Cp1251ToUtf8(attempt.heading))
      .Bind(8, attempt.route)
      .Bind(9, JoinRecipients(attempt.recipients))
      .Bind(10, attempt.claim)
      .Bind(11, attempt.messageId);
  ins.Step();
  return sqlite3_last_insert_rowid(db.handle());
}

}  // namespace

bool StillSending(const JournalEntry& row, DateTime nowUtc, int staleSeconds) {
  // A claim of this machine tells at once: its process runs (a long send is still in
  // progress) or it died (whatever its age). Without one, only the age can tell.
  switch (StateOfClaim(row.claim)) {
    case ClaimState::Alive: return true;
    case ClaimState::Dead: return false;
    case ClaimState::Unknown: break;
  }
  // Whole seconds, as the rows keep them, so the edge does not depend on rounding.
  return RoundHalfEvenInt((nowUtc - row.time) * 86400.0) <= staleSeconds;
}

Reservation Journal::Reserve(const DeliveryAttempt& attempt, DateTime nowUtc, int staleSeconds,
                             bool force) {
  const GuardKey key = KeyOf(attempt);
  Transaction tx(*db_);
  Reservation r = Guard(AttemptsOf(*db_, key), nowUtc, staleSeconds);
  // An interrupted send may have left: like a sent one, only a forced attempt follows it.
  const bool blocks = r.finding != GuardFinding::Clear;
  if (blocks && !force) return r;  // nothing written; the transaction rolls back
  r.id = InsertSending(*db_, attempt, key, nowUtc);
  tx.Commit();
  return r;
}

int64_t Journal::ClaimPublication(const DeliveryAttempt& attempt, int64_t queued,
                                  DateTime nowUtc) {
  const GuardKey key = KeyOf(attempt);
  Transaction tx(*db_);
  Statement q(*db_,
              "SELECT id, message_id FROM deliveries WHERE station = ?1 AND ascent = ?2 "
              "AND obs_time = ?3 AND product = ?4 AND bbb = ?5 AND route = ?6 ORDER BY id DESC LIMIT 1",
              Action::Write);
  q.Bind(1, key.station).Bind(2, key.ascent).Bind(3, key.obsTime).Bind(4, key.product);
  q.Bind(5, key.bbb).Bind(6, attempt.route);
  if (!q.Step() || q.Int(0) != queued) return 0;  // taken or settled by another worker
  DeliveryAttempt claimed = attempt;
  if (claimed.messageId.empty()) claimed.messageId = q.Text(1);
  const int64_t id = InsertSending(*db_, claimed, key, nowUtc);
  tx.Commit();
  return id;
}

void Journal::Complete(int64_t id, const DeliveryOutcome& outcome, DateTime nowUtc) {
  if (outcome.result == DeliveryResult::Sending)
    Raise(ErrorKind::Range, "Запись журнала завершается итогом «sending»", db_->path());
  // A number given back with the failure is not the row's: only a result that used it keeps it.
  const bool usedNnn =
      outcome.result == DeliveryResult::Sent || outcome.result == DeliveryResult::Unknown;
  Statement up(*db_,
               "UPDATE deliveries SET time = ?1, result = ?2, detail = ?3, "
               "nnn = CASE WHEN ?11 THEN COALESCE(NULLIF(?4, ''), nnn) ELSE '' END, "
               "heading = COALESCE(NULLIF(?5, ''), heading), "
               "file = COALESCE(NULLIF(?6, ''), file), sha256 = COALESCE(NULLIF(?7, ''), sha256), "
               "message_id = COALESCE(NULLIF(?10, ''), message_id), "
               "retry = ?9 WHERE id = ?8 AND result = 'sending'",
               Action::Write);
  up.Bind(1, FormatIsoUtc(nowUtc))
      .Bind(2, DeliveryResultName(outcome.result))
      .Bind(3, outcome.detail)
      .Bind(4, Cp1251ToUtf8(outcome.nnn))
      .Bind(5, Cp1251ToUtf8(outcome.heading))
      .Bind(6, outcome.file)
      .Bind(7, outcome.sha256)
      .Bind(8, id)
      .Bind(9, static_cast<int64_t>(outcome.retry ? 1 : 0))
      .Bind(10, outcome.messageId)
      .Bind(11, static_cast<int64_t>(usedNnn ? 1 : 0));
  up.Step();
  if (sqlite3_changes(db_->handle()) != 1)
    journal_db::Raise(db_->path(), Action::Write,
                      "нет незавершённой записи " + std::to_string(id));
}

void Journal::CheckWritable() {
  Transaction tx(*db_);  // rolled back: nothing is written
}

bool Journal::MarkReceived(int64_t id, DateTime when) {
  Statement up(*db_, "UPDATE deliveries SET received = ?1 WHERE id = ?2 AND received IS NULL",
               Action::Write);
  up.Bind(1, FormatIsoUtc(when)).Bind(2, id);
  up.Step();
  return sqlite3_changes(db_->handle()) == 1;
}

std::vector<JournalEntry> Journal::List(const JournalFilter& filter) const {
  Statement q(*db_,
              "SELECT " JOURNAL_COLUMNS " FROM deliveries WHERE (?1 IS NULL OR time >= ?1) "
              "AND (?2 IS NULL OR ascent = ?2) AND (?3 IS NULL OR product = ?3) "
              "ORDER BY time DESC, id DESC",
              Action::Read);
  std::optional<std::string> since, product;
  if (filter.since) since = FormatIsoUtc(*filter.since);
  if (filter.product) product = ProductName(*filter.product);
  q.BindOptional(1, since).BindOptional(2, filter.ascent).BindOptional(3, product);
  std::vector<JournalEntry> rows;
  while (q.Step()) rows.push_back(ReadEntry(q, db_->path()));
  return rows;
}

std::map<Product, JournalEntry> Journal::LastSent(std::string_view stationCp1251,
                                                         std::string_view ascent,
                                                         DateTime obsTime) const {
  Statement q(*db_,
              "SELECT " JOURNAL_COLUMNS " FROM deliveries WHERE station = ?1 AND ascent = ?2 "
              "AND obs_time = ?3 AND result = 'sent' ORDER BY time DESC, id DESC",
              Action::Read);
  q.Bind(1, Cp1251ToUtf8(stationCp1251)).Bind(2, ascent).Bind(3, FormatIsoUtc(obsTime));
  std::map<Product, JournalEntry> last;
  while (q.Step()) {
    JournalEntry e = ReadEntry(q, db_->path());
    if (auto p = ProductFromName(e.product)) last.try_emplace(*p, std::move(e));
  }
  return last;
}

void Journal::MarkWatcher(const std::string& claim, DateTime started, DateTime lastScan) {
  Statement up(*db_,
               "INSERT INTO watchers (claim, started, last_scan, stopped) VALUES (?1, ?2, ?3, 0) "
               "ON CONFLICT (claim) DO UPDATE SET last_scan = ?3, stopped = 0",
               Action::Write);
  up.Bind(1, claim).Bind(2, FormatIsoUtc(started)).Bind(3, FormatIsoUtc(lastScan));
  up.Step();
}

void Journal::EndWatcher(const std::string& claim) {
  Statement up(*db_, "UPDATE watchers SET stopped = 1 WHERE claim = ?1", Action::Write);
  up.Bind(1, claim);
  up.Step();
}

std::vector<WatcherEntry> Journal::Watchers() const {
  Statement q(*db_,
              "SELECT claim, started, last_scan, stopped FROM watchers ORDER BY last_scan DESC",
              Action::Read);
  std::vector<WatcherEntry> out;
  while (q.Step()) {
    WatcherEntry w;
    w.claim = q.Text(0);
    w.started = ParseIsoUtc(q.Text(1)).value_or(0);
    w.lastScan = ParseIsoUtc(q.Text(2)).value_or(0);
    w.stopped = q.Int(3) != 0;
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace varsel
