// The station's state for monitoring in OpenMetrics text, the form WIS2 monitors its nodes in:
// a pure function of a value, so the status command, a test and a scraper see the same text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/datetime.h"

namespace varsel {

struct MonitoringState {
  int status = 0;  // 0 in order, 1 a warning, 2 critical: as the status command's exit code
  struct Product {
    std::string name;  // UTF-8, e.g. "TTAA", "BUFR-ABCD"
    std::optional<DateTime> lastDelivery;  // UTC; none when never delivered
  };
  std::vector<Product> products;
  int pending = 0;  // products waiting for a retry
  int failed = 0;   // products failed for good
  std::optional<DateTime> lastScan;  // the watcher's last look at the ascents (UTC)
  struct Waiting {
    std::string bulletin;   // the bulletin file's name
    DateTime publishedAt = 0;
    bool overdue = false;   // older than ReceiptMinutes
  };
  std::vector<Waiting> awaitingReceipt;  // publications the Global Cache has not confirmed
};

// OpenMetrics text (version 1.0.0): each family with its # TYPE, # UNIT where it has one and
// # HELP, times as Unix seconds, label values escaped, numbers written the same in every locale,
// ending with "# EOF\n".
std::string OpenMetricsText(const MonitoringState& state);

// Seconds since 1970-01-01 UTC of a time.
double UnixSeconds(DateTime t);

}  // namespace varsel
