// The desk's journal over the SQLite journal library, where that library is built
// (VARSEL_HAVE_JOURNAL); elsewhere OpenDeliveryJournal gives nothing.
#include "app/delivery_journal.h"

#ifdef VARSEL_HAVE_JOURNAL

#include "journal/sha256.h"

namespace varsel {
namespace {

class SqliteJournal : public DeliveryJournal {
 public:
  explicit SqliteJournal(Journal j) : j_(std::move(j)) {}
  const std::string& path() const override { return j_.path(); }

  JournalGuard Reserve(const DeliveryAttempt& a, DateTime now, int stale, bool force) override {
    const Reservation r = j_.Reserve(a, now, stale, force);
    return {r.finding, GuardText(r), r.id};
  }

  void Complete(int64_t row, DeliveryOutcome o, DateTime now) override {
    // Only the bytes that left are worth a digest; a missing file leaves the field empty.
    if (!o.file.empty() && o.result == DeliveryResult::Sent) {
      try {
        o.sha256 = Sha256OfFile(o.file);
      } catch (const std::exception&) {
      }
    }
    j_.Complete(row, o, now);
  }

  int64_t ClaimPublication(const DeliveryAttempt& a, int64_t queued, DateTime now) override {
    return j_.ClaimPublication(a, queued, now);
  }
  bool MarkReceived(int64_t row, DateTime when) override { return j_.MarkReceived(row, when); }
  void CheckWritable() override { j_.CheckWritable(); }

  std::map<Product, std::string> SentTooltips(const std::string& station,
                                              const std::string& ascent,
                                              DateTime obsTime) override {
    std::map<Product, std::string> marks;
    for (const auto& [p, entry] : j_.LastSent(station, ascent, obsTime)) {
      marks[p] = SentTooltip(entry);
    }
    return marks;
  }

  std::vector<JournalEntry> List(std::optional<DateTime> since) override {
    JournalFilter f;
    f.since = since;
    return j_.List(f);
  }

  std::string Listing(std::optional<DateTime> since, bool csv) override {
    const std::vector<JournalEntry> rows = List(since);
    return csv ? JournalCsv(rows) : JournalText(rows);
  }

  void MarkWatcher(const std::string& claim, DateTime started, DateTime lastScan) override {
    j_.MarkWatcher(claim, started, lastScan);
  }
  void EndWatcher(const std::string& claim) override { j_.EndWatcher(claim); }
  std::vector<WatcherEntry> Watchers() override { return j_.Watchers(); }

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
