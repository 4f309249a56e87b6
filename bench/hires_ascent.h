// The high-resolution benchmarks' ascent: a generated one-second ascent of up to 7,000 levels
// from the demo station, with or without the sonde's track.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "bufr/hires_encoder.h"
#include "bufr/wigos_id.h"
#include "station/record.h"
#include "support/ascent_generator.h"
#include "bufr/encoder_fixtures.h"

namespace varsel::bench {

inline std::vector<TLevel> Levels(size_t count, bool tracked) {
  std::vector<TLevel> levels = test::OneSecondAscent({.levels = 7000});
  levels.resize(count);
  if (!tracked) {
    for (TLevel& l : levels) l.Time = l.Range = l.Azimuth = l.Elevation = kMissing;
  }
  return levels;
}

inline HiResAscent Ascent(std::span<const TLevel> levels) {
  HiResAscent a;
  a.Station.StationInd = 26063;
  a.Station.Lat = 59.95;
  a.Station.Lon = 30.70;
  a.Station.GroundHeight = 78;
  a.Station.BarometerHeight = 78;
  a.Station.ReleaseHeight = 78;
  a.Station.Wigos = ParseWigosId("0-20000-0-26063");
  a.Station.Center = 4;
  a.Station.RadiosondeType = 88;
  a.ObsTime = test::Dec14(6 * 3600);
  a.LaunchTime = test::Dec14(5 * 3600 + 30 * 60);
  a.CloudGroup = "71562";
  a.CloudGroupInvalid = false;
  a.Levels = levels;
  return a;
}

}  // namespace varsel::bench
