// A realistic one-second radiosonde ascent, generated: a few thousand levels from the ground to
// about 30 km, deterministic for a given shape and seed (its own pseudo-random numbers, no
// clock, no library generator). Header-only, so that tests and benchmarks share it.
//
// Every value is rounded to the precision of the profile's columns (time 0.1 s, slant range
// and height 1 m, pressure 0.01 hPa, angles 0.01 degree, wind 0.1 degree and 0.1 m/s,
// temperature and dew-point depression 0.1 degree, humidity 1 %), and the wind is normalised as
// the profile reader does (calm 0, north 360), so that the same levels can be written as a
// profile for a demo station and read back unchanged.
//
// The atmosphere: a 6.5 K/km lapse rate up to a tropopause near 11 km, isothermal to 20 km,
// warming 1.5 K/km above; pressure from the hypsometric equation; humidity falling with height
// and not measured above 15 km; a jet of about 40 m/s near 10.5 km, veering westerlies; the
// sonde drifting with the wind (slant range, elevation and azimuth from the station); the
// ascent rate swinging a little around its mean as a real balloon's does; the wind lost in the
// last minute. Significance: the surface, the standard levels (the level nearest each standard
// pressure, its pressure set to the standard value), the tropopause, the maximum wind, the top
// of the wind sounding and a scatter of significant temperature, humidity and wind levels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "station/record.h"

namespace varsel::test {

struct AscentShape {
  int levels = 7000;             // one a step, the surface included
  double stepSeconds = 1.0;
  double topHeight = 30000;      // gpm of the last level (about)
  double stationHeight = 150;    // gpm of the surface level
  double surfacePressure = 1012.4;
  double surfaceTemperature = -4.8;
  int surfaceHumidity = 86;
  uint64_t seed = 26063;
};

namespace ascent_detail {

// splitmix64: the same numbers on every platform.
struct Random {
  uint64_t state;
  double Next() {  // uniform in [0, 1)
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-53;
  }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Next(); }
};

inline double RoundTo(double v, double step) { return std::nearbyint(v / step) * step; }

}  // namespace ascent_detail

