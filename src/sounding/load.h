// Load step for the sounding systems whose ascents come as a TAE-3 table plus a surface-layer
// file (SoundingSystem 0, 1, 4, 6 and 7): finds the files, runs both readers, marks the wind top.
#pragma once

#include "sounding/reading_context.h"
#include "station/dialogs.h"
#include "station/record.h"

namespace varsel {

// Loads the ascent of rec.AscentPath; its radiosonde type is the one in `options`. Systems 0 and 7 read "<ascent>.tae3" with the narrow
// reader and "<ascent>.GLAYER"; the others "<ascent>.tae3" (else ".tae03") with the wide reader
// and "<ascent>.GROUND" (".GLAYER" above 6). A name that does not exist exactly is looked up
// without regard to ASCII case, as files copied from Windows stations keep any case.
// True when the levels are loaded, with or without a surface layer; false when loading
// stopped (no table, the operator stopped or cancelled). Reader errors (header faults, files
// that cannot be opened) pass through as VarselError, with every file closed.
bool LoadTae3AndSurface(SoundingRecord& rec, const ReadOptions& options, OperatorDialogs& dialogs);

}  // namespace varsel
