// Reference values the decoded BUFR messages are compared with, computed another way than the
// encoders do: the flag table bits of the significance marks and the sonde's displacement.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

#include "station/record.h"

namespace varsel::test {

// The WMO flag table 0 08 042 bits that the significance marks stand for.
inline double ExpectedFlags(uint32_t sig) {
  double v = 0;
  if (sig & sfSurface) v += 131072;
  if (sig & sfStandard) v += 65536;
  if (sig & sfTropopause) v += 32768;
  if (sig & sfMaxWind) v += 16384;
  if (sig & sfSigTemp) v += 8192;
  if (sig & sfSigHum) v += 4096;
  if (sig & (sfMaxWind | sfSigWindDir | sfSigWindSpeed)) v += 2048;
  if (sig & sfWindTop) v += 16;
  if (sig & sfFixedHeight) v += 2;
  return v;
}

// The sonde's displacement from the station at `stationLat` in degrees, by another route than
// the encoders' (the atan2 form of the destination point), unrounded; nothing without a track.
inline void ExpectedDisplacement(double stationLat, const TLevel& l, std::optional<double>& dLat,
                                 std::optional<double>& dLon) {
  dLat.reset();
  dLon.reset();
  if (!(Present(l.Range) && Present(l.Azimuth) && Present(l.Elevation))) return;
  const double d2r = std::numbers::pi / 180;
  const double km = l.Range / 1000.0 * std::cos(l.Elevation * d2r);
  const double phi1 = stationLat * d2r, th = l.Azimuth * d2r, dl = km / 6371.0;
  const double phi2 =
      std::asin(std::sin(phi1) * std::cos(dl) + std::cos(phi1) * std::sin(dl) * std::cos(th));
  dLat = phi2 / d2r - stationLat;
  dLon = std::atan2(std::sin(th) * std::sin(dl) * std::cos(phi1),
                    std::cos(dl) - std::sin(phi1) * std::sin(phi2)) /
         d2r;
}

}  // namespace varsel::test
