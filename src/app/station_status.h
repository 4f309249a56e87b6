// The station's state for monitoring (varsel-batch status), read through the journal access
// point: a journal that cannot be read is itself a failure to look at.
#pragma once

#include "app/journal_access.h"
#include "app/unattended.h"

namespace varsel {

// `onDisk`: the settled ascents of the Src folders within MaxAgeHours (see EvaluateStatus).
StationStatus ReadStationStatus(JournalAccess& journal, const AutoSettings& autoSettings,
                                int staleSeconds, DateTime now,
                                const std::vector<AscentOnDisk>& onDisk = {});

}  // namespace varsel
