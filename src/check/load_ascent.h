// Reads the chosen ascent as the check and the preview look at it: every level (in a table of
// its own, the record's levels left as they are) and the TEMP parts file, without asking the
// operator anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "sounding/reading_context.h"
#include "station/record.h"
#include "station/settings.h"

namespace varsel {

struct LoadedAscent {
  std::vector<TLevel> levels;            // surface first
  std::optional<std::string> tempParts;  // the bytes of ".KN4"/".KN04", when there is one
  std::string tempPartsPath;             // its path; empty when there is none
  // The level lines the readers could not read and went past, in the order read.
  std::vector<UnreadLine> unreadLines;
  // What the readers would have said or asked (a bad line read past, no surface layer ...).
  std::vector<std::string> notes;
};

// Reads the ascent of `rec` (station and ascent chosen). A question a reader would ask is
// answered as reading on as far as the file allows: past a line that does not read (noted in
// unreadLines), on without a surface layer; an ascent that cannot be read at all raises
// VarselError with its place.
LoadedAscent LoadAscentForCheck(const SoundingRecord& rec);

// Marks the significant-wind levels that the parts file's TTBB and TTDD list (section 21212)
// among `levels`: a level within the code's rounding (0.5 hPa in TTBB, 0.05 hPa in TTDD), a
// marked one before an unmarked one, gets the wind bits; its humidity mark stays only where
// the part lists it among the humidity levels too. LoadAscentForCheck does this.
void MarkLevelsOfTempParts(std::vector<TLevel>& levels, std::string_view tempParts);

// What the check looks at: the station and times of `rec` with the levels read.
AscentToCheck AscentToCheckOf(const SoundingRecord& rec, const Settings& settings,
                              const LoadedAscent& loaded);

}  // namespace varsel
