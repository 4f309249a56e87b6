// The aerological diagram's geometry: the grid from the textbook formulas (Poisson's equation,
// Bolton's saturation vapour pressure, the pseudo-adiabatic lapse rate), the ascent's curves
// thinned by Douglas–Peucker, the wind barbs, the marks.
#include "check/diagram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "check/thermo.h"
#include "util/number_format.h"

namespace varsel {
namespace {

constexpr double kKelvin = 273.15;
constexpr double kKappa = 0.2857;  // Rd/cp of dry air
constexpr double kRd = 287.04;     // J/(kg K)
constexpr double kCp = 1005.7;     // J/(kg K)
constexpr double kLv = 2.501e6;    // J/kg
constexpr double kEpsilon = 0.622;
constexpr double kDeg = std::numbers::pi / 180.0;

using D = Diagram;

// The standard isobars: the check's standard levels.
constexpr auto& kStandard = StandardLevels;

double SaturationPressure(double tC) { return SaturationVapourPressure(tC); }
double DewPointOfVapour(double eHpa) { return DewPointOfVapourPressure(eHpa); }

// dT/dln p along a saturated pseudo-adiabat (AMS Glossary), T in K.
double MoistSlope(double tK, double pHpa) {
  const double es = SaturationPressure(tK - kKelvin);
  const double rs = kEpsilon * es / std::max(pHpa - es, 1e-3);
  return (kRd * tK + kLv * rs) / (kCp + kLv * kLv * rs * kEpsilon / (kRd * tK * tK));
}

bool Inside(const DiagramPoint& p) {
  return p.x >= D::kPlotLeft && p.x <= D::kPlotRight && p.y >= D::kPlotTop && p.y <= D::kPlotBottom;
}

// Keeps a sampled grid line from one point before it enters the plot to one point after it
// leaves; empty when no sample falls inside.
std::vector<DiagramPoint> TrimToPlot(std::vector<DiagramPoint> pts) {
  auto first = std::find_if(pts.begin(), pts.end(), Inside);
  if (first == pts.end()) return {};
  auto last = std::find_if(pts.rbegin(), pts.rend(), Inside).base();  // one past the last inside
  if (first != pts.begin()) --first;
  if (last != pts.end()) ++last;
  return {first, last};
}

// Liang–Barsky: the part of segment a-b inside the plot; false when none is.
bool ClipSegment(DiagramPoint& a, DiagramPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0, t1 = 1;
  const std::array<double, 4> p = {-dx, dx, -dy, dy};
  const std::array<double, 4> q = {a.x - D::kPlotLeft, D::kPlotRight - a.x, a.y - D::kPlotTop,
                                   D::kPlotBottom - a.y};
  for (size_t i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  const DiagramPoint a0 = a;
  a = {a0.x + t0 * dx, a0.y + t0 * dy};
  b = {a0.x + t1 * dx, a0.y + t1 * dy};
  return true;
}

double SegmentDistance2(const DiagramPoint& p, const DiagramPoint& a, const DiagramPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

// Douglas–Peucker against the segment (not the line), so a curve that folds back on itself
// (an inversion) keeps its fold. Iterative: a 30,000-level ascent must not recurse that deep.
std::vector<DiagramPoint> Thin(const std::vector<DiagramPoint>& pts, double tolerance) {
  if (pts.size() < 3) return pts;
  std::vector<char> keep(pts.size(), 0);
  keep.front() = keep.back() = 1;
  std::vector<std::pair<size_t, size_t>> stack{{0, pts.size() - 1}};
  const double tol2 = tolerance * tolerance;
  while (!stack.empty()) {
    auto [lo, hi] = stack.back();
    stack.pop_back();
    double worst = -1;
    size_t at = lo;
    for (size_t i = lo + 1; i < hi; ++i) {
      const double d = SegmentDistance2(pts[i], pts[lo], pts[hi]);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    if (worst > tol2) {
      keep[at] = 1;
      stack.emplace_back(lo, at);
      stack.emplace_back(at, hi);
    }
  }
  std::vector<DiagramPoint> out;
  for (size_t i = 0; i < pts.size(); ++i) {
    if (keep[i]) out.push_back(pts[i]);
  }
  return out;
}

// Labels in the Russian faces' decimal sign, never the process locale's.
std::string Number(double v, int decimals = 0) { return FormatFixed(v, decimals, DecimalSign::Comma); }

float DewPointOf(const TLevel& l) {
  if (Present(l.DewPoint)) return l.DewPoint;
  if (Present(l.Temperature) && Present(l.Humidity) && l.Humidity > 0) {
    return static_cast<float>(DewPointFromHumidity(l.Temperature, l.Humidity));
  }
  return kMissing;
}

struct Builder {
  const DiagramOptions& options;
  Diagram d;

  void Line(DiagramLayer layer, std::vector<DiagramPoint> pts, bool clip = true) {
    if (pts.size() >= 2) d.lines.push_back({layer, std::move(pts), clip});
  }
  void Text(DiagramLayer layer, DiagramPoint at, std::string text, TextAnchor anchor,
            double size = 12) {
    d.texts.push_back({layer, at, std::move(text), anchor, size});
  }
  double BottomRightT() const { return d.frame.TemperatureAt(D::kPlotRight, D::kBottomPressure); }
  double TopLeftT() const { return d.frame.TemperatureAt(D::kPlotLeft, d.frame.topPressure); }

  // Samples f(p) at `n` pressures evenly spaced in ln p from `pBottom` up to `pTop`.
  template <class F>
  std::vector<DiagramPoint> Sample(F f, double pBottom, double pTop, int n) const {
    std::vector<DiagramPoint> pts;
    pts.reserve(static_cast<size_t>(n));
    const double l0 = std::log(pBottom), l1 = std::log(pTop);
    for (int i = 0; i < n; ++i) {
      const double p = std::exp(l0 + (l1 - l0) * i / (n - 1));
      pts.push_back(d.frame.Project(f(p), p));
    }
    return pts;
  }

  void Frame() {
    Line(DiagramLayer::Frame,
         {{D::kPlotLeft, D::kPlotTop},
          {D::kPlotRight, D::kPlotTop},
          {D::kPlotRight, D::kPlotBottom},
          {D::kPlotLeft, D::kPlotBottom},
          {D::kPlotLeft, D::kPlotTop}},
         false);
  }

  void Isobars() {
    for (double p : kStandard) {
      if (p < d.frame.topPressure) break;
      const double y = d.frame.Y(p);
      Line(DiagramLayer::Isobar, {{D::kPlotLeft, y}, {D::kPlotRight, y}});
      Text(DiagramLayer::Label, {D::kPlotLeft - 6, y + 4}, Number(p), TextAnchor::End);
    }
    if (std::find(kStandard.begin(), kStandard.end(), d.frame.topPressure) == kStandard.end()) {
      Text(DiagramLayer::Label, {D::kPlotLeft - 6, D::kPlotTop + 4}, Number(d.frame.topPressure),
           TextAnchor::End);
    }
    Text(DiagramLayer::Label, {D::kPlotLeft - 6, D::kPlotTop - 12}, "гПа", TextAnchor::End);
  }

  void Isotherms() {
    const double lo = std::floor(std::min(TopLeftT(), d.frame.tLeft) / 10) * 10;
    const double hi = BottomRightT();
    const double topRightT = d.frame.TemperatureAt(D::kPlotRight, d.frame.topPressure);
    for (double t = lo; t <= hi; t += 10) {
      DiagramPoint a = d.frame.Project(t, D::kBottomPressure);
      DiagramPoint b = d.frame.Project(t, d.frame.topPressure);
      // One that only touches a corner is no line.
      if (!ClipSegment(a, b) || std::hypot(b.x - a.x, b.y - a.y) < 1) continue;
      Line(t == 0 ? DiagramLayer::ZeroIsotherm : DiagramLayer::Isotherm, {a, b}, false);
      if (t >= d.frame.tLeft) {
        Text(DiagramLayer::Label, {d.frame.Project(t, D::kBottomPressure).x, D::kPlotBottom + 18},
             Number(t), TextAnchor::Middle);
      }
      // Skewed, the upper air's isotherms leave through the top edge: read them there too.
      if (d.frame.skew > 0 && std::fmod(std::abs(t), 20) == 0 && t >= TopLeftT() &&
          t <= topRightT) {
        Text(DiagramLayer::Label, {d.frame.Project(t, d.frame.topPressure).x, D::kPlotTop - 5},
             Number(t), TextAnchor::Middle, 10);
      }
    }
    Text(DiagramLayer::Label, {D::kPlotRight, D::kPlotBottom + 36}, "°C", TextAnchor::End);
  }

  void DryAdiabats() {
    auto theta = [](double tC, double p) { return (tC + kKelvin) * std::pow(1000 / p, kKappa); };
    const double lo = std::ceil(theta(d.frame.tLeft, D::kBottomPressure) / 10) * 10;
    const double hi =
        theta(d.frame.TemperatureAt(D::kPlotRight, d.frame.topPressure), d.frame.topPressure);
    for (double th = lo; th <= hi; th += 10) {
      Line(DiagramLayer::DryAdiabat,
           TrimToPlot(Sample([th](double p) { return DryAdiabatTemperature(th, p); },
                             D::kBottomPressure, d.frame.topPressure, 48)));
    }
  }

  // Pseudo-adiabats through every 4 °C at 1000 hPa, up to 200 hPa where they run with the
  // dry ones; RK4 in ln p.
  void MoistAdiabats() {
    const double pTop = std::max(d.frame.topPressure, 200.0);
    constexpr int kSteps = 40;
    for (double t0 = -20; t0 <= 36; t0 += 4) {
      auto integrate = [&](double from, double to, int steps) {
        std::vector<DiagramPoint> pts;
        double t = t0 + kKelvin, l = std::log(from);
        const double h = (std::log(to) - l) / steps;
        pts.push_back(d.frame.Project(t - kKelvin, from));
        for (int i = 0; i < steps; ++i) {
          const double k1 = MoistSlope(t, std::exp(l));
          const double k2 = MoistSlope(t + h * k1 / 2, std::exp(l + h / 2));
          const double k3 = MoistSlope(t + h * k2 / 2, std::exp(l + h / 2));
          const double k4 = MoistSlope(t + h * k3, std::exp(l + h));
          t += h * (k1 + 2 * k2 + 2 * k3 + k4) / 6;
          l += h;
          pts.push_back(d.frame.Project(t - kKelvin, std::exp(l)));
        }
        return pts;
      };
      std::vector<DiagramPoint> down = integrate(1000, D::kBottomPressure, 2);
      std::vector<DiagramPoint> up = integrate(1000, pTop, kSteps);
      std::vector<DiagramPoint> pts(down.rbegin(), down.rend());
      pts.insert(pts.end(), up.begin() + 1, up.end());
      Line(DiagramLayer::MoistAdiabat, TrimToPlot(std::move(pts)));
    }
  }

  void MixingRatios() {
    constexpr std::array<double, 14> kGrams = {0.1, 0.2, 0.4, 1,  2,  3,  5,
                                               7,   10,  14,  18, 24, 32, 40};
    constexpr double kTop = 600;
    if (d.frame.topPressure > kTop) return;
    for (double w : kGrams) {
      std::vector<DiagramPoint> pts = Sample([w](double p) { return MixingRatioTemperature(w, p); },
                                             D::kBottomPressure, kTop, 8);
      const DiagramPoint top = pts.back();
      pts = TrimToPlot(std::move(pts));
      if (pts.empty() || !Inside(top)) continue;
      Line(DiagramLayer::MixingRatio, std::move(pts));
      Text(DiagramLayer::MixingRatio, {top.x, top.y - 3}, FormatTrimmed(w, 1),
           TextAnchor::Middle, 9);
    }
  }

  void Curve(std::span<const TLevel> levels, DiagramLayer layer, float (*value)(const TLevel&)) {
    std::vector<DiagramPoint> pts;
    pts.reserve(levels.size());
    for (const TLevel& l : levels) {
      const float v = value(l);
      if (Present(l.Pressure) && l.Pressure > 0 && Present(v)) {
        pts.push_back(d.frame.Project(v, l.Pressure));
      }
    }
    if (options.thinAbove > 0 && pts.size() > options.thinAbove) {
      pts = Thin(pts, D::kCurveTolerance);
    }
    Line(layer, std::move(pts));
  }

  // One barb: the staff from the station toward where the wind blows from, the pennants and
  // barbs from its far end inward, on the clockwise side (north up) in the north.
  void Barb(double y, double dirDeg, double speed) {
    const DiagramPoint base{D::kBarbColumn, y};
    const double rounded = std::round(speed / 2.5) * 2.5;
    if (rounded < 2.5) {
      d.circles.push_back({DiagramLayer::Barb, base, 4});
      return;
    }
    constexpr double kStaff = 40, kFeather = 16, kStep = 6;
    // Unit vector toward the wind's origin, in plot units (y down).
    const DiagramPoint dir{std::sin(dirDeg * kDeg), -std::cos(dirDeg * kDeg)};
    // The clockwise side with north up, seen on a y-down plot.
    const double side = options.southernHemisphere ? -1 : 1;
    const DiagramPoint perp{-dir.y * side, dir.x * side};
    auto along = [&](double s) { return DiagramPoint{base.x + dir.x * s, base.y + dir.y * s}; };
    auto feather = [&](DiagramPoint at, double len) {
      // Leaning toward the tip by 30°, as drawn by hand.
      return DiagramPoint{at.x + len * (perp.x * 0.866 + dir.x * 0.5),
                          at.y + len * (perp.y * 0.866 + dir.y * 0.5)};
    };
    Line(DiagramLayer::Barb, {base, along(kStaff)}, false);
    int pennants = static_cast<int>(rounded / 25);
    double rest = rounded - pennants * 25;
    int full = static_cast<int>(rest / 5);
    const bool half = rest - full * 5 >= 2.5;
    double s = kStaff;
    for (int i = 0; i < pennants; ++i) {
      const DiagramPoint a = along(s), b = along(s - kStep * 1.4);
      const DiagramPoint tip{a.x + perp.x * kFeather, a.y + perp.y * kFeather};
      d.polygons.push_back({DiagramLayer::Barb, {a, tip, b}});
      s -= kStep * 1.4 + 2;
    }
    for (int i = 0; i < full; ++i) {
      Line(DiagramLayer::Barb, {along(s), feather(along(s), kFeather)}, false);
      s -= kStep;
    }
    if (half) {
      // A half barb alone stands in from the tip, so it is not read as a full one.
      if (pennants == 0 && full == 0) s -= kStep;
      Line(DiagramLayer::Barb, {along(s), feather(along(s), kFeather / 2)}, false);
    }
  }

  // Barbs at the levels that matter most first (maximum wind, standard, surface, significant
  // wind), then any other level, none closer than kSpacing to another.
  void Barbs(std::span<const TLevel> levels) {
    constexpr double kSpacing = 18;
    auto rank = [](const TLevel& l) {
      if (l.Sig & sfMaxWind) return 0;
      if (l.Sig & (sfStandard | sfSurface)) return 1;
      if (l.Sig & (sfSigWindDir | sfSigWindSpeed | sfTropopause)) return 2;
      return 3;
    };
    std::array<std::vector<size_t>, 4> byRank;
    for (size_t i = 0; i < levels.size(); ++i) {
      const TLevel& l = levels[i];
      if (!Present(l.Pressure) || l.Pressure > D::kBottomPressure ||
          l.Pressure < d.frame.topPressure || !Present(l.WindDir) || !Present(l.WindSpeed)) {
        continue;
      }
      byRank[static_cast<size_t>(rank(l))].push_back(i);
    }
    std::vector<double> taken;
    for (const auto& group : byRank) {
      for (size_t i : group) {
        const double y = d.frame.Y(levels[i].Pressure);
        if (std::any_of(taken.begin(), taken.end(),
                        [y](double t) { return std::abs(t - y) < kSpacing; })) {
          continue;
        }
        taken.push_back(y);
        Barb(y, levels[i].WindDir, levels[i].WindSpeed);
      }
    }
    Text(DiagramLayer::Label, {D::kBarbColumn, D::kPlotTop - 12}, "Ветер, м/с", TextAnchor::Middle);
  }

  void Marks(std::span<const TLevel> levels) {
    for (const TLevel& l : levels) {
      if (!Present(l.Pressure) || l.Pressure < d.frame.topPressure ||
          l.Pressure > D::kBottomPressure) {
        continue;
      }
      const double y = d.frame.Y(l.Pressure);
      if (l.Sig & sfTropopause) {
        double x0 = D::kPlotLeft, x1 = D::kPlotRight;
        if (Present(l.Temperature)) {
          const double x = d.frame.Project(l.Temperature, l.Pressure).x;
          x0 = std::max(x0, x - 70);
          x1 = std::min(x1, x + 70);
        }
        Line(DiagramLayer::Tropopause, {{x0, y}, {x1, y}});
        Text(DiagramLayer::Tropopause, {std::min(x1, D::kPlotRight - 4), y - 4},
             "тропопауза " + Number(l.Pressure), TextAnchor::End, 11);
      }
      if (l.Sig & sfMaxWind) {
        Line(DiagramLayer::MaxWind, {{D::kPlotRight, y}, {D::kWidth - 4, y}}, false);
        std::string label = "макс. ветер";
        if (Present(l.WindSpeed)) label += " " + Number(l.WindSpeed) + " м/с";
        Text(DiagramLayer::MaxWind, {D::kWidth - 4, y + 13}, std::move(label), TextAnchor::End, 10);
      }
    }
  }

  void Legend() {
    const double y = D::kPlotBottom + 52;
    Line(DiagramLayer::Temperature, {{D::kPlotLeft, y - 4}, {D::kPlotLeft + 30, y - 4}}, false);
    Text(DiagramLayer::Label, {D::kPlotLeft + 36, y}, "температура", TextAnchor::Start);
    Line(DiagramLayer::DewPoint, {{D::kPlotLeft + 160, y - 4}, {D::kPlotLeft + 190, y - 4}}, false);
    Text(DiagramLayer::Label, {D::kPlotLeft + 196, y}, "точка росы", TextAnchor::Start);
    d.circles.push_back({DiagramLayer::FlagError, {D::kPlotLeft + 330, y - 4}, 6});
    Text(DiagramLayer::Label, {D::kPlotLeft + 342, y}, "ошибка", TextAnchor::Start);
    d.circles.push_back({DiagramLayer::FlagWarning, {D::kPlotLeft + 430, y - 4}, 6});
    Text(DiagramLayer::Label, {D::kPlotLeft + 442, y}, "предупреждение", TextAnchor::Start);
    Text(DiagramLayer::Label, {D::kPlotRight, y},
         d.frame.kind == DiagramKind::SkewT ? "T–ln p, изотермы под 45°" : "эмаграмма",
         TextAnchor::End);
  }

  void Flags(std::span<const TLevel> levels, const CheckReport& report) {
    for (size_t i = 0; i < report.findings.size(); ++i) {
      const Finding& f = report.findings[i];
      const std::optional<double> p = FindingPressure(f, levels);
      if (!p || *p < d.frame.topPressure || *p > D::kBottomPressure) continue;
      const bool onDewPoint = FindingQuantity(f, LevelAt(levels, *p)) == LevelQuantity::DewPoint;
      std::optional<double> v = CurveAt(levels, *p, onDewPoint);
      if (!v && onDewPoint) v = CurveAt(levels, *p, false);
      DiagramPoint at = v ? d.frame.Project(*v, *p) : DiagramPoint{D::kPlotLeft, d.frame.Y(*p)};
      const DiagramLayer layer =
          f.severity == Severity::Error ? DiagramLayer::FlagError : DiagramLayer::FlagWarning;
      auto same = std::find_if(d.markers.begin(), d.markers.end(), [&](const DiagramMarker& m) {
        return std::abs(m.at.x - at.x) < 0.5 && std::abs(m.at.y - at.y) < 0.5;
      });
      if (same == d.markers.end()) {
        d.markers.push_back({layer, at, 7, *p, {i}});
      } else {
        same->findings.push_back(i);
        if (layer == DiagramLayer::FlagError) same->layer = layer;
      }
    }
  }

  // The curve's value at `p`: the level's own, else interpolated in ln p between the nearest
  // levels that have it on either side (a missing standard level shows where it belongs).
  static std::optional<double> CurveAt(std::span<const TLevel> levels, double p, bool dewPoint) {
    auto value = [dewPoint](const TLevel& l) { return dewPoint ? DewPointOf(l) : l.Temperature; };
    const TLevel* below = nullptr;
    for (const TLevel& l : levels) {
      if (!Present(l.Pressure) || !Present(value(l))) continue;
      if (std::abs(l.Pressure - p) < 0.05) return value(l);
      if (l.Pressure > p) {
        below = &l;
      } else if (below) {
        const double f =
            std::log(below->Pressure / p) / std::log(below->Pressure / double{l.Pressure});
        return value(*below) + f * (value(l) - value(*below));
      }
    }
    return std::nullopt;
  }
};

}  // namespace

const DiagramPen& PenOf(DiagramLayer layer) {
  static const std::array<DiagramPen, 15> pens = {{
      {0x000000, 1.2, false},  // Frame
      {0x9aa4ad, 0.8, false},  // Isobar
      {0x9aa4ad, 0.8, false},  // Isotherm
      {0x4a6fa5, 1.2, false},  // ZeroIsotherm
      {0xe6b98c, 0.7, false},  // DryAdiabat
      {0x6fae73, 0.8, true},   // MoistAdiabat
      {0x8f7fbf, 0.8, true},   // MixingRatio
      {0xd0021b, 2.2, false},  // Temperature
      {0x1a7f37, 2.2, false},  // DewPoint
      {0x3b2f8f, 1.6, true},   // Tropopause
      {0x0b5cad, 1.6, true},   // MaxWind
      {0x202020, 1.3, false},  // Barb
      {0xe00000, 2.5, false},  // FlagError
      {0xe09000, 2.5, false},  // FlagWarning
      {0x303030, 1.0, false},  // Label
  }};
  return pens[static_cast<size_t>(layer)];
}

double DiagramFrame::Y(double pressureHpa) const {
  const double perLn = (D::kPlotBottom - D::kPlotTop) / std::log(D::kBottomPressure / topPressure);
  return D::kPlotBottom - std::log(D::kBottomPressure / pressureHpa) * perLn;
}

DiagramPoint DiagramFrame::Project(double temperatureC, double pressureHpa) const {
  const double y = Y(pressureHpa);
  return {D::kPlotLeft + (temperatureC - tLeft) * kx + skew * (D::kPlotBottom - y), y};
}

double DiagramFrame::TemperatureAt(double x, double pressureHpa) const {
  return tLeft + (x - D::kPlotLeft - skew * (D::kPlotBottom - Y(pressureHpa))) / kx;
}

DiagramFrame MakeDiagramFrame(DiagramKind kind, std::optional<double> minPressure) {
  DiagramFrame f;
  f.kind = kind;
  if (kind == DiagramKind::SkewT) {
    f.tLeft = D::kSkewLeftC;
    f.kx = D::kSkewUnitsPerK;
    f.skew = 1;
  } else {
    f.tLeft = D::kEmagramLeftC;
    f.kx = D::kEmagramUnitsPerK;
    f.skew = 0;
  }
  f.topPressure = 10;
  if (minPressure && *minPressure > 0) {
    if (*minPressure < 10) {
      f.topPressure = std::max(*minPressure, 1.0);
    } else {
      f.topPressure = 100;
      for (double p : kStandard) {
        if (p <= 100 && p <= *minPressure) {
          f.topPressure = p;
          break;
        }
      }
    }
  }
  return f;
}

std::optional<double> FindingPressure(const Finding& finding, std::span<const TLevel> levels) {
  if (finding.pressure) return finding.pressure;
  if (!finding.height) return std::nullopt;
  for (const TLevel& l : levels) {
    if (Present(l.Height) && Present(l.Pressure) && std::abs(l.Height - *finding.height) < 0.5) {
      return l.Pressure;
    }
  }
  return std::nullopt;
}

const TLevel* LevelAt(std::span<const TLevel> levels, double pressureHpa) {
  for (const TLevel& l : levels) {
    if (Present(l.Pressure) && std::abs(l.Pressure - pressureHpa) < 0.05) return &l;
  }
  return nullptr;
}

LevelQuantity FindingQuantity(const Finding& finding, const TLevel* level) {
  if (finding.check == "dewpoint") return LevelQuantity::DewPoint;
  if (level && finding.value) {
    const double v = *finding.value;
    const std::pair<float, LevelQuantity> fields[] = {
        {level->Height, LevelQuantity::Height},
        {level->Temperature, LevelQuantity::Temperature},
        {level->DewPoint, LevelQuantity::DewPoint},
        {level->WindSpeed, LevelQuantity::WindSpeed},
        {level->WindDir, LevelQuantity::WindDir},
    };
    for (const auto& [field, quantity] : fields) {
      if (Present(field) && std::abs(field - v) < 0.05) return quantity;
    }
  }
  if (finding.check == "lapse_rate") return LevelQuantity::Temperature;
  return LevelQuantity::Pressure;
}

double DryAdiabatTemperature(double thetaK, double pressureHpa) {
  return thetaK * std::pow(pressureHpa / 1000, kKappa) - kKelvin;
}

double MixingRatioTemperature(double gramsPerKg, double pressureHpa) {
  const double w = gramsPerKg / 1000;
  return DewPointOfVapour(w * pressureHpa / (kEpsilon + w));
}

double DewPointFromHumidity(double temperatureC, double humidityPercent) {
  return DewPointOfVapour(humidityPercent / 100 * SaturationPressure(temperatureC));
}

Diagram MakeDiagram(std::span<const TLevel> levels, const CheckReport& report,
                    const DiagramOptions& options) {
  std::optional<double> minPressure;
  for (const TLevel& l : levels) {
    if (Present(l.Pressure) && l.Pressure > 0 && (!minPressure || l.Pressure < *minPressure)) {
      minPressure = l.Pressure;
    }
  }
  Builder b{options, {}};
  b.d.frame = MakeDiagramFrame(options.kind, minPressure);
  b.Isobars();
  b.Isotherms();
  b.DryAdiabats();
  b.MoistAdiabats();
  b.MixingRatios();
  b.Marks(levels);
  b.Barbs(levels);
  b.Curve(levels, DiagramLayer::DewPoint, DewPointOf);
  b.Curve(levels, DiagramLayer::Temperature, [](const TLevel& l) { return l.Temperature; });
  b.Frame();
  b.Legend();
  b.Flags(levels, report);
  return std::move(b.d);
}

}  // namespace varsel
