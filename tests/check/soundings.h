// The real soundings of tests/check/data/soundings.txt (made by make_soundings.py) as the
// levels an ascent holds: surface first, standard levels marked, no times or track.
#pragma once

#include <string>
#include <vector>

#include "check/check.h"
#include "station/record.h"

namespace varsel::test {

struct RealSounding {
  std::string name;  // "KSIC_1999050400"
  std::vector<TLevel> levels;
};

const std::vector<RealSounding>& RealSoundings();

// What the check looks at for a sounding's levels: no station, times, parts file or WIGOS id.
AscentToCheck AscentOf(const std::vector<TLevel>& levels);

}  // namespace varsel::test
