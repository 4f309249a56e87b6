// The station every reader harness reads for: 26063, as the project's fixtures.
#pragma once

#include <memory>

#include "station/record.h"

namespace varsel::fuzz {

inline std::unique_ptr<SoundingRecord> Station(uint8_t system) {
  auto rec = std::make_unique<SoundingRecord>();
  rec->StationInd = 26063;
  rec->StationIndText = "26063";
  rec->StationBarometerHeight = 78;
  rec->StationGroundHeight = 74;
  rec->StationRSReleaseHeight = 75;
  rec->Center = 4;
  rec->CCCC = "RUSP";
  rec->SoundingSystem = system;
  return rec;
}

}  // namespace varsel::fuzz
