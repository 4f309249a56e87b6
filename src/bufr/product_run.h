// The BUFR product run: names the bulletin file after the WMO rules, offers a file of the same
// data for reuse, loads the record by the sounding system's route, encodes and stores it.
#pragma once

#include <string>

#include "app/clock.h"
#include "app/dialogs.h"
#include "sounding/record.h"

namespace varsel {

// `text` without its characters of code 32 or below (blanks, CR, LF, other control characters).
std::string CompactHeading(const std::string& text);

// Name (without folder) of the first regular file of `folder` whose name matches `pattern`
// ("*" any run of characters, "?" one character, ASCII letters without regard to case, as the
// station's Windows folders compare them); empty when none does. Names are tried in sorted
// order, so the choice does not depend on the order the file system lists them in.
std::string FindFirstName(const std::string& folder, const std::string& pattern);

// Loads the record by the route of SoundingSystem: TAE-3 table and surface layer for 0, 1, 4,
// 6 and 7, the profile for 2, 3 and 5; false for any other value. Readers' errors pass through.
bool LoadSounding(SoundingRecord& rec, OperatorDialogs& dialogs);

// Makes the bulletin file of the selected ascent and leaves its path in BufrFilePath (set on
// every outcome). True when that file is ready for delivery: newly written, or an existing file
// of the same data that the operator chose to reuse. Every error raised while loading or
// encoding is shown in the error box and gives false. `clock` gives the long name's time.
bool MakeBufrProduct(SoundingRecord& rec, OperatorDialogs& dialogs, const Clock& clock);

}  // namespace varsel
