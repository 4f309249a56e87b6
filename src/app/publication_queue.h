// The WIS2 publications of the desk and their queue: a delivered BUFR bulletin published with
// its own journal row, a bulletin file published again, and the failed publications the
// journal holds, taken one at a time so that two workers (the watcher, the window,
// publish-pending) never publish one bulletin at once, each retry announcing the message id
// its first attempt announced.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/journal_access.h"
#include "app/publication.h"
#include "app/unattended.h"
#include "bulletins/dispatcher.h"
#include "station/record.h"
#include "station/settings.h"

namespace varsel {

class Clock;

// What became of a publication on WIS2.
struct PublicationOutcome {
  std::optional<VarselError> failure;  // none when it was published
  bool published() const { return !failure; }
};

// What a round of the waiting publications did.
struct PendingRound {
  int published = 0;
  int failed = 0;
  int waiting = 0;  // still in the queue afterwards (not yet due, or failed again)
  int taken = 0;    // taken by another worker meanwhile
};

// The queue as the window shows it.
struct QueueState {
  int pending = 0;  // failed publications waiting for the broker
  int due = 0;      // of them, those whose retry is due now
};

// The waiting publications of `rows` (newest first) whose retry is due at `now` by [AUTO]
// RetryMinutes, or all of them when `all`; none past RetryHours. `waiting` counts the others.
std::vector<JournalEntry> DuePublications(const std::vector<JournalEntry>& rows, DateTime now,
                                          const AutoSettings& autoSettings, int staleSeconds,
                                          bool all, int& waiting);

class PublicationQueue {
 public:
  PublicationQueue(const Wis2Publication& publication, JournalAccess& journal,
                   const Settings& settings, const SoundingRecord& record, const Clock& clock,
                   const std::function<void()>& processEvents);

  // After a delivery: publishes its bulletin file, the journal row keyed as the delivery's
  // (`attempt`), completed with the delivery's heading, file and the bulletin's NNN. Nothing
  // when the publication is off or there is no file.
  std::optional<PublicationOutcome> PublishDelivered(const DeliveryAttempt& attempt,
                                                     const SendOutcome& delivery, bool correction,
                                                     const std::string& nnn,
                                                     std::vector<std::string>& messages);
  // A bulletin file again, its row naming the product by the file's name.
  PublicationOutcome Republish(const std::string& file, DateTime obsTime,
                               std::vector<std::string>& messages);
  // The failed publications the journal holds (see DuePublications), each taken and
  // published with its own row.
  PendingRound PublishPending(const AutoSettings& autoSettings, bool all,
                              std::vector<std::string>& messages);
  // The queue's size; raises when the journal cannot be read.
  QueueState State(const AutoSettings& autoSettings);

 private:
  std::optional<VarselError> PublishWaiting(const PublicationItem& item);
  // The dataset's record, when it is due, before a bulletin's row is written (app/wis2_desk): a
  // Global Broker drops the data of a topic whose record it has not seen. Its failure, if any,
  // fails the bulletin's publication too, without a notification.
  std::optional<VarselError> RecordFirst(DateTime obsTime, std::vector<std::string>& messages);
  PublicationItem ItemOf(const std::string& file, DateTime obsTime, bool correction) const;
  // Publishes `item` and completes `row` with the outcome; with `recordFailure` the bulletin is
  // not announced and the row fails with it.
  PublicationOutcome PublishRow(int64_t row, const PublicationItem& item, const SendOutcome& base,
                                const std::string& nnn, std::vector<std::string>& messages,
                                std::optional<VarselError> recordFailure = std::nullopt);

  const Wis2Publication& publication_;
  JournalAccess& journal_;
  const Settings& settings_;
  const SoundingRecord& record_;
  const Clock& clock_;
  const std::function<void()>& processEvents_;
};

}  // namespace varsel
