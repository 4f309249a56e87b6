// Load step of an ascent: the route of its sounding system (a TAE-3 table plus a surface-layer
// file for SoundingSystem 0, 1, 4, 6 and 7: finds the files, runs both readers, marks the wind
// top; the profile for 2, 3 and 5), and the ascent's companion files.
#pragma once

#include <string>
#include <string_view>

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

// Loads the record by the route of SoundingSystem: TAE-3 table and surface layer for 0, 1, 4,
// 6 and 7, the profile for 2, 3 and 5; false for any other value. Readers' errors pass through.
bool LoadSounding(SoundingRecord& rec, const ReadOptions& options, OperatorDialogs& dialogs);

// The path of the ascent's file with extension `ext` (its .info path with the extension
// replaced); when there is none and the sounding system writes the long form (systems 1 to 6),
// the file with `fallbackExt`. Names copied from Windows stations may differ in case, so each
// name is matched exactly first, then without regard to case. Empty when neither file exists.
std::string FindAscentFile(const SoundingRecord& rec, std::string_view ext,
                           std::string_view fallbackExt);

}  // namespace varsel
