// The sonde's displacement codes computed without library trigonometry where that is sure to
// give Destination's coded values (the argument is in sonde_position.h).
#include "bufr/sonde_position.h"

#include <algorithm>
#include <array>

#include "bufr/encoder_parts.h"

namespace varsel::bufr_parts {
namespace {

struct SinCos {
  double s, c;
};

// The largest distance (rad), arcsine argument and sine of the latitude change taken.
constexpr double kSmall = 1.0 / 16;

// sin and cos of the whole degrees -720 to 720 (at index degrees + 720), from the library's
// values for 0 to 45 degrees (so 90 degrees gives exactly 1 and 0).
using DegreeTable = std::array<SinCos, 1441>;

const DegreeTable& WholeDegrees() {
  static const DegreeTable table = [] {
    std::array<SinCos, 360> t{};
    for (int k = 0; k <= 45; ++k) {
      const double x = k * kDegToRad;
      t[k] = {std::sin(x), std::cos(x)};
      t[90 - k] = {t[k].c, t[k].s};
    }
    for (int k = 90; k < 360; ++k) t[k] = {t[k - 90].c, -t[k - 90].s};
    DegreeTable all{};
    for (int k = -720; k <= 720; ++k) all[k + 720] = t[((k % 360) + 360) % 360];
    return all;
  }();
  return table;
}

// sin and cos of an angle of at most 720 degrees given as a float: the nearest whole degree
// from the table, and the rest (exact: a float has 24 bits and the difference needs at most
// 34; at most half a degree, 0.0088 rad) by Taylor polynomials whose first term left out is
// below 1e-18.
VARSEL_BITS_INLINE SinCos Degrees(const DegreeTable& table, double deg) {
  const double whole = RoundBelow2To51(deg);
  const double x = (deg - whole) * kDegToRad;
  const double x2 = x * x;
  const double sx = x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120));
  const double cx = 1.0 + x2 * (-0.5 + x2 * (1.0 / 24 + x2 * (-1.0 / 720)));
  const SinCos& w = table[static_cast<size_t>(static_cast<int>(whole) + 720)];
  return {w.s * cx + w.c * sx, w.c * cx - w.s * sx};
}

// sin and cos of |x| <= 1/16 rad by Taylor polynomials to x^7 and x^8 (the rest below 1e-16).
VARSEL_BITS_INLINE SinCos Small(double x) {
  const double x2 = x * x;
  return {x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040))),
          1.0 + x2 * (-0.5 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320))))};
}

// arcsin |x| <= 1/16 by its Taylor series to x^9 (the rest below 2e-15).
VARSEL_BITS_INLINE double Asin(double x) {
  const double y = x * x;
  return x + x * y * (1.0 / 6 + y * (3.0 / 40 + y * (15.0 / 336 + y * (105.0 / 3456))));
}

// `x` rounded to the nearest integer, where its fraction is at least kSettled away from one
// half.
VARSEL_BITS_INLINE bool Settled(double x, double& rounded) {
  rounded = RoundBelow2To51(x);  // |x| <= 1/16 rad in 1e-5 degree, below 4e5
  return std::fabs(x - rounded) < 0.5 - kSettled;
}

}  // namespace

// Destination's formulas on the domain described in the header, in three passes over the run
// of levels, each short enough for the processor to work on several levels at once.
void QuickDisplacements(const Origin& o, std::span<const TLevel> levels, double* latUnits,
                        double* lonUnits, bool* taken) {
  const DegreeTable& table = WholeDegrees();
  const size_t n = std::min(levels.size(), kDisplacementRun);
  double delta[kDisplacementRun], sinTheta[kDisplacementRun], cosTheta[kDisplacementRun];
  // The sonde's distance as an angle, and the sine and cosine of its azimuth.
  for (size_t i = 0; i < n; ++i) {
    const TLevel& l = levels[i];
    taken[i] = false;
    latUnits[i] = lonUnits[i] = 0;
    if (!(Present(l.Range) && Present(l.Azimuth) && Present(l.Elevation))) continue;
    const double rg = l.Range, az = l.Azimuth, el = l.Elevation;
    if (!(std::fabs(az) <= 720.0 && std::fabs(el) <= 720.0 && std::fabs(rg) <= 2.0e6)) continue;
    delta[i] = rg * Degrees(table, el).c * (1.0 / (1000.0 * kEarthRadiusKm));
    const SinCos theta = Degrees(table, az);
    sinTheta[i] = theta.s;
    cosTheta[i] = theta.c;
    taken[i] = std::fabs(delta[i]) <= kSmall;
  }
  // The sines of the latitude change and of the longitude change (the law of sines as in
  // Destination, whose longitude differs from the station's by its arcsine after the wrapping).
  for (size_t i = 0; i < n; ++i) {
    if (!taken[i]) continue;
    const SinCos d = Small(delta[i]);
    const double sinPhi2 = o.sinPhi1 * d.c + o.cosPhi1 * d.s * cosTheta[i];
    const double cosPhi2 = std::sqrt((1.0 - sinPhi2) * (1.0 + sinPhi2));
    latUnits[i] = sinPhi2 * o.cosPhi1 - cosPhi2 * o.sinPhi1;  // |phi2 - phi1| <= delta
    lonUnits[i] = sinTheta[i] * d.s / cosPhi2;
    taken[i] = cosPhi2 >= 0.25 && std::fabs(latUnits[i]) <= kSmall &&
               std::fabs(lonUnits[i]) <= kSmall;
  }
  // The arcsines, in units of 1e-5 degree (of every level: a loop without branches, which the
  // compiler may run two levels at a time).
  for (size_t i = 0; i < n; ++i) {
    latUnits[i] = Asin(latUnits[i]) * kRadToDeg * 100000;
    lonUnits[i] = Asin(lonUnits[i]) * kRadToDeg * 100000;
  }
}

void SettleDisplacements(const Origin& origin, std::span<const TLevel> levels,
                         DisplacementCode* out) {
  const size_t n = std::min(levels.size(), kDisplacementRun);
  double lat[kDisplacementRun], lon[kDisplacementRun];
  bool taken[kDisplacementRun];
  QuickDisplacements(origin, levels, lat, lon, taken);
  for (size_t i = 0; i < n; ++i) {
    const TLevel& l = levels[i];
    out[i] = {};
    double latRounded, lonRounded;
    if (!(Present(l.Range) && Present(l.Azimuth) && Present(l.Elevation))) {
      out[i] = {0x1FFFFFF, 0x3FFFFFF, true};
    } else if (taken[i]) {
      out[i].settled = Settled(lat[i], latRounded) && Settled(lon[i], lonRounded) &&
                       TryCode(latRounded + 9000000, 25, out[i].lat) &&
                       TryCode(lonRounded + 18000000, 26, out[i].lon);
    }
  }
}

}  // namespace varsel::bufr_parts