inline std::vector<TLevel> OneSecondAscent(const AscentShape& shape = {}) {
  using ascent_detail::RoundTo;
  constexpr double kDeg = std::numbers::pi / 180.0;
  ascent_detail::Random rnd{shape.seed};
  const int n = std::max(shape.levels, 1);
  const double rise = shape.topHeight - shape.stationHeight;
  const double meanRate = n > 1 ? rise / ((n - 1) * shape.stepSeconds) : 0.0;
  const double tropopause = 11000 + rnd.Uniform(-600, 600);  // above the station
  const double swingPeriod = 35 + rnd.Uniform(0, 10);        // s

  auto temperatureAt = [&](double above) {
    const double t = shape.surfaceTemperature;
    if (above <= tropopause) return t - 0.0065 * above;
    const double tTropo = t - 0.0065 * tropopause;
    if (above <= 20000) return tTropo;
    return tTropo + 0.0015 * (above - 20000);
  };

  std::vector<TLevel> levels(static_cast<size_t>(n));
  double z = shape.stationHeight, p = shape.surfacePressure, east = 0, north = 0;
  double tNoise = 0, dirNoise = 0, speedNoise = 0, humNoise = 0;
  int lastWind = -1, maxWind = -1;
  float maxSpeed = -1;
  for (int i = 0; i < n; ++i) {
    const double time = i * shape.stepSeconds;
    const double above = z - shape.stationHeight;
    // Slowly wandering noise: a sonde's values change little from one second to the next.
    tNoise = 0.97 * tNoise + rnd.Uniform(-0.05, 0.05);
    dirNoise = 0.98 * dirNoise + rnd.Uniform(-0.4, 0.4);
    speedNoise = 0.98 * speedNoise + rnd.Uniform(-0.15, 0.15);
    humNoise = 0.95 * humNoise + rnd.Uniform(-0.5, 0.5);
    const double temp = temperatureAt(above) + tNoise;
    double dir = 210, speed = 3;
    if (i > 0) {
      speed = std::max(0.0, 4 + 36 * std::exp(-std::pow((above - 10500) / 3500.0, 2)) +
                                6 * above / 30000.0 + speedNoise);
      dir = std::fmod(245 + 30 * above / 30000.0 + dirNoise + 360, 360);
    }
    double humidity = -1;
    if (above <= 15000) {
      humidity = std::clamp(shape.surfaceHumidity - above / 180.0 + humNoise, 3.0, 100.0);
    }

    TLevel& l = levels[static_cast<size_t>(i)];
    l.Time = static_cast<float>(RoundTo(time, 0.1));
    const double horizontal = std::hypot(east, north);
    l.Range = static_cast<float>(std::nearbyint(std::hypot(horizontal, above)));
    l.Elevation = static_cast<float>(
        RoundTo(horizontal < 1 ? 90.0 : std::atan2(above, horizontal) / kDeg, 0.01));
    l.Azimuth = static_cast<float>(
        RoundTo(horizontal < 1 ? 0.0 : std::fmod(std::atan2(east, north) / kDeg + 360, 360), 0.01));
    l.Height = static_cast<float>(std::nearbyint(z));
    l.Pressure = static_cast<float>(RoundTo(p, 0.01));
    l.Temperature = static_cast<float>(RoundTo(temp, 0.1));
    if (humidity >= 0) {
      l.Humidity = static_cast<float>(std::nearbyint(humidity));
      const double depression = RoundTo(std::max(0.1, (100 - humidity) / 5.0), 0.1);
      l.DewPoint = l.Temperature - static_cast<float>(depression);
    }
    // The profile reader's wind rules: a speed that rounds to 0.0 is calm (direction 0), a
    // direction that rounds to 0 is north (360).
    l.WindSpeed = static_cast<float>(RoundTo(speed, 0.1));
    l.WindDir = static_cast<float>(RoundTo(dir, 0.1));
    if (std::nearbyint(l.WindSpeed * 10.0) == 0) {
      l.WindDir = 0;
    } else if (std::nearbyint(l.WindDir) == 0) {
      l.WindDir = 360;
    }
    l.Sig = i == 0 ? uint32_t{sfSurface} : 0u;

    // Next second: drift with the wind (it blows from `dir`), rise, lower pressure.
    east += -speed * std::sin(dir * kDeg) * shape.stepSeconds;
    north += -speed * std::cos(dir * kDeg) * shape.stepSeconds;
    const double rate =
        meanRate * (1 + 0.08 * std::sin(2 * std::numbers::pi * time / swingPeriod));
    const double dz = rate * shape.stepSeconds;
    p *= std::exp(-9.80665 * dz / (287.05 * (temp + 273.15)));
    z += dz;
  }

  // The wind is lost in the last minute of the flight.
  const int lostFrom = std::max(1, n - static_cast<int>(60 / shape.stepSeconds));
  for (int i = lostFrom; i < n; ++i) {
    levels[static_cast<size_t>(i)].WindDir = kMissing;
    levels[static_cast<size_t>(i)].WindSpeed = kMissing;
  }
  for (int i = 0; i < n; ++i) {
    TLevel& l = levels[static_cast<size_t>(i)];
    if (!Present(l.WindSpeed)) continue;
    lastWind = i;
    if (l.WindSpeed > maxSpeed) {
      maxSpeed = l.WindSpeed;
      maxWind = i;
    }
  }
  if (lastWind > 0) levels[static_cast<size_t>(lastWind)].Sig |= sfWindTop;
  if (maxWind > 0) levels[static_cast<size_t>(maxWind)].Sig |= sfMaxWind;

  // Standard levels: the level nearest each standard pressure below the surface pressure.
  for (int standard : StandardLevels) {
    if (standard >= levels[0].Pressure || standard < levels.back().Pressure) continue;
    size_t best = 1;
    for (size_t i = 1; i < levels.size(); ++i) {
      if (std::fabs(levels[i].Pressure - standard) < std::fabs(levels[best].Pressure - standard)) {
        best = i;
      }
    }
    // Only where the standard pressure falls between the neighbours' (a coarse ascent may
    // step over one).
    const float below = levels[best - 1].Pressure;
    const float above = best + 1 < levels.size() ? levels[best + 1].Pressure : 0.0f;
    if (!(standard < below && standard > above)) continue;
    levels[best].Pressure = static_cast<float>(standard);
    levels[best].Sig |= sfStandard;
  }
  // The tropopause, and a scatter of significant levels as the station's software marks them.
  bool tropopauseMarked = false;
  for (size_t i = 1; i < levels.size(); ++i) {
    if (!tropopauseMarked && levels[i].Height - shape.stationHeight >= tropopause) {
      levels[i].Sig |= sfTropopause;
      tropopauseMarked = true;
    }
    if (i % 97 == 0) levels[i].Sig |= sfSigTemp;
    if (i % 131 == 0 && Present(levels[i].DewPoint)) levels[i].Sig |= sfSigHum;
    if (i % 71 == 0 && Present(levels[i].WindSpeed)) levels[i].Sig |= sfSigWindDir | sfSigWindSpeed;
  }
  return levels;
}

}  // namespace varsel::test
