// Publications and their queue.
#include "app/publication_queue.h"

#include <chrono>
#include <future>

#include "app/product_texts.h"
#include "app/send_verdict.h"
#include "app/wis2_desk.h"
#include "station/clock.h"
#include "util/cp1251.h"
#include "util/misc.h"
#include "util/process_claim.h"

namespace varsel {
namespace {

// How far back the queue looks: the oldest ascent that may still be sent, and the longest a
// retry may run after that.
DateTime LookBack(DateTime now, const AutoSettings& a) {
  // DateTime counts days, hence the division: maxAgeHours 12 and retryHours 24 give (12 + 24 + 24)
  // / 24.0 = 2.5 days, the last 24 hours being margin. The 24.0 keeps the fraction of a day.
  return now - (a.maxAgeHours + a.retryHours + 24) / 24.0;
}

DeliveryOutcome OutcomeOf(const SendOutcome& delivery) {
  // The verdict is taken as for an attended send, whatever worker runs the queue. The message id
  // and NNN are not set here; PublishRow adds them.
  const RowVerdict v = VerdictOf(delivery, false);
  DeliveryOutcome c;
  c.result = v.result;
  c.retry = v.retry;
  if (delivery.failure) c.detail = ErrorLine(*delivery.failure);
  c.heading = delivery.heading;
  c.file = delivery.bulletinFile;
  return c;
}

}  // namespace

// Expired publications are dropped without being counted. Unless `all` is set, the rest must also
// pass DecideProduct, and those it holds back raise `waiting`. That counter is added to, not
// reset, so the caller starts it at zero.
std::vector<JournalEntry> DuePublications(const std::vector<JournalEntry>& rows, DateTime now,
                                          const AutoSettings& autoSettings, int staleSeconds,
                                          bool all, int& waiting) {
  std::vector<JournalEntry> due;
  for (const PendingPublication& p : PendingPublications(rows, now, autoSettings)) {
    if (p.expired) continue;
    if (!all) {
      // The product's publication rows, newest first, decide as a delivery's would.
      std::vector<JournalEntry> attempts;
      const ProductKey key = KeyOfRow(p.row);
      for (const JournalEntry& e : rows) {
        // A publication row is keyed like its delivery, so the key alone would also let the mail
        // or folder rows into the retry decision. Copying in the order of `rows` keeps the newest
        // first.
        if (IsPublicationRow(e) && KeyOfRow(e) == key) attempts.push_back(e);
      }
      if (DecideProduct(attempts, now, autoSettings, staleSeconds).step != AutoStep::Send) {
        ++waiting;
        continue;
      }
    }
    due.push_back(p.row);
  }
  return due;
}

// The arguments are kept by reference, processEvents included, so they must outlive the queue. A
// lambda written directly in the call would become a temporary std::function that dies with that
// expression.
PublicationQueue::PublicationQueue(const Wis2Publication& publication, JournalAccess& journal,
                                   const Settings& settings, const SoundingRecord& record,
                                   const Clock& clock, const std::function<void()>& processEvents)
    : publication_(publication), journal_(journal), settings_(settings), record_(record),
      clock_(clock), processEvents_(processEvents) {}

// The position is that of the current record, whichever ascent the file is from. The message id is
// left empty for the caller to fill in before the row is written.
PublicationItem PublicationQueue::ItemOf(const std::string& file, DateTime obsTime,
                                         bool correction) const {
  return PublicationItem{file, obsTime, record_.StationLon, record_.StationLat,
                         record_.StationGroundHeight, correction, {}};
}

std::optional<VarselError> PublicationQueue::PublishWaiting(const PublicationItem& item) {
  if (!processEvents_) return publication_.Publish(item, clock_.NowUtc());
  // A silent broker holds the publication up to [WIS2] Timeout: it runs on a thread of its
  // own while the window goes on repainting.
  const DateTime now = clock_.NowUtc();
  // std::launch::async is required: a deferred task would never report ready to wait_for, and the
  // loop below would not end. The item and the time are captured by value.
  std::future<std::optional<VarselError>> task = std::async(
      std::launch::async, [this, item, now] { return publication_.Publish(item, now); });
  while (task.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    processEvents_();
  }
  // get() also rethrows on this thread an exception raised by the publication.
  return task.get();
}

std::optional<VarselError> PublicationQueue::RecordFirst(DateTime obsTime, std::vector<std::string>& messages) {
  if (!publication_.enabled()) return std::nullopt;
  DeliveryJournal* journal = journal_.Get(nullptr);
  auto publish = [this, journal, obsTime] {
    // The texts are gathered in a local vector and merged after the task has ended, so the worker
    // thread never touches the caller's `messages`.
    std::vector<std::string> said;
    RecordPublication r = PublishRecordIfDue(publication_, journal, record_, obsTime, clock_, RecordWhen::Due, said);
    return std::pair{r.failure, said};
  };
  std::pair<std::optional<VarselError>, std::vector<std::string>> r;
  if (!processEvents_) {
    r = publish();
  } else {
    // As the publication itself: the window goes on repainting meanwhile.
    auto task = std::async(std::launch::async, publish);
    while (task.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) processEvents_();
    r = task.get();
  }
  // The bulletin's failure tells the broker's reason; only the journal's trouble is told here.
  const bool journalTrouble = r.first && (r.first->errorCode() == ErrorCode::ReadError ||
                                          r.first->errorCode() == ErrorCode::WriteError);
  // When the broker fails, the texts are dropped here because PublishRow pushes the returned
  // failure's own text. They pass through after a success or when the journal could not be read or
  // written.
  if (!r.first || journalTrouble) messages.insert(messages.end(), r.second.begin(), r.second.end());
  return r.first;
}

PublicationOutcome PublicationQueue::PublishRow(int64_t row, const PublicationItem& item,
                                                const SendOutcome& base, const std::string& nnn,
                                                std::vector<std::string>& messages,
                                                std::optional<VarselError> recordFailure) {
  // A failure of the dataset's record takes the place of the publication: PublishWaiting is not
  // called, and the row is completed with that failure.
  const PublicationOutcome p{recordFailure ? std::move(recordFailure) : PublishWaiting(item)};
  // The copy keeps the delivery's heading for the journal, while route, file, status and failure
  // are overwritten so that OutcomeOf judges the publication and not the delivery.
  SendOutcome published = base;
  published.destination.route = Route::Wis2;
  published.bulletinFile = item.file;
  published.status = p.published() ? SendStatus::Delivered : SendStatus::Failed;
  published.failure = p.failure;
  DeliveryOutcome c = OutcomeOf(published);
  c.messageId = item.messageId;
  c.nnn = nnn;
  journal_.Complete(row, c, messages);
  if (p.failure) messages.push_back(p.failure->text());
  return p;
}

std::optional<PublicationOutcome> PublicationQueue::PublishDelivered(
    const DeliveryAttempt& delivered, const SendOutcome& delivery, bool correction,
    const std::string& nnn, std::vector<std::string>& messages) {
  if (!publication_.enabled() || delivery.bulletinFile.empty()) return std::nullopt;
  PublicationItem item = ItemOf(delivery.bulletinFile, delivered.obsTime, correction);
  // The row holds the message id before the notification leaves.
  item.messageId = Wis2Publication::NewMessageId();
  // Station, ascent, observation time, product and BBB stay as the delivery had them, which ties
  // the two rows together; only the route, recipient, claim and message id are replaced.
  DeliveryAttempt a = delivered;
  a.route = RouteName(Route::Wis2);
  a.recipients = {publication_.broker()};
  a.claim = ProcessClaim();
  a.messageId = item.messageId;
  // A failure does not end the method: the row is still written and then completed as failed, so
  // the journal shows the attempt.
  std::optional<VarselError> recordFailure = RecordFirst(delivered.obsTime, messages);
  // Never refused as a duplicate: the bulletin itself was already let through.
  const int64_t row = journal_.Record(a, "публикация WIS2", messages);
  return PublishRow(row, item, delivery, nnn, messages, std::move(recordFailure));
}

PublicationOutcome PublicationQueue::Republish(const std::string& file, DateTime obsTime,
                                               std::vector<std::string>& messages) {
  PublicationItem item = ItemOf(file, obsTime, Wis2Publication::IsCorrectionFile(file));
  if (!publication_.enabled()) {
    // Off: nothing to journal, only the reason to show.
    const PublicationOutcome p{publication_.Publish(item, clock_.NowUtc())};
    if (p.failure) messages.push_back(p.failure->text());
    return p;
  }
  item.messageId = Wis2Publication::NewMessageId();
  DeliveryAttempt a;
  a.station = record_.StationIndText;
  a.ascent = FileNamePart(record_.AscentPath);
  a.obsTime = obsTime;
  a.product = BufrProductOfFile(file, settings_, obsTime);
  a.route = RouteName(Route::Wis2);
  a.recipients = {publication_.broker()};
  a.claim = ProcessClaim();
  a.messageId = item.messageId;
  std::optional<VarselError> recordFailure = RecordFirst(obsTime, messages);
  const int64_t row = journal_.Record(a, "публикация WIS2", messages);
  // There is no delivery behind this row, so it gets an empty heading and NNN; PublishRow fills in
  // the file from the item.
  return PublishRow(row, item, SendOutcome{}, {}, messages, std::move(recordFailure));
}

// Handles the due rows one by one: the dataset's record, then the claim, then the bulletin. A
// failure is counted and the round goes on to the next row.
PendingRound PublicationQueue::PublishPending(const AutoSettings& autoSettings, bool all,
                                              std::vector<std::string>& messages) {
  PendingRound round;
  if (!publication_.enabled()) return round;
  const DateTime now = clock_.NowUtc();
  std::vector<JournalEntry> rows;
  try {
    rows = journal_.RecentRows(LookBack(now, autoSettings));
  } catch (const std::exception& e) {
    // An unreadable journal ends the round with a warning and zero counts, whereas State lets the
    // exception out.
    messages.push_back(journal_.Warning("не прочитан", e));
    return round;
  }
  // The list comes from rows read once before the loop, so another worker may have taken one
  // since; ClaimPublication below settles that. The call also puts the publications not yet due
  // into round.waiting.
  for (const JournalEntry& failed :
       DuePublications(rows, now, autoSettings, StaleSendingSeconds(settings_), all, round.waiting)) {
    // Keyed as the failed row (station, ascent, observation time, product, BBB), so the
    // journal shows the product's publication settled; the same message id, so that a broker
    // that took the first one after all drops the repeat.
    DeliveryAttempt a;
    // Journal rows hold UTF-8 while the attempt's station and BBB are Windows-1251; the ascent is
    // passed on unchanged.
    a.station = Utf8ToCp1251(failed.station);
    a.ascent = failed.ascent;
    a.obsTime = failed.obsTime;
    a.product = ProductFromName(failed.product).value_or(Product::BufrABCD);
    a.bbb = Utf8ToCp1251(failed.bbb);
    a.route = RouteName(Route::Wis2);
    a.recipients = {publication_.broker()};
    a.claim = ProcessClaim();
    // A row without an id gets a new one, as there is no earlier announcement to repeat.
    a.messageId = failed.messageId.empty() ? Wis2Publication::NewMessageId() : failed.messageId;
    std::optional<VarselError> recordFailure = RecordFirst(failed.obsTime, messages);
    const int64_t row = journal_.ClaimPublication(a, failed.id, messages);
    if (row == 0) {
      ++round.taken;  // another worker has it, or the journal cannot record the take
      continue;
    }
    // rfind with position 0 tests only the start of the text: "CCA" is a correction, "RRA" and an
    // empty BBB are not.
    PublicationItem item = ItemOf(failed.file, failed.obsTime, failed.bbb.rfind("CC", 0) == 0);
    item.messageId = a.messageId;
    SendOutcome base;
    base.bulletinFile = failed.file;
    if (PublishRow(row, item, base, Utf8ToCp1251(failed.nnn), messages, std::move(recordFailure)).published()) {
      ++round.published;
    } else {
      ++round.failed;
      // A failed retry stays in the queue, so it counts twice. With one publication not yet due
      // and three due, of which two fail, the round ends with published 1, failed 2, waiting 3.
      ++round.waiting;
    }
  }
  return round;
}

QueueState PublicationQueue::State(const AutoSettings& autoSettings) {
  QueueState q;
  if (!publication_.enabled()) return q;
  const DateTime now = clock_.NowUtc();
  const std::vector<JournalEntry> rows = journal_.RecentRows(LookBack(now, autoSettings));
  int waiting = 0;
  // `all` is false here, so the result holds only what may be retried now and `waiting` collects
  // the rest. Two due and three held back give pending 5; expired ones are in neither number.
  q.due = static_cast<int>(
      DuePublications(rows, now, autoSettings, StaleSendingSeconds(settings_), false, waiting).size());
  q.pending = q.due + waiting;
  return q;
}

}  // namespace varsel
