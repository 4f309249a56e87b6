// The desk's side of what WIS2 needs beyond the notification of a bulletin: the dataset's record,
// published before the first data of its topic, whenever it changes and once a day, each time
// with a journal row; the Global Cache's receipts marking the journal rows of the publications
// they confirm; the publications still waiting for their receipt in the station's status; and
// the status as OpenMetrics text. The WIS2 library is called from here and from publication.cpp
// only; a build without it answers that it has no WIS2.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/delivery_journal.h"
#include "app/publication.h"
#include "station/clock.h"
#include "station/record.h"
#include "util/datetime.h"
#include "util/error.h"

namespace varsel {

struct StationStatus;

// The journal's name of the dataset record's rows (route "wis2", like a bulletin's publication).
inline constexpr const char* kRecordProduct = "WCMP2";
bool IsRecordRow(const JournalEntry& row);

// The record as it goes out now (UTF-8 JSON): the creation time, interval start and — when
// nothing else changed — update time of the record file already in the WIS2 folder are kept;
// without one the interval starts at the first ascent the journal holds as sent (`rows`), else at
// `firstAscentHint`. Nothing, with the reason in `why` («Публикация WIS2 выключена.» and the
// keys refused, or that [WIS2] Broker is not set), when there can be no record.
std::optional<std::string> DatasetRecord(const Wis2Publication& publication, const SoundingRecord& station,
                                         const std::vector<JournalEntry>& rows, DateTime firstAscentHint,
                                         DateTime now, std::string& why);

struct RecordPublication {
  bool due = false;        // it had to go out (or `force`)
  bool published = false;  // it went out, acknowledged
  // Why it did not go out: the publication's own error («Публикация WIS2 не удалась: …») where
  // the broker or the folder failed it, else the reason it could not be made.
  std::optional<VarselError> failure;
};

// Publishes the record when it is due — never published, changed, or last published a day ago
// or more (all read from the journal's rows) — or in any case with RecordWhen::Now; its journal row is
// written before the notification leaves and completed after. Without a journal the record goes
// out each time. What went wrong is added to `messages` («Запись метаданных WIS2 не
// опубликована: …»).
// RecordWhen::Daily publishes only a record made before (the watcher's daily round: the first
// record of a station goes with its first data, whose time starts the record's interval).
enum class RecordWhen { Due, Daily, Now };
RecordPublication PublishRecordIfDue(const Wis2Publication& publication, DeliveryJournal* journal,
                                     const SoundingRecord& station, DateTime firstAscentHint, const Clock& clock,
                                     RecordWhen when, std::vector<std::string>& messages);

// The row a receipt confirms: of the publication rows (route wis2, sent or still being sent, not
// yet received), the one whose message id is the receipt's, else the oldest whose data id is
// the receipt's. Nothing when none is.
struct ReceiptRef {
  std::string dataId;
  std::string messageId;
};
std::optional<int64_t> RowOfReceipt(const Wis2Publication& publication, const std::vector<JournalEntry>& rows,
                                    const ReceiptRef& receipt);

// While it lives, listens on [WIS2] CacheBroker (when set) and marks the journal rows the Global
// Cache confirms, with the time the receipt came. A repeated notification changes nothing.
class Wis2ReceiptMarker {
 public:
  Wis2ReceiptMarker(const Wis2Publication& publication, std::string journalPath, const Clock& clock);
  ~Wis2ReceiptMarker();
  Wis2ReceiptMarker(const Wis2ReceiptMarker&) = delete;
  Wis2ReceiptMarker& operator=(const Wis2ReceiptMarker&) = delete;
  bool listening() const;
  bool subscribed() const;
  std::string lastFailure() const;  // why it is not subscribed (Russian); empty when it is
  int marked() const;               // rows marked so far

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The bulletins' publications of `rows` sent but not confirmed by the Global Cache (the record's
// rows aside), with those older than
// [WIS2] ReceiptMinutes raised in `status` as pending (1), each bulletin named. Nothing while no
// CacheBroker is set: then nobody listens for receipts.
void AddReceiptFindings(StationStatus& status, const Wis2Publication& publication,
                        const std::vector<JournalEntry>& rows, DateTime now);

// The last delivery of each product in `rows` (deliveries, not publications), into `status`.
void AddLastDeliveries(StationStatus& status, const std::vector<JournalEntry>& rows);

// The status as OpenMetrics text; a build without WIS2 gives nothing.
std::optional<std::string> StatusOpenMetrics(const StationStatus& status);

}  // namespace varsel
