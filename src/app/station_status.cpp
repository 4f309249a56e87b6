// The station's status from its journal.
#include "app/station_status.h"

namespace varsel {

StationStatus ReadStationStatus(JournalAccess& journal, const AutoSettings& autoSettings,
                                int staleSeconds, DateTime now,
                                const std::vector<AscentOnDisk>& onDisk) {
  // The oldest ascent that may still be sent, and the longest a retry may run after it.
  const DateTime since = now - (autoSettings.maxAgeHours + autoSettings.retryHours + 24) / 24.0;
  try {
    const std::vector<JournalEntry> rows = journal.RecentRows(since);
    const std::vector<WatcherEntry> watchers = journal.Watchers();
    StationStatus s = EvaluateStatus(rows, watchers, now, autoSettings, staleSeconds, StateOfClaim, onDisk);
    s.journalPath = journal.path();
    // Readable is not enough: a send that cannot write its row sends nothing.
    if (const std::optional<VarselError> unusable = journal.Unusable()) {
      s.level = StatusLevel::Critical;
      s.reasons.insert(s.reasons.begin(), "журнал отправок недоступен для отправки: " + ErrorLine(*unusable));
    }
    return s;
  } catch (const std::exception& e) {
    return JournalFailureStatus(journal.path(), ErrorLine(e));
  }
}

}  // namespace varsel
