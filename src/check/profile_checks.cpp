// The checks of the profile itself: heights against temperatures, lapse rates and spikes, the
// dew point, climatological ranges and the standard levels an ascent must have.
#include <algorithm>
#include <array>
#include <cmath>

#include "check/check_internal.h"

namespace varsel::check_detail {
namespace {

// Residual a layer may show without a fault, by the pressure of the level blamed: on the 148
// real soundings of the tests 99 % of the layers stay within 15 m up to 250 hPa and within 23 m
// above; thick layers (a missing standard level between, or 20 to 10 hPa) are given more.
double HeightTolerance(double pressure) {
  if (pressure >= 250) return 15;
  if (pressure >= 100) return 22;
  return 35;
}

double LayerTolerance(const Prepared& p, int layer, double pressure) {
  const Layer& l = p.layers[layer];
  const double depth = p.lnp[l.lower] - p.lnp[l.upper];
  return HeightTolerance(pressure) * std::max(1.0, depth / 0.45);
}

// The weight of a level's temperature in the integral of each layer it bounds: half the ln p
// distance to its temperature neighbour on that side.
void TemperatureWeights(const Prepared& p, int k, double& below, double& above) {
  const auto& lv = p.levels;
  below = above = 0;
  for (int i = k - 1; i >= 0; --i) {
    if (Present(lv[i].Temperature) && Present(lv[i].Pressure) && lv[i].Pressure > 0) {
      below = (p.lnp[i] - p.lnp[k]) * 0.5;
      break;
    }
  }
  for (size_t i = k + 1; i < lv.size(); ++i) {
    if (Present(lv[i].Temperature) && Present(lv[i].Pressure) && lv[i].Pressure > 0) {
      above = (p.lnp[k] - p.lnp[i]) * 0.5;
      break;
    }
  }
}

bool HasTemperature(const TLevel& l) {
  return Present(l.Temperature) && Present(l.Pressure) && l.Pressure > 0;
}

// The temperature neighbours of level k (-1 where there is none on that side).
void TemperatureNeighbours(const Prepared& p, int k, int& lo, int& hi) {
  const auto& lv = p.levels;
  lo = hi = -1;
  for (int i = k - 1; i >= 0; --i) {
    if (HasTemperature(lv[i])) { lo = i; break; }
  }
  for (size_t i = k + 1; i < lv.size(); ++i) {
    if (HasTemperature(lv[i])) { hi = static_cast<int>(i); break; }
  }
}

// How far level k's temperature lies from the ln p interpolation between its neighbours; 0
// where it lacks one.
double Departure(const Prepared& p, int k) {
  int lo, hi;
  TemperatureNeighbours(p, k, lo, hi);
  if (lo < 0 || hi < 0) return 0;
  const auto& lv = p.levels;
  return lv[k].Temperature -
         Interpolate(p.lnp[k], p.lnp[lo], lv[lo].Temperature, p.lnp[hi], lv[hi].Temperature);
}

struct Candidate {
  Prepared::Blame blame;
  double score = 0;
  int layerA = -1, layerB = -1;
};

}  // namespace

void BlameLevels(Prepared& p) {
  std::vector<Candidate> candidates;
  const auto& lv = p.levels;
  for (size_t a = 0; a < p.anchors.size(); ++a) {
    const int k = p.anchors[a];
    if (k == p.surface && !IsStandard(lv[k])) continue;  // the station's own height is not blamed
    const int b = p.layerBelow[k], u = p.layerAbove[k];
    const double pk = lv[k].Pressure;
    if (b >= 0 && u >= 0) {
      const double rb = p.layers[b].residual, ru = p.layers[u].residual;
      const double tb = LayerTolerance(p, b, pk), tu = LayerTolerance(p, u, pk);
      const double before = rb * rb + ru * ru;
      if (rb * ru < 0 && std::fabs(rb) >= tb && std::fabs(ru) >= tu) {
        // One wrong height: +e in the layer below, -e in the layer above.
        Candidate c;
        c.blame = {k, false, lv[k].Height - (rb - ru) / 2};
        c.score = before - (rb + ru) * (rb + ru) / 2;
        c.layerA = b;
        c.layerB = u;
        candidates.push_back(c);
      } else if (rb * ru > 0 && std::fabs(rb + ru) >= std::max(tb, tu) &&
                 std::fabs(rb) >= tb / 2 && std::fabs(ru) >= tu / 2) {
        // One wrong temperature: both layers thicker (or thinner) than their heights.
        double wb = 0, wu = 0;
        TemperatureWeights(p, k, wb, wu);
        const double w2 = wb * wb + wu * wu;
        if (w2 > 0) {
          const double proj = wb * rb + wu * ru;
          const double delta = -proj / (kRdOverG0 * w2);
          const double after = before - proj * proj / w2;
          // The temperature that fits the heights must also fit the neighbours better:
          // otherwise the residuals come from elsewhere in the layers.
          const double departure = Departure(p, k);
          if (std::fabs(delta) >= 2.0 && after <= 0.3 * before &&
              std::fabs(departure - delta) < std::fabs(departure) - 1.0) {
            Candidate c;
            c.blame = {k, true, lv[k].Temperature - delta};
            c.score = before - after;
            c.layerA = b;
            c.layerB = u;
            candidates.push_back(c);
          }
        }
      }
    } else if (b >= 0 || u >= 0) {
      // The lowest or the highest anchor: one layer only, blamed on the end level when the
      // layer beyond its other anchor is sound.
      const int only = b >= 0 ? b : u;
      const double r = p.layers[only].residual;
      const double t = LayerTolerance(p, only, pk);
      const int other = b >= 0 ? p.layerBelow[p.layers[b].lower] : p.layerAbove[p.layers[u].upper];
      const bool otherSound = other < 0 || std::fabs(p.layers[other].residual) < t;
      if (std::fabs(r) >= 2 * t && otherSound) {
        Candidate c;
        c.blame = {k, false, b >= 0 ? lv[k].Height - r : lv[k].Height + r};
        c.score = r * r;
        c.layerA = only;
        candidates.push_back(c);
      }
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& x, const Candidate& y) { return x.score > y.score; });
  std::vector<char> used(p.layers.size(), 0);
  for (const Candidate& c : candidates) {
    if ((c.layerA >= 0 && used[c.layerA]) || (c.layerB >= 0 && used[c.layerB])) continue;
    if (c.layerA >= 0) used[c.layerA] = 1;
    if (c.layerB >= 0) used[c.layerB] = 1;
    p.blamed.push_back(c.blame);
  }
  std::sort(p.blamed.begin(), p.blamed.end(),
            [](const Prepared::Blame& x, const Prepared::Blame& y) { return x.level < y.level; });
}

void CheckHydrostatic(const Prepared& p, const Out& out) {
  for (const Prepared::Blame& b : p.blamed) {
    const TLevel& l = p.levels[b.level];
    if (b.temperature) {
      out.Add(Severity::Error, l.Pressure, Opt(l.Height), l.Temperature, b.expected,
              "Температура " + Hpa(l.Pressure) + " " + Num(l.Temperature, 1) +
                  " °C не согласуется с высотами соседних уровней: по толщине слоёв около " +
                  Num(b.expected, 1) + " °C");
    } else {
      const double expected = RoundHalfEven(b.expected);
      out.Add(Severity::Error, l.Pressure, l.Height, l.Height, expected,
              "Высота " + Hpa(l.Pressure) + " " + Num(l.Height) +
                  " м не согласуется с температурой: ожидается " + Num(expected) + " м");
    }
  }
}

namespace {

bool Blamed(const Prepared& p, int level) {
  for (const Prepared::Blame& b : p.blamed) {
    if (b.level == level) return true;
  }
  return false;
}

// How far the scatter of a sounding's own layer residuals goes (m): 1.4826 times their median
// magnitude, the standard deviation the median gives for normal scatter, at least 0.5 m (heights
// in whole metres). Heights computed from the same temperatures leave a few decimetres; heights
// of their own, a few metres.
double ResidualScale(const Prepared& p) {
  std::vector<double> r;
  r.reserve(p.layers.size());
  for (const Layer& l : p.layers) r.push_back(std::fabs(l.residual));
  if (r.empty()) return 0;
  const auto mid = r.begin() + static_cast<std::ptrdiff_t>(r.size() / 2);
  std::nth_element(r.begin(), mid, r.end());
  return std::max(0.5, 1.4826 * *mid);
}

// Where the real profile may put level k: between the chord of its temperature neighbours and
// the lines through the next two levels below and above, carried on to k (°C). At an inversion
// or the tropopause one of those lines reaches the level; around a wrong value all three stay
// together. Each line reaches at most 6 °C beyond the chord.
struct Envelope {
  double low = 0, high = 0;
  // How far `t` lies outside it (0 inside).
  double Outside(double t) const { return t < low ? low - t : t > high ? t - high : 0; }
  // How far it reaches beyond the chord on the side `sign` (+1 warmer, -1 colder).
  double Bend(double fit, double sign) const { return sign > 0 ? high - fit : fit - low; }
};

Envelope ProfileEnvelope(const Prepared& p, int k, int lo, int hi, double fit) {
  const auto& lv = p.levels;
  Envelope e{fit, fit};
  auto take = [&](double t) {
    t = std::clamp(t, fit - 6.0, fit + 6.0);
    e.low = std::min(e.low, t);
    e.high = std::max(e.high, t);
  };
  for (int i = lo - 1; i >= 0; --i) {
    if (!HasTemperature(lv[i])) continue;
    take(Interpolate(p.lnp[k], p.lnp[i], lv[i].Temperature, p.lnp[lo], lv[lo].Temperature));
    break;
  }
  for (size_t i = static_cast<size_t>(hi) + 1; i < lv.size(); ++i) {
    if (!HasTemperature(lv[i])) continue;
    take(Interpolate(p.lnp[k], p.lnp[hi], lv[hi].Temperature, p.lnp[i], lv[i].Temperature));
    break;
  }
  return e;
}

// A wrong temperature at a standard level: it departs from the ln p interpolation between its
// temperature neighbours, and both layers around it turn out thicker (or thinner) than their
// heights by the share of the level in each. Significant levels are chosen so that the curve
// stays within 1 °C of that interpolation below 300 hPa and 2 °C above, but a standard level
// may itself be where the curve bends (the tropopause, an inversion), and then it departs with
// the heights agreeing. So:
// - where the heights can tell (the temperature they call for is known to within half the
//   departure, from the sounding's own residual scatter), they decide: a warning when they call
//   for a change of the same sign and at least 0.3 of the departure, and the two residuals fit
//   that change (at most half their square left); an error when they call for most of it;
// - where they call, to within a quarter of it, for a change of 2 °C or more that fits both
//   residuals and leaves the level no further outside the profile's bends, a warning even
//   without a departure: a warm error at a cold corner straightens the curve;
// - elsewhere the departure alone, beyond 1.8 °C below 300 hPa and 2.3 °C above, more where the
//   profile around bends the same way; an error from 4 and 6 °C.
void CheckSpikes(const Prepared& p, const Out& out) {
  const auto& lv = p.levels;
  const double scale = ResidualScale(p);
  for (int k : p.standard) {
    if (!HasTemperature(lv[k]) || Blamed(p, k)) continue;
    int lo, hi;
    TemperatureNeighbours(p, k, lo, hi);
    if (lo < 0 || hi < 0) continue;
    const double pk = lv[k].Pressure;
    if (lo == p.surface && p.surfacePressure - pk < 50) continue;  // the ground layer's own curve
    const double t = lv[k].Temperature;
    const double fit = Interpolate(p.lnp[k], p.lnp[lo], lv[lo].Temperature, p.lnp[hi], lv[hi].Temperature);
    const double d = t - fit;
    const bool low = pk > 300;
    const Envelope envelope = ProfileEnvelope(p, k, lo, hi, fit);
    std::optional<Severity> severity;

    // What the heights say of the level's temperature, where both its layers are known.
    const int b = p.layerBelow[k], u = p.layerAbove[k];
    double wb = 0, wu = 0;
    TemperatureWeights(p, k, wb, wu);
    const double w2 = wb * wb + wu * wu;
    const bool heights = b >= 0 && u >= 0 && w2 > 0 && scale > 0;
    double fromHeights = 0, spread = 0;
    bool fits = false;
    if (heights) {
      const double rb = p.layers[b].residual, ru = p.layers[u].residual;
      fromHeights = -(wb * rb + wu * ru) / (kRdOverG0 * w2);
      spread = scale / (kRdOverG0 * std::sqrt(w2));
      const double left = std::pow(rb + kRdOverG0 * wb * fromHeights, 2) +
                          std::pow(ru + kRdOverG0 * wu * fromHeights, 2);
      fits = left <= 0.5 * (rb * rb + ru * ru);
    }
    if (heights && pk >= 100 && fits && std::fabs(fromHeights) >= 2.0 &&
        spread <= 0.25 * std::fabs(fromHeights) &&
        envelope.Outside(t - fromHeights) <= envelope.Outside(t) &&
        std::fabs(d) < (low ? 1.0 : 1.2)) {
      severity = Severity::Warning;
    } else if (std::fabs(d) < (low ? 1.0 : 1.2)) {
      continue;
    } else if (heights && spread <= 0.5 * std::fabs(d)) {
      if (fromHeights * d > 0 && std::fabs(fromHeights) >= 0.3 * std::fabs(d) && fits) {
        severity = std::fabs(fromHeights) >= 0.5 * std::fabs(d) && std::fabs(d) >= 2.0
                       ? Severity::Error
                       : Severity::Warning;
      } else if (std::fabs(d) >= 4.0 && envelope.Bend(fit, d > 0 ? 1 : -1) < 0.5) {
        severity = Severity::Warning;
      }
    } else if (std::fabs(d) >= (low ? 1.8 : pk >= 100 ? 2.3 : 2.8) +
                                   0.2 * envelope.Bend(fit, d > 0 ? 1 : -1)) {
      severity = std::fabs(d) >= (low ? 4.0 : 6.0) ? Severity::Error : Severity::Warning;
    }
    if (!severity) continue;
    const double expected = severity && std::fabs(d) < (low ? 1.0 : 1.2) ? t - fromHeights : fit;
    out.Add(*severity, pk, Opt(lv[k].Height), t, expected,
            "Температура " + Hpa(pk) + " " + Num(t, 1) +
                " °C выбивается из профиля: по соседним уровням и высотам ожидается около " +
                Num(expected, 1) + " °C");
  }
}

// Superadiabatic layers above the lowest 50 hPa: potential temperature falling with height.
// From the highest potential temperature below, a fall of more than 1 K is a warning (the
// rounding of two reported temperatures and the sensor's lag in and out of cloud stay within
// it), of 2 K or more an error.
void CheckSuperadiabatic(const Prepared& p, const Out& out) {
  const auto& lv = p.levels;
  if (p.surface < 0) return;
  const double limit = p.surfacePressure - 50;
  constexpr double kKappa = 0.2857;
  const double ln1000 = std::log(1000.0);
  double thetaMax = -1;
  int maxAt = -1;
  int worst = -1;
  double worstFall = 0;
  auto report = [&]() {
    if (worst < 0) return;
    const TLevel& top = lv[worst];
    const TLevel& base = lv[maxAt];
    std::string text = "Сверхадиабатический слой " + Num(base.Pressure, 1) + "–" + Hpa(top.Pressure) +
                       ": потенциальная температура падает на " + Num(worstFall, 1) + " °C";
    std::optional<double> rate;
    if (Present(top.Height) && Present(base.Height) && top.Height > base.Height) {
      rate = (base.Temperature - top.Temperature) / (top.Height - base.Height) * 1000.0;
      text += " (градиент " + Num(*rate, 1) + " °C/км)";
    }
    out.Add(worstFall >= 2.0 ? Severity::Error : Severity::Warning, top.Pressure, Opt(top.Height),
            rate, 9.8, text);
    worst = -1;
    worstFall = 0;
  };
  for (size_t i = 0; i < lv.size(); ++i) {
    const TLevel& l = lv[i];
    if (!HasTemperature(l) || l.Pressure > limit) continue;
    // (1000/p)^kappa in single precision: good to a ten-thousandth of a kelvin.
    const double theta =
        (l.Temperature + kKelvin) * std::exp(static_cast<float>(kKappa * (ln1000 - p.lnp[i])));
    if (theta >= thetaMax) {
      report();
      thetaMax = theta;
      maxAt = static_cast<int>(i);
      continue;
    }
    const double fall = thetaMax - theta;
    if (fall > 1.0 && fall > worstFall) {
      worstFall = fall;
      worst = static_cast<int>(i);
    }
  }
  report();
}

}  // namespace

void CheckLapseRate(const Prepared& p, const Out& out) {
  const size_t start = out.findings.size();
  CheckSuperadiabatic(p, out);
  CheckSpikes(p, out);
  std::stable_sort(out.findings.begin() + static_cast<std::ptrdiff_t>(start), out.findings.end(),
                   [](const Finding& x, const Finding& y) {
                     return x.pressure.value_or(0) > y.pressure.value_or(0);
                   });
}

}  // namespace varsel::check_detail
