// Reads an ascent's profile (".prof.1", else ".prof") into the sounding record: the station
// check, the cloud group, the radiosonde type and one level per line with its significance.
#pragma once

#include "sounding/reading_context.h"
#include "station/dialogs.h"
#include "station/record.h"

namespace varsel {

// True when levels were loaded (possibly cut short by the operator, at 100 hPa when the options
// ask for it, or by the level limit); rec.RadiosondeType is the chosen type, or the
// profile's own when none was chosen or the operator takes it; false when there is no profile, its column headings lack "SP", or the
// operator cancelled. A header that is not this station's or does not convert is raised as a
// VarselError; the file is closed on every path.
bool ReadProfile(SoundingRecord& rec, const ReadOptions& options, OperatorDialogs& dialogs);
// The same over `bytes` read as the profile file `name` (rec.AscentPath is not looked at).
bool ReadProfileBytes(std::string bytes, const std::string& name, SoundingRecord& rec,
                      const ReadOptions& options, OperatorDialogs& dialogs);

}  // namespace varsel
