// Reads an ascent's profile (".prof.1", else ".prof") into the sounding record: the station
// check, the cloud group, the radiosonde type and one level per line with its significance.
#pragma once

#include "app/dialogs.h"
#include "sounding/record.h"

namespace varsel {

// True when levels were loaded (possibly cut short by the operator, by BUFR-AB at 100 hPa or
// by the level limit); false when there is no profile, its column headings lack "SP", or the
// operator cancelled. A header that is not this station's or does not convert is raised as a
// VarselError; the file is closed on every path.
bool ReadProfile(SoundingRecord& rec, OperatorDialogs& dialogs);

}  // namespace varsel
