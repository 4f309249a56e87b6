// The dataset record, the receipts and the monitoring text of the desk.
#include "app/wis2_desk.h"

#include <algorithm>
#include <atomic>

#include "app/send_verdict.h"
#include "app/unattended.h"
#include "bulletins/dispatcher.h"
#include "journal/sha256.h"
#include "station/config.h"
#include "station/templates.h"
#include "util/fileio.h"
#include "util/misc.h"
#include "util/process_claim.h"

#ifdef VARSEL_WIS2
#include "wis2/notification.h"
#include "wis2/openmetrics.h"
#include "wis2/receipt.h"
#include "wis2/record.h"
#include "wis2/settings.h"
#endif

namespace varsel {
namespace {

constexpr double kDay = 1.0;
constexpr double kMinute = 1.0 / 1440;

bool IsPublication(const JournalEntry& row) { return row.route == "wis2"; }

}  // namespace

bool IsRecordRow(const JournalEntry& row) { return IsPublication(row) && row.product == kRecordProduct; }

#ifdef VARSEL_WIS2
namespace {

std::string ShortTime(DateTime t) { return FormatDateTimeRu("dd.mm.yy hh:nn", t) + " ВСВ"; }

Wis2Station StationOf(const SoundingRecord& rec) {
  return Wis2Station{rec.StationIndText, rec.StationLon, rec.StationLat, rec.StationGroundHeight};
}

std::string RecordPath(const Wis2Settings& s) { return s.publishPath + Wis2RecordFileName(s); }

// The oldest observation time among the rows of products sent, if any.
std::optional<DateTime> FirstSentAscent(const std::vector<JournalEntry>& rows) {
  std::optional<DateTime> first;
  for (const JournalEntry& e : rows) {
    if (e.result != DeliveryResult::Sent || IsRecordRow(e) || e.obsTime <= 0) continue;
    if (!first || e.obsTime < *first) first = e.obsTime;
  }
  return first;
}

}  // namespace
#endif

std::optional<std::string> DatasetRecord(const Wis2Publication& publication, const SoundingRecord& station,
                                         const std::vector<JournalEntry>& rows, DateTime firstAscentHint,
                                         DateTime now, std::string& why) {
#ifdef VARSEL_WIS2
  const Wis2Settings* s = publication.settings();
  if (!s) {
    why = "Публикация WIS2 выключена: не задан [WIS2] Broker.";
    return std::nullopt;
  }
  // The record already out keeps its creation time, its interval and, unchanged, its update.
  std::string existing;
  std::optional<Wis2RecordTimes> kept;
  try {
    if (FileExists(RecordPath(*s))) {
      existing = ReadWholeFile(RecordPath(*s));
      kept = Wcmp2RecordTimes(existing);
    }
  } catch (const std::exception&) {
    kept.reset();  // unreadable: made anew
  }
  Wis2RecordTimes times;
  times.created = kept ? kept->created : now;
  times.updated = kept ? kept->updated : now;
  times.firstAscent = kept ? kept->firstAscent : FirstSentAscent(rows).value_or(firstAscentHint > 0 ? firstAscentHint : now);
  std::string record = BuildWcmp2Record(*s, StationOf(station), times);
  if (kept && Wcmp2RecordDigest(record) != Wcmp2RecordDigest(existing)) {
    times.updated = now;
    record = BuildWcmp2Record(*s, StationOf(station), times);
  }
  return record;
#else
  (void)publication, (void)station, (void)rows, (void)firstAscentHint, (void)now;
  why = "Публикация WIS2 выключена: эта сборка программы не умеет публиковать в WIS2.";
  return std::nullopt;
#endif
}

RecordPublication PublishRecordIfDue(const Wis2Publication& publication, DeliveryJournal* journal,
                                     const SoundingRecord& station, DateTime firstAscentHint, const Clock& clock,
                                     RecordWhen when, std::vector<std::string>& messages) {
  RecordPublication out;
#ifdef VARSEL_WIS2
  const Wis2Settings* s = publication.settings();
  if (!s) return out;
  const DateTime now = clock.NowUtc();
  auto fail = [&](VarselError e) {
    messages.push_back(e.text());
    out.failure = std::move(e);
    return out;
  };
  // The last two days tell the last publication; the whole journal is read only for the first
  // ascent of a record not yet made.
  std::vector<JournalEntry> rows;
  if (journal) {
    try {
      rows = journal->List(FileExists(RecordPath(*s)) ? std::optional<DateTime>(now - 2.0) : std::nullopt);
    } catch (const std::exception& e) {
      return fail(VarselError(ErrorKind::Publication, ErrorCode::ReadError,
                              "Запись метаданных WIS2 не опубликована: журнал не прочитан: " + ErrorLine(e),
                              journal->path()));
    }
  }
  std::string why;
  std::optional<std::string> record = DatasetRecord(publication, station, rows, firstAscentHint, now, why);
  if (!record) return fail(VarselError(ErrorKind::Setting, why, kOstrelCnf));

  // The last record publication the broker acknowledged, and what it published.
  std::optional<RecordPublished> last;
  for (const JournalEntry& e : rows) {
    if (IsRecordRow(e) && e.result == DeliveryResult::Sent) {
      last = RecordPublished{e.time, e.sha256};
      break;
    }
  }
  const bool update = FileExists(RecordPath(*s));
  // The daily round keeps a record out that was made before; the first goes with the data.
  if (when == RecordWhen::Daily && !update) return out;
  out.due = when == RecordWhen::Now || !journal || RecordDue(last, Sha256Hex(*record), now) != RecordAction::None;
  if (!out.due) return out;

  int64_t row = 0;
  if (journal) {
    DeliveryAttempt a;
    a.station = station.StationIndText;
    a.ascent = Wis2RecordFileName(*s);
    // The record's "observation time" is the start of its interval, which stays with it.
    if (std::optional<Wis2RecordTimes> t = Wcmp2RecordTimes(*record)) a.obsTime = t->firstAscent;
    a.otherProduct = kRecordProduct;
    a.route = RouteName(Route::Wis2);
    a.recipients = {s->broker};
    a.claim = ProcessClaim();
    try {
      row = journal->Reserve(a, now, s->timeoutSeconds + 5, true).row;
    } catch (const std::exception& e) {
      // Without its row nobody would know the record went out: it does not leave.
      return fail(VarselError(ErrorKind::Publication, ErrorCode::WriteError,
                              "Запись метаданных WIS2 не опубликована: журнал не записан: " + ErrorLine(e),
                              journal->path()));
    }
  }
  std::optional<VarselError> failure = PublishRecord(*s, StationOf(station), *record, update, now);
  if (journal && row) {
    DeliveryOutcome o;
    o.result = failure ? DeliveryResult::Failed : DeliveryResult::Sent;
    o.file = RecordPath(*s);
    if (failure) {
      o.detail = failure->text();
      o.retry = FailureClassOf(*failure) == FailureClass::Transient;
    }
    try {
      journal->Complete(row, o, clock.NowUtc());
    } catch (const std::exception& e) {
      messages.push_back("Запись о публикации метаданных WIS2 не завершена в журнале: " + ErrorLine(e));
    }
  }
  if (failure) {
    // The operator reads what became of the record; the data publication that waited for it
    // fails with the broker's own reason.
    messages.push_back("Запись метаданных WIS2 не опубликована: " + failure->text());
    out.failure = std::move(failure);
    return out;
  }
  out.published = true;
#else
  (void)publication, (void)journal, (void)station, (void)firstAscentHint, (void)clock, (void)when, (void)messages;
#endif
  return out;
}

std::optional<int64_t> RowOfReceipt(const Wis2Publication& publication, const std::vector<JournalEntry>& rows,
                                    const ReceiptRef& receipt) {
#ifdef VARSEL_WIS2
  const Wis2Settings* s = publication.settings();
  if (!s) return std::nullopt;
  auto open = [](const JournalEntry& e) {
    return IsPublication(e) && !e.received &&
           (e.result == DeliveryResult::Sent || e.result == DeliveryResult::Sending);
  };
  if (!receipt.messageId.empty()) {
    for (const JournalEntry& e : rows) {
      if (open(e) && e.messageId == receipt.messageId) return e.id;
    }
  }
  const std::string recordId = s->centreId + "/metadata/" + Wis2LocalId(s->metadataId);
  std::optional<int64_t> oldest;
  for (const JournalEntry& e : rows) {  // newest first: the last match is the oldest
    if (!open(e) || e.file.empty()) continue;
    const std::string id = IsRecordRow(e) ? recordId : Wis2DataId(s->centreId, FileNamePart(e.file));
    if (id == receipt.dataId) oldest = e.id;
  }
  return oldest;
#else
  (void)publication, (void)rows, (void)receipt;
  return std::nullopt;
#endif
}

struct Wis2ReceiptMarker::Impl {
  std::atomic<int> marked{0};
#ifdef VARSEL_WIS2
  std::unique_ptr<CacheReceiptListener> listener;
#endif
};

Wis2ReceiptMarker::Wis2ReceiptMarker(const Wis2Publication& publication, std::string journalPath,
                                     const Clock& clock)
    : impl_(std::make_unique<Impl>()) {
#ifdef VARSEL_WIS2
  const Wis2Settings* s = publication.settings();
  if (!s || s->cacheBroker.empty() || journalPath.empty()) return;
  Impl* impl = impl_.get();
  // The receipt comes on the listener's thread, which opens the journal for it: a connection
  // of its own, never the desk's.
  const std::string ours = s->centreId + "/";
  auto mark = [impl, &publication, journalPath, ours](const CacheReceipt& r) {
    // Another centre's data (a wide CacheTopic) is not looked up at all.
    if (r.dataId.compare(0, ours.size(), ours) != 0) return;
    try {
      std::unique_ptr<DeliveryJournal> j = OpenDeliveryJournal(journalPath);
      if (!j) return;
      const std::vector<JournalEntry> rows = j->List(r.receivedAt - 3 * kDay);
      if (std::optional<int64_t> row = RowOfReceipt(publication, rows, {r.dataId, r.messageId})) {
        if (j->MarkReceived(*row, r.receivedAt)) ++impl->marked;
      }
    } catch (const std::exception&) {
      // A journal busy past its timeout loses this receipt: the publication then shows as not
      // confirmed, which the status reports.
    }
  };
  impl_->listener = std::make_unique<CacheReceiptListener>(*s, mark, [&clock] { return clock.NowUtc(); });
#else
  (void)publication, (void)journalPath, (void)clock;
#endif
}

Wis2ReceiptMarker::~Wis2ReceiptMarker() = default;

bool Wis2ReceiptMarker::listening() const {
#ifdef VARSEL_WIS2
  return impl_->listener && impl_->listener->listening();
#else
  return false;
#endif
}

bool Wis2ReceiptMarker::subscribed() const {
#ifdef VARSEL_WIS2
  return impl_->listener && impl_->listener->subscribed();
#else
  return false;
#endif
}

std::string Wis2ReceiptMarker::lastFailure() const {
#ifdef VARSEL_WIS2
  return impl_->listener ? impl_->listener->lastFailure() : std::string();
#else
  return {};
#endif
}

int Wis2ReceiptMarker::marked() const { return impl_->marked.load(); }

void AddReceiptFindings(StationStatus& status, const Wis2Publication& publication,
                        const std::vector<JournalEntry>& rows, DateTime now) {
#ifdef VARSEL_WIS2
  const Wis2Settings* s = publication.settings();
  if (!s || s->cacheBroker.empty()) return;
  for (const JournalEntry& e : rows) {
    // The record goes to the catalogue; whether a cache announces a copy of it is the cache's
    // affair, so only the bulletins wait for their receipt.
    if (!IsPublication(e) || IsRecordRow(e) || e.result != DeliveryResult::Sent || e.received) continue;
    AwaitingReceipt a{e, now - e.time > s->receiptMinutes * kMinute};
    if (a.overdue) {
      const std::string reason = "публикация WIS2 " + FileNamePart(e.file) + " (" + ShortTime(e.time) +
                                 ") не подтверждена глобальным кэшем за " + std::to_string(s->receiptMinutes) +
                                 " мин";
      if (status.level == StatusLevel::Ok) status.level = StatusLevel::Pending;
      status.reasons.push_back(reason);
    }
    status.awaitingReceipt.push_back(std::move(a));
  }
#else
  (void)status, (void)publication, (void)rows, (void)now;
#endif
}

void AddLastDeliveries(StationStatus& status, const std::vector<JournalEntry>& rows) {
  for (const JournalEntry& e : rows) {
    if (IsPublication(e) || e.result != DeliveryResult::Sent) continue;
    DateTime& last = status.lastDelivery[e.product];
    last = std::max(last, e.time);
  }
}

std::optional<std::string> StatusOpenMetrics(const StationStatus& s) {
#ifdef VARSEL_WIS2
  MonitoringState m;
  m.status = static_cast<int>(s.level);
  // Every product the rows delivered, and those of the latest ascent not delivered yet.
  for (const auto& [name, time] : s.lastDelivery) m.products.push_back({name, time});
  for (const ProductState& p : s.products) {
    if (!s.lastDelivery.count(ProductName(p.product))) m.products.push_back({ProductName(p.product), std::nullopt});
  }
  m.pending = static_cast<int>(s.retries.size());
  m.failed = static_cast<int>(s.gaveUp.size());
  for (const WatcherState& w : s.watchers) {
    if (!m.lastScan || w.entry.lastScan > *m.lastScan) m.lastScan = w.entry.lastScan;
  }
  for (const AwaitingReceipt& a : s.awaitingReceipt) {
    m.awaitingReceipt.push_back({FileNamePart(a.row.file), a.row.time, a.overdue});
  }
  return OpenMetricsText(m);
#else
  (void)s;
  return std::nullopt;
#endif
}

}  // namespace varsel
