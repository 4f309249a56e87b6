// The desk's journal over the SQLite journal library, where that library is built
// (VARSEL_HAVE_JOURNAL); elsewhere OpenDeliveryJournal gives nothing.
#include "app/delivery_journal.h"

#ifdef VARSEL_HAVE_JOURNAL

#include "journal/journal.h"
#include "journal/sha256.h"

namespace varsel {
namespace {

JournalProduct ToJournal(Product p) {
  switch (p) {
    case Product::TTAA: return JournalProduct::TTAA;
    case Product::TTBB: return JournalProduct::TTBB;
    case Product::TTCC: return JournalProduct::TTCC;
    case Product::TTDD: return JournalProduct::TTDD;
    case Product::Layer: return JournalProduct::Layer;
    case Product::BufrAB: return JournalProduct::BufrAB;
    case Product::BufrABCD: return JournalProduct::BufrABCD;
    case Product::BufrHiRes: return JournalProduct::BufrHiRes;
  }
  return JournalProduct::TTAA;
}

std::optional<Product> FromJournal(JournalProduct p) {
  switch (p) {
    case JournalProduct::TTAA: return Product::TTAA;
    case JournalProduct::TTBB: return Product::TTBB;
    case JournalProduct::TTCC: return Product::TTCC;
    case JournalProduct::TTDD: return Product::TTDD;
    case JournalProduct::Layer: return Product::Layer;
    case JournalProduct::BufrAB: return Product::BufrAB;
    case JournalProduct::BufrABCD: return Product::BufrABCD;
    case JournalProduct::BufrHiRes: return Product::BufrHiRes;
  }
  return std::nullopt;
}

JournalFinding ToFinding(GuardFinding f) {
  switch (f) {
    case GuardFinding::Clear: return JournalFinding::Clear;
    case GuardFinding::Sent: return JournalFinding::Sent;
    case GuardFinding::InProgress: return JournalFinding::InProgress;
    case GuardFinding::Interrupted: return JournalFinding::Interrupted;
  }
  return JournalFinding::Clear;
}

DeliveryResult ToResult(JournalResult r) {
  switch (r) {
    case JournalResult::Sent: return DeliveryResult::Sent;
    case JournalResult::Cancelled: return DeliveryResult::Cancelled;
    case JournalResult::Failed: return DeliveryResult::Failed;
  }
  return DeliveryResult::Failed;
}

class SqliteJournal : public DeliveryJournal {
 public:
  explicit SqliteJournal(Journal j) : j_(std::move(j)) {}
  const std::string& path() const override { return j_.path(); }

  JournalGuard Reserve(const JournalAttempt& a, DateTime now, int stale, bool force) override {
    DeliveryAttempt d;
    d.station = a.station;
    d.ascent = a.ascent;
    d.obsTime = a.obsTime;
    d.product = ToJournal(a.product);
    d.bbb = a.bbb;
    d.route = a.route;
    d.recipients = a.recipients;
    const Reservation r = j_.Reserve(d, now, stale, force);
    return {ToFinding(r.finding), GuardText(r), r.id};
  }

  void Complete(int64_t row, const JournalCompletion& c, DateTime now) override {
    DeliveryOutcome o;
    o.result = ToResult(c.result);
    o.detail = c.detail;
    o.nnn = c.nnn;
    o.heading = c.heading;
    o.file = c.file;
    // Only the bytes that left are worth a digest; a missing file leaves the field empty.
    if (!c.file.empty() && c.result == JournalResult::Sent) {
      try {
        o.sha256 = Sha256OfFile(c.file);
      } catch (const std::exception&) {
      }
    }
    j_.Complete(row, o, now);
  }

  std::map<Product, std::string> SentTooltips(const std::string& station,
                                              const std::string& ascent,
                                              DateTime obsTime) override {
    std::map<Product, std::string> marks;
    for (const auto& [p, entry] : j_.LastSent(station, ascent, obsTime)) {
      if (auto product = FromJournal(p)) marks[*product] = SentTooltip(entry);
    }
    return marks;
  }

  std::vector<JournalRow> List(std::optional<DateTime> since) override {
    JournalFilter f;
    f.since = since;
    std::vector<JournalRow> rows;
    for (const JournalEntry& e : j_.List(f)) {
      rows.push_back({FormatIsoUtc(e.time), e.station, e.ascent, FormatIsoUtc(e.obsTime),
                      e.product, e.bbb, e.nnn, e.heading, e.file, e.sha256, e.route,
                      e.recipients, DeliveryResultName(e.result), e.detail});
    }
    return rows;
  }

  std::string Listing(std::optional<DateTime> since, bool csv) override {
    JournalFilter f;
    f.since = since;
    const std::vector<JournalEntry> rows = j_.List(f);
    return csv ? JournalCsv(rows) : JournalText(rows);
  }

 private:
  Journal j_;
};

}  // namespace

std::unique_ptr<DeliveryJournal> OpenDeliveryJournal(const std::string& path) {
  return std::make_unique<SqliteJournal>(Journal::Open(path));
}

}  // namespace varsel

#else

namespace varsel {

std::unique_ptr<DeliveryJournal> OpenDeliveryJournal(const std::string&) { return nullptr; }

}  // namespace varsel

#endif
