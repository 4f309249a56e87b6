// The sonde's displacement codes computed without library trigonometry where that is sure to
// give Destination's coded values (the argument is in sonde_position.h).
#include "bufr/sonde_position.h"

#include <array>

#include "bufr/encoder_parts.h"

namespace varsel::bufr_parts {
namespace {

struct SinCos {
  double s, c;
};

// sin and cos of the whole degrees 0 to 359, from the library's values for 0 to 45 degrees
// (so 90 degrees gives exactly 1 and 0).
const std::array<SinCos, 360>& WholeDegrees() {
  static const std::array<SinCos, 360> table = [] {
    std::array<SinCos, 360> t{};
    for (int k = 0; k <= 45; ++k) {
      const double x = k * kDegToRad;
      t[k] = {std::sin(x), std::cos(x)};
      t[90 - k] = {t[k].c, t[k].s};
    }
    for (int k = 90; k < 360; ++k) t[k] = {t[k - 90].c, -t[k - 90].s};
    return t;
  }();
  return table;
}

// sin and cos of an angle of at most 720 degrees given as a float: the nearest whole degree
// from the table, and the rest (exact: a float has 24 bits and the difference needs at most
// 34; at most half a degree, 0.0088 rad) by Taylor polynomials whose first term left out is
// below 1e-18.
VARSEL_BITS_INLINE SinCos Degrees(const std::array<SinCos, 360>& table, double deg) {
  const double whole = Round(deg);
  const double x = (deg - whole) * kDegToRad;
  const double x2 = x * x;
  const double sx = x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120));
  const double cx = 1.0 + x2 * (-0.5 + x2 * (1.0 / 24 + x2 * (-1.0 / 720)));
  int k = static_cast<int>(whole) % 360;
  if (k < 0) k += 360;
  const SinCos& w = table[static_cast<size_t>(k)];
  return {w.s * cx + w.c * sx, w.c * cx - w.s * sx};
}

// sin and cos of |x| <= 0.1 rad by Taylor polynomials to x^9 and x^10 (the rest below 1e-18).
VARSEL_BITS_INLINE SinCos Small(double x) {
  const double x2 = x * x;
  return {x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880)))),
          1.0 + x2 * (-0.5 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 +
                                                    x2 * (1.0 / 40320 + x2 * (-1.0 / 3628800)))))};
}

// arcsin |x| <= 0.25 by its Taylor series to x^23 (the rest below 1e-17), in Estrin's order.
VARSEL_BITS_INLINE double Asin(double x) {
  constexpr double c[12] = {1.0,
                            0.16666666666666666,
                            0.075,
                            0.044642857142857144,
                            0.030381944444444444,
                            0.022372159090909092,
                            0.017352764423076924,
                            0.01396484375,
                            0.011551800896139705,
                            0.009761609529194078,
                            0.008390335809616815,
                            0.0073125258735988454};
  const double y = x * x, y2 = y * y, y4 = y2 * y2, y8 = y4 * y4;
  const double r0 = (c[0] + c[1] * y) + (c[2] + c[3] * y) * y2;
  const double r1 = (c[4] + c[5] * y) + (c[6] + c[7] * y) * y2;
  const double r2 = (c[8] + c[9] * y) + (c[10] + c[11] * y) * y2;
  return x * ((r0 + r1 * y4) + r2 * y8);
}

// `x` rounded to the nearest integer, where its fraction is at least kSettled away from one
// half.
VARSEL_BITS_INLINE bool Settled(double x, double& rounded) {
  rounded = Round(x);
  return std::fabs(x - rounded) < 0.5 - kSettled;
}

// Destination's formulas on the domain described in the header; false outside it.
VARSEL_BITS_INLINE bool Settle(const Origin& o, const std::array<SinCos, 360>& table, const TLevel& l,
            DisplacementCode& code) {
  const double rg = l.Range, az = l.Azimuth, el = l.Elevation;
  if (!(std::fabs(az) <= 720.0 && std::fabs(el) <= 720.0 && std::fabs(rg) <= 2.0e6)) {
    return false;
  }
  const SinCos elevation = Degrees(table, el);
  const double delta = rg * elevation.c * (1.0 / (1000.0 * kEarthRadiusKm));
  if (!(std::fabs(delta) <= 0.1)) return false;
  const SinCos theta = Degrees(table, az);
  const SinCos d = Small(delta);
  const double sinPhi2 = o.sinPhi1 * d.c + o.cosPhi1 * d.s * theta.c;
  const double cosPhi2 = std::sqrt((1.0 - sinPhi2) * (1.0 + sinPhi2));
  if (!(cosPhi2 >= 0.25)) return false;
  // sin(phi2 - phi1), |phi2 - phi1| <= delta; and the law of sines as in Destination, whose
  // longitude differs from the station's by its arcsine after the wrapping.
  const double sinDLat = sinPhi2 * o.cosPhi1 - cosPhi2 * o.sinPhi1;
  const double ratio = theta.s * d.s / cosPhi2;
  if (!(std::fabs(ratio) <= 0.25 && std::fabs(sinDLat) <= 0.25)) return false;
  double latRounded, lonRounded;
  return Settled(Asin(sinDLat) * kRadToDeg * 100000, latRounded) &&
         Settled(Asin(ratio) * kRadToDeg * 100000, lonRounded) &&
         TryCode(latRounded + 9000000, 25, code.lat) &&
         TryCode(lonRounded + 18000000, 26, code.lon);
}

}  // namespace

void SettleDisplacements(const Origin& origin, std::span<const TLevel> levels,
                         DisplacementCode* out) {
  const std::array<SinCos, 360>& table = WholeDegrees();
  for (size_t i = 0; i < levels.size(); ++i) {
    const TLevel& l = levels[i];
    if (!(Present(l.Range) && Present(l.Azimuth) && Present(l.Elevation))) {
      out[i] = {0x1FFFFFF, 0x3FFFFFF, true};
    } else {
      out[i].settled = Settle(origin, table, l, out[i]);
    }
  }
}

}  // namespace varsel::bufr_parts
