// The displacement codes computed without the library's trigonometry against those coded from
// Origin::Destination, which the messages always carried: over many tracks, right at the
// points where a code turns to the next integer, and outside the domain the quick computation
// takes.
#include "bufr/sonde_position.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "bufr/encoder_parts.h"

namespace varsel {
namespace {

using bufr_parts::DisplacementCode;
using bufr_parts::kDisplacementRun;
using bufr_parts::Origin;

TLevel Track(float range, float azimuth, float elevation) {
  TLevel l;
  l.Range = range;
  l.Azimuth = azimuth;
  l.Elevation = elevation;
  return l;
}

// The 51 bits of 0 05 015 and 0 06 015 as the encoder writes them: from the code when it is
// settled, from Destination when not (or when `byLibrary`).
uint64_t Written(const Origin& origin, const TLevel& level, const DisplacementCode& code,
                 bool byLibrary) {
  std::vector<uint8_t> buffer(8, 0xA5);
  BitWriter w(buffer);
  const std::span<const TLevel> one(&level, 1);
  if (byLibrary) {
    bufr_parts::PutDisplacementByLibrary(w, origin, one, 0);
  } else {
    bufr_parts::PutDisplacement(w, origin, code, one, 0);
  }
  w.Flush();
  uint64_t bits = 0;
  for (uint8_t b : buffer) bits = bits << 8 | b;
  return bits >> 13;
}

struct Counts {
  size_t levels = 0, settled = 0;
  double largestDifference = 0;  // units of 1e-5 degree
};

// The largest difference between the quick displacements and Destination's, before rounding.
double LargestDifference(const Origin& origin, std::span<const TLevel> levels) {
  double lat[kDisplacementRun], lon[kDisplacementRun];
  bool taken[kDisplacementRun];
  bufr_parts::QuickDisplacements(origin, levels, lat, lon, taken);
  double largest = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    if (!taken[i]) continue;
    const TLevel& l = levels[i];
    const GeoPoint sonde = origin.Destination(
        static_cast<double>(l.Range) / 1000.0 * std::cos(l.Elevation * bufr_parts::kDegToRad),
        l.Azimuth);
    const double dLat = (sonde.Lat - origin.latDeg) * 100000;
    const double dLon = bufr_parts::LongitudeDifference(sonde.Lon, origin.lonDeg) * 100000;
    largest = std::max({largest, std::fabs(lat[i] - dLat), std::fabs(lon[i] - dLon)});
  }
  return largest;
}

// Settles `levels` a run at a time and expects every level written as Destination writes it.
Counts ExpectSameAsDestination(const Origin& origin, const std::vector<TLevel>& levels) {
  Counts counts;
  DisplacementCode codes[kDisplacementRun];
  for (size_t first = 0; first < levels.size(); first += kDisplacementRun) {
    const size_t n = std::min(kDisplacementRun, levels.size() - first);
    const std::span<const TLevel> run = std::span(levels).subspan(first, n);
    bufr_parts::SettleDisplacements(origin, run, codes);
    counts.largestDifference = std::max(counts.largestDifference, LargestDifference(origin, run));
    for (size_t j = 0; j < n; ++j) {
      const TLevel& l = levels[first + j];
      ++counts.levels;
      if (!codes[j].settled) continue;
      ++counts.settled;
      EXPECT_EQ(Written(origin, l, codes[j], false), Written(origin, l, codes[j], true))
          << "station " << origin.latDeg << " " << origin.lonDeg << ", range " << l.Range
          << ", azimuth " << l.Azimuth << ", elevation " << l.Elevation;
    }
  }
  return counts;
}

// Stations from pole to pole and across the 180th meridian, sondes up to 600 km away in every
// direction and at every angle the files may hold (negative, above 360).
TEST(SondeDisplacement, SameCodesAsDestinationOverManyTracks) {
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> u(0, 1);
  Counts total;
  for (int s = 0; s < 300; ++s) {
    double lat = -89.5 + 179 * u(random);
    double lon = -180 + 360 * u(random);
    if (s % 10 == 0) lon = s % 20 == 0 ? 179.99 : -179.99;
    if (s % 25 == 0) lat = s % 50 == 0 ? 89.95 : -89.95;
    const Origin origin(lat, lon);
    std::vector<TLevel> levels;
    for (int i = 0; i < 1000; ++i) {
      const double far = u(random) < 0.9 ? 250e3 : 600e3;
      float azimuth = static_cast<float>(360 * u(random));
      if (i % 50 == 0) azimuth -= 360;
      if (i % 70 == 0) azimuth += 360;
      levels.push_back(Track(static_cast<float>(far * u(random)), azimuth,
                             static_cast<float>(-5 + 100 * u(random))));
    }
    const Counts c = ExpectSameAsDestination(origin, levels);
    total.levels += c.levels;
    total.settled += c.settled;
    total.largestDifference = std::max(total.largestDifference, c.largestDifference);
  }
  // The bound the rounding relies on, with a thousandfold margin to kSettled.
  EXPECT_LT(total.largestDifference, 1e-7);
  // The quick computation must answer most levels, or it would only cost time.
  EXPECT_GT(total.settled, total.levels * 2 / 3);
}

// A code turns to the next integer where Destination's displacement crosses one half: the
// float ranges on both sides of such a point, from settled values up to those within
// kSettled of one half, give Destination's codes. The sonde is nearly overhead, so that one
// step of the float range moves it by about 1e-5 of a unit and several steps fall within
// kSettled.
TEST(SondeDisplacement, SameCodesWhereTheRoundingTurns) {
  const Origin origin(55.75, 37.6);
  for (const float azimuth : {0.0f, 17.3f, 90.0f, 133.7f, 271.1f}) {
    for (const float elevation : {89.9f, 89.95f}) {
      SCOPED_TRACE(testing::Message() << "azimuth " << azimuth << ", elevation " << elevation);
      const TLevel lo = Track(100000.0f, azimuth, elevation);
      const TLevel hi = Track(102000.0f, azimuth, elevation);
      const DisplacementCode none{};
      // Bisection on the float range for the point where the written bits change.
      float a = lo.Range, b = hi.Range;
      ASSERT_NE(Written(origin, lo, none, true), Written(origin, hi, none, true));
      while (std::nextafter(a, b) < b) {
        const float m = a + (b - a) / 2;
        const float mid = m > a && m < b ? m : std::nextafter(a, b);
        if (Written(origin, Track(mid, azimuth, elevation), none, true) ==
            Written(origin, lo, none, true)) {
          a = mid;
        } else {
          b = mid;
        }
      }
      // 200 float steps on each side.
      std::vector<TLevel> levels;
      float r = a;
      for (int k = 0; k < 200; ++k) r = std::nextafter(r, 0.0f);
      for (int k = 0; k < 400; ++k, r = std::nextafter(r, 1e9f)) {
        levels.push_back(Track(r, azimuth, elevation));
      }
      const Counts c = ExpectSameAsDestination(origin, levels);
      EXPECT_LT(c.largestDifference, 1e-7);
      EXPECT_GT(c.settled, 0u);
      EXPECT_LT(c.settled, c.levels);  // the closest ones are left to Destination
    }
  }
}

// Where the quick computation does not hold (far sondes, near a pole, huge angles, an infinite
// range) or has nothing to compute (no whole track), the level is written as before.
TEST(SondeDisplacement, OutsideTheDomainLevelsAreLeftToDestination) {
  struct Row {
    const char* name;
    double lat, lon;
    TLevel level;
    bool settled;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Row> rows = {
      {"an ordinary level", 45.5, 10.25, Track(40000, 120, 30), true},
      {"beyond 1/16 rad", 45.5, 10.25, Track(450000, 120, 0.5f), false},
      {"near the pole", 86.0, 10.25, Track(40000, 120, 30), false},
      {"azimuth beyond 720 degrees", 45.5, 10.25, Track(40000, 1000, 30), false},
      {"elevation beyond 720 degrees", 45.5, 10.25, Track(40000, 120, -800), false},
      {"infinite range", 45.5, 10.25, Track(inf, 120, 30), false},
      {"no azimuth", 45.5, 10.25, Track(40000, kMissing, 30), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Origin origin(row.lat, row.lon);
    DisplacementCode code;
    bufr_parts::SettleDisplacements(origin, std::span(&row.level, 1), &code);
    EXPECT_EQ(code.settled, row.settled);
    EXPECT_EQ(Written(origin, row.level, code, false), Written(origin, row.level, code, true));
  }
}

}  // namespace
}  // namespace varsel
