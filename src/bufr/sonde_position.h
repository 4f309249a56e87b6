// Where the sonde stood: its position from the station's track (range, azimuth, elevation) and
// its displacement from the station as both TEMP messages code it (0 05 015 and 0 06 015).
// Internal to src/bufr.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>

#include "bufr/encoder.h"
#include "station/record.h"
#include "util/datetime.h"

namespace varsel::bufr_parts {

inline constexpr double kEarthRadiusKm = 6371.0;
inline constexpr double kDegToRad = std::numbers::pi / 180.0;
inline constexpr double kRadToDeg = 180.0 / std::numbers::pi;
inline constexpr double kNoPosition = -9999.0;

// Half to even, as RoundHalfEven, without its two library calls per element (a third of the
// time of a table ascent): adding and taking away 1.5 x 2^52 leaves no fraction bits, and the
// default rounding mode breaks ties to even. Strict IEEE arithmetic (no -ffast-math) keeps the
// pair from being folded away.
inline double RoundBelow2To51(double x) {  // |x| < 2^51 only
  constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
  return (x + kShift) - kShift;
}

inline double Round(double x) {
  if (std::fabs(x) < 0x1p51) return RoundBelow2To51(x);
  return RoundHalfEven(x);
}

// The station's trigonometry is the same for every level; computed once per message.
struct Origin {
  double latDeg, lonDeg;
  double sinPhi1, cosPhi1, lambda1;
  explicit Origin(double latDeg, double lonDeg)
      : latDeg(latDeg),
        lonDeg(lonDeg),
        sinPhi1(std::sin(latDeg * kDegToRad)),
        cosPhi1(std::cos(latDeg * kDegToRad)),
        lambda1(lonDeg * kDegToRad) {}

  // The destination point on the sphere, as SondePosition.
  GeoPoint Destination(double distanceKm, double azimuthDeg) const {
    const double theta = azimuthDeg * kDegToRad;
    const double delta = distanceKm / kEarthRadiusKm;
    const double sinTheta = std::sin(theta), cosTheta = std::cos(theta);
    const double sinDelta = std::sin(delta), cosDelta = std::cos(delta);
    const double sinPhi2 =
        std::clamp(sinPhi1 * cosDelta + cosPhi1 * sinDelta * cosTheta, -1.0, 1.0);
    const double phi2 = std::asin(sinPhi2);
    // cos(arcsin s) without two more library calls; exactly 0 only at a pole.
    const double cosPhi2 = std::sqrt((1.0 - sinPhi2) * (1.0 + sinPhi2));
    double lambda2 = lambda1;
    if (cosPhi2 != 0.0) {
      // Law of sines on the spherical triangle: the sonde stays well within a quarter circle
      // of longitude, where arcsin gives the right branch.
      const double ratio = std::clamp(sinTheta * sinDelta / cosPhi2, -1.0, 1.0);
      lambda2 = std::asin(ratio) + lambda1 + std::numbers::pi;
      if (lambda2 > 2 * std::numbers::pi) lambda2 -= 2 * std::numbers::pi;
      lambda2 -= std::numbers::pi;
    }
    GeoPoint p{phi2 * kRadToDeg, lambda2 * kRadToDeg};
    if (p.Lon < -180.0) p.Lon += 360.0;
    return p;
  }
};

// Longitude difference the short way round, so that a sonde drifting across the 180th
// meridian is a small displacement, not one of almost 360 degrees.
inline double LongitudeDifference(double lon, double stationLon) {
  double d = lon - stationLon;
  if (d > 180.0) {
    d -= 360.0;
  } else if (d < -180.0) {
    d += 360.0;
  }
  return d;
}

// A level's displacement as the message codes it: the coded values of 0 05 015 (25 bits) and
// 0 06 015 (26 bits), all ones where the track is incomplete; or, where `settled` is false, a
// level to be coded from Destination (see SettleDisplacements).
struct DisplacementCode {
  uint32_t lat = 0, lon = 0;
  bool settled = false;
};

// Levels SettleDisplacements takes at a time.
inline constexpr size_t kDisplacementRun = 64;

// The displacement codes of the first kDisplacementRun `levels` at most, one per level into
// `out`.
//
// Destination calls the library's sine, cosine and arcsine seven times a level, which made
// most of a tracked message's time. Here the same formulas are evaluated with polynomials and
// a table of whole degrees instead of the library calls. A level is settled only where that
// cannot change a coded value:
// - on the domain taken (angles within 720 degrees, the sonde within 1/16 rad, 400 km, of the
//   station, cos(phi2) >= 1/4, the arcsines' arguments within 1/16), each displacement in units
//   of 1e-5 degree differs from Destination's by less than 1e-7: the polynomials leave out less
//   than 2e-15 rad, both computations otherwise stay within a few units of the last place of
//   angles below 2 pi, the displacements depend on their inputs with a factor of at most 4
//   there, and a unit is 1.7e-7 rad;
// - a value whose fraction lies within kSettled (1e-4) of one half could round either way;
//   its level is left to Destination. Any other value rounds to Destination's integer.
// Everything else (no such domain, a code out of range, an infinite range) is left unsettled.
void SettleDisplacements(const Origin& origin, std::span<const TLevel> levels,
                         DisplacementCode* out);

// The unrounded displacements SettleDisplacements rounds: for each of the first
// kDisplacementRun `levels` at most, `taken` tells whether the level is in the domain, and then
// `latUnits` and `lonUnits` hold its displacement in units of 1e-5 degree.
void QuickDisplacements(const Origin& origin, std::span<const TLevel> levels, double* latUnits,
                        double* lonUnits, bool* taken);

inline constexpr double kSettled = 1e-4;

}  // namespace varsel::bufr_parts
