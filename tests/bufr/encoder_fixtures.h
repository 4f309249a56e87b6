// Sounding records shared by the encoder tests: the station of the worked example and a few
// kinds of ascent (table-only, tracked with positions, long synthetic).
#pragma once

#include <cmath>
#include <memory>

#include "bufr/encoder.h"
#include "station/record.h"
#include "support/moment.h"
#include "util/datetime.h"

namespace varsel::test {

// 2026-12-14 plus a time of day in seconds.
inline DateTime Dec14(double seconds) { return At(2026, 12, 14) + seconds / 86400.0; }

// The station and times of the 92-octet worked example, no levels. On the heap: the record
// holds 2000 levels.
inline std::unique_ptr<SoundingRecord> ExampleStation() {
  auto rec = std::make_unique<SoundingRecord>();
  rec->Center = 4;
  rec->SubCenter = 0;
  rec->ObsTime = Dec14(12 * 3600);
  rec->LaunchTime = Dec14(11 * 3600 + 30 * 60);
  rec->StationInd = 12345;
  rec->StationIndText = "12345";
  rec->RadiosondeType = 90;
  rec->StationLat = 45.5;
  rec->StationLon = 10.25;
  rec->StationGroundHeight = 150.0;
  rec->StationBarometerHeight = 151.0;
  rec->StationRSReleaseHeight = 150.0;
  rec->CloudGroup = "71562";
  rec->CloudGroupInvalid = false;
  return rec;
}

// The envelope of the worked example: sequence number 042, update number 0.
inline BufrEnvelope ExampleEnvelope() { return {"IUSD01 XXXX 141200", "042", 0}; }

inline TLevel MakeLevel(float pressure, float height, float temperature, float dewPoint,
                        float windDir, float windSpeed, uint32_t sig) {
  TLevel l;
  l.Pressure = pressure;
  l.Height = height;
  l.Temperature = temperature;
  l.DewPoint = dewPoint;
  l.WindDir = windDir;
  l.WindSpeed = windSpeed;
  l.Sig = sig;
  return l;
}

// A TAE-3 table ascent: no time, range, azimuth or elevation; surface level first, standard
// and significant levels above it, the wind ending before the last levels.
inline void AddTableAscent(SoundingRecord& rec) {
  const TLevel levels[] = {
      MakeLevel(1017.0f, 150, 25.8f, 22.0f, 150, 1.5f, sfSurface),
      MakeLevel(1000.0f, 297, 25.6f, 21.3f, 100, 1.5f, sfStandard),
      MakeLevel(949.4f, 751, 22.1f, 19.3f, 230, 1.0f, sfSigTemp | sfSigHum | sfFixedHeight),
      MakeLevel(925.0f, 979, 20.4f, 18.3f, 165, 1.5f, sfStandard),
      MakeLevel(897.0f, 1245, 19.0f, 15.6f, 124, 3.4f, sfSigTemp | sfSigWindDir),
      MakeLevel(850.0f, 1708, 17.0f, 15.7f, 85, 4.1f, sfStandard),
      MakeLevel(767.0f, 2579, 13.1f, 10.0f, 0, 0.0f, sfSigWindSpeed),  // calm
      MakeLevel(700.0f, 3345, 8.6f, 5.6f, 325, 3.6f, sfStandard),
      MakeLevel(588.55f, 4778, 0.15f, kMissing, 360, 12.25f, sfSigHum),
      MakeLevel(500.0f, 6061, -7.3f, -13.3f, 20, 5.2f, sfStandard),
      MakeLevel(231.0f, 11252, -50.0f, kMissing, 275, 38.5f, sfTropopause | sfSigTemp),
      MakeLevel(100.0f, 16700, -78.1f, kMissing, 255, 22.0f, sfStandard | sfWindTop),
      MakeLevel(70.0f, 18800, -70.3f, kMissing, kMissing, kMissing, sfStandard),
      MakeLevel(52.3f, kMissing, -66.9f, kMissing, kMissing, kMissing, sfSigTemp),
  };
  rec.LevelCount = 0;
  for (const TLevel& l : levels) rec.Levels[rec.LevelCount++] = l;
}

// A tracked ascent (profile): time, slant range, azimuth and elevation on every level above
// the surface; the wind top is set two levels below the last level, whose winds still hold
// values.
inline void AddTrackedAscent(SoundingRecord& rec) {
  rec.LevelCount = 0;
  const int n = 40;
  for (int i = 0; i < n; ++i) {
    TLevel l;
    const double f = static_cast<double>(i) / (n - 1);
    l.Time = static_cast<float>(i * 75.5);
    l.Pressure = static_cast<float>(std::round(10000.0 * std::pow(0.05, f)) / 10.0);
    l.Height = static_cast<float>(150 + 7000.0 * std::log(1000.0 / l.Pressure));
    l.Temperature = static_cast<float>(15.0 - 0.0065 * (l.Height - 150));
    l.DewPoint = static_cast<float>(l.Temperature - 2.0 - 20 * f);
    l.Humidity = 70;
    l.WindDir = static_cast<float>(200 + 150 * f);  // passes north: 350 degrees at the top
    l.WindSpeed = static_cast<float>(3 + 30 * std::sin(3.0 * f));
    if (i == 0) {
      l.Time = 0;
      l.Range = 0;
      l.Azimuth = 0;
      l.Elevation = 90;
      l.Sig = sfSurface;
    } else {
      l.Range = static_cast<float>(2500.0 * i + 40.0);
      l.Azimuth = static_cast<float>(std::fmod(20.0 + 9.7 * i, 360.0));
      l.Elevation = static_cast<float>(60.0 - 1.3 * i);
      l.Sig = (i % 5 == 0) ? sfStandard : sfSigTemp;
    }
    if (i == n - 3) l.Sig |= sfWindTop;
    rec.Levels[rec.LevelCount++] = l;
  }
}

// A long synthetic ascent of `count` levels from 1000 hPa to 10 hPa, every field present.
inline void AddLongAscent(SoundingRecord& rec, int count) {
  rec.LevelCount = 0;
  for (int i = 0; i < count; ++i) {
    const double f = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
    TLevel l;
    l.Pressure = static_cast<float>(std::round(10000.0 * std::pow(0.01, f)) / 10.0);
    l.Height = static_cast<float>(150 + 7000.0 * std::log(1000.0 / l.Pressure));
    l.Time = static_cast<float>((l.Height - 150) / 5.0);
    l.Temperature = static_cast<float>(l.Height < 11150 ? 15 - 0.0065 * (l.Height - 150) : -56.5);
    l.DewPoint = static_cast<float>(l.Temperature - 2 - 25 * f);
    l.Humidity = 50;
    l.WindDir = static_cast<float>(220 + 60 * f);
    l.WindSpeed = static_cast<float>(5 + 35 * std::exp(-std::pow((l.Height - 11000) / 5000, 2)));
    l.Range = static_cast<float>(l.Time * 9.0);
    l.Azimuth = static_cast<float>(70 + 30 * f);
    l.Elevation = static_cast<float>(i == 0 ? 90 : 30 - 25 * f);
    l.Sig = i == 0 ? sfSurface : sfSigTemp;
    rec.Levels[rec.LevelCount++] = l;
  }
}

}  // namespace varsel::test
