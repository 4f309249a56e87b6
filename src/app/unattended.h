// The unattended station's rules, as values: the [AUTO] settings, what a failure means for a
// retry, what the watcher does next with a product of an ascent (from that product's journal
// rows), the publications waiting for the broker, and the station's status for monitoring.
// The watcher's loop (varsel-batch watch), the window's background publication and
// varsel-batch status all decide by these functions; none of them touches a file.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/send_verdict.h"
#include "bulletins/dispatcher.h"
#include "journal/journal.h"
#include "station/product.h"
#include "util/datetime.h"
#include "util/error.h"
#include "util/process_claim.h"

namespace varsel {

class IniFile;

// [AUTO] of OSTREL.CNF.
struct AutoSettings {
  std::vector<Product> products;  // in order; empty: nothing is sent automatically
  int settleSeconds = 60;         // an ascent's files unchanged this long: it is complete
  int maxAgeHours = 6;            // older ascents are never sent automatically
  std::vector<int> retryMinutes{1, 2, 5, 10, 30, 60};  // the pauses between attempts
  int retryHours = 3;             // no retry once the first failure is this old
  int rescanSeconds = 30;         // the folder is listed again this often (network folders)
};

// Reads [AUTO]; a bad value raises VarselError(Setting) whose text names the value and what
// the key takes, and whose place is «OSTREL.CNF [AUTO] <key>».
AutoSettings ReadAutoSettings(const IniFile& cnf);

// What the watcher does with one product of one ascent.
enum class AutoStep {
  Send,         // nothing in the journal yet, or a retry that is due
  Wait,         // a retry, at `due`
  Done,         // sent, skipped, or cancelled by the operator
  InProgress,   // another process is sending it now
  Interrupted,  // a send was cut off; nobody knows whether it left: the operator settles it
  OutcomeUnknown,  // handed over without the answer that says it was taken: as Interrupted
  GaveUp,       // transient failures past RetryHours
  Failed,       // a permanent failure
};

struct AutoDecision {
  AutoStep step = AutoStep::Send;
  DateTime due = 0;                   // Wait: when the next attempt is due
  std::optional<JournalEntry> latest;  // the row the decision rests on
};

// Whether the process of a claim runs: StateOfClaim, or a stand-in of the tests. The rules
// below read no process table themselves.
using ClaimLookup = std::function<ClaimState(const std::string& claim)>;

// Whether a row is a WIS2 publication rather than the product's delivery.
bool IsPublicationRow(const JournalEntry& row);

// `attempts`: the product's delivery rows (publication rows are left out), newest first.
// `staleSeconds`: a "sending" row without a claim of this machine is interrupted after this.
AutoDecision DecideProduct(const std::vector<JournalEntry>& attempts, DateTime now,
                           const AutoSettings& settings, int staleSeconds,
                           const ClaimLookup& claims = StateOfClaim);

// A publication that failed and waits for the broker: the latest publication row of its
// product (same station, ascent, observation time, product, BBB) failed.
struct PendingPublication {
  JournalEntry row;     // that failed row: the bulletin file, the key
  DateTime firstFailure = 0;
  bool expired = false;  // failing for longer than RetryHours: given up
};

// `rows`: journal rows, newest first.
std::vector<PendingPublication> PendingPublications(const std::vector<JournalEntry>& rows,
                                                    DateTime now, const AutoSettings& settings);

// The station's state for a monitoring system: 0 well, 1 something pending, 2 a failure to
// look at (a product failed for good, an interrupted send or publication, the journal
// unreadable, a silent watcher), 3 unknown (the configuration cannot be read).
enum class StatusLevel { Ok = 0, Pending = 1, Critical = 2, Unknown = 3 };

struct ProductState {
  Product product = Product::TTAA;
  std::string state;   // "sent", "skipped", "waiting", "retrying", "sending", "interrupted",
                       // "unknown", "failed", "gave-up", "cancelled"
  std::optional<JournalEntry> latest;
  DateTime due = 0;    // retrying: the next attempt
};

struct WatcherState {
  WatcherEntry entry;
  bool running = false;
  bool silent = false;  // running, but no scan for 10 minutes
};

// A WIS2 publication the Global Cache has not confirmed yet (app/wis2_desk).
struct AwaitingReceipt {
  JournalEntry row;
  bool overdue = false;  // older than [WIS2] ReceiptMinutes
};

struct StationStatus {
  StatusLevel level = StatusLevel::Ok;
  std::vector<std::string> reasons;  // why the level is what it is, one line each (Russian)
  std::string journalPath;
  std::optional<std::string> journalError;  // the journal cannot be read
  std::string ascent;                       // the latest ascent in the journal
  DateTime obsTime = 0;
  std::vector<ProductState> products;       // of that ascent
  std::vector<JournalEntry> retries;        // products of any recent ascent waiting for a retry
  std::vector<JournalEntry> gaveUp;         // failed for good: past RetryHours, or refused
  std::vector<JournalEntry> interrupted;    // «прерванная отправка» (publications too)
  std::vector<JournalEntry> unknown;        // «исход неизвестен»: may have left
  std::vector<JournalEntry> sending;        // being sent now by another process
  // Products of [AUTO] Products of an ascent within MaxAgeHours that the journal holds neither
  // as sent nor as skipped, nor as failed, waiting or in progress: "TTBB выпуска …".
  std::vector<std::string> undelivered;
  std::vector<PendingPublication> publications;
  std::vector<AwaitingReceipt> awaitingReceipt;  // while [WIS2] CacheBroker is set
  // The last delivery of each product (its journal name) in the rows looked at (app/wis2_desk).
  std::map<std::string, DateTime> lastDelivery;
  std::vector<WatcherState> watchers;
};

// An ascent found settled in the Src folders within MaxAgeHours: its name and observation time.
struct AscentOnDisk {
  std::string name;
  DateTime obsTime = 0;
};

// From the journal's recent rows (newest first) and its watchers; `onDisk`: the settled ascents
// of the Src folders, whose products of [AUTO] Products the journal must hold as well.
StationStatus EvaluateStatus(const std::vector<JournalEntry>& rows,
                             const std::vector<WatcherEntry>& watchers, DateTime now,
                             const AutoSettings& settings, int staleSeconds,
                             const ClaimLookup& claims = StateOfClaim,
                             const std::vector<AscentOnDisk>& onDisk = {});
// The state when the journal cannot be read: critical, with the reason.
StationStatus JournalFailureStatus(const std::string& path, const std::string& error);

std::string StatusText(const StationStatus& s);
// One JSON object (UTF-8; numbers with a point whatever the locale).
std::string StatusJson(const StationStatus& s);

// Whether a watcher is running on this station now: its claim's process runs (this machine),
// or, for another machine's, it has not stopped in order.
bool WatcherRunning(const WatcherEntry& w, const ClaimLookup& claims = StateOfClaim);
// `w` as the status and the window tell it at `now`: running, and silent when running without a
// scan for 10 minutes.
WatcherState WatcherStateAt(const WatcherEntry& w, DateTime now,
                            const ClaimLookup& claims = StateOfClaim);

}  // namespace varsel
