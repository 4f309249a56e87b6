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

// The check's Magnus formula (Bolton 1980, over water).
double SaturationPressure(double tC) { return SaturationVapourPressure(tC); }
double DewPointOfVapour(double eHpa) { return DewPointOfVapourPressure(eHpa); }

// dT/dln p along a saturated pseudo-adiabat (AMS Glossary), T in K.
double MoistSlope(double tK, double pHpa) {
  const double es = SaturationPressure(tK - kKelvin);
  const double rs = kEpsilon * es / std::max(pHpa - es, 1e-3);
  return (kRd * tK + kLv * rs) / (kCp + kLv * kLv * rs * kEpsilon / (kRd * tK * tK));
}

bool Inside(const DiagramPoint& p) { return kDiagramPlot.Contains(p); }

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

// Liang–Barsky: the part of segment a-b inside `r`; false when none is.
bool ClipSegment(DiagramPoint& a, DiagramPoint& b, const DiagramRect& r = kDiagramPlot) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0, t1 = 1;
  const std::array<double, 4> p = {-dx, dx, -dy, dy};
  const std::array<double, 4> q = {a.x - r.left, r.right - a.x, a.y - r.top, r.bottom - a.y};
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

bool Meets(DiagramPoint a, DiagramPoint b, const DiagramRect& r) { return ClipSegment(a, b, r); }

bool Overlap(const DiagramRect& a, const DiagramRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

DiagramRect Inflated(DiagramRect r, double by) {
  return {r.left - by, r.top - by, r.right + by, r.bottom + by};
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

// Segments a-b and c-d: their distance (0 where they cross).
double SegmentsDistance(const DiagramPoint& a, const DiagramPoint& b, const DiagramPoint& c,
                        const DiagramPoint& d) {
  auto cross = [](const DiagramPoint& o, const DiagramPoint& p, const DiagramPoint& q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
  };
  const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
    return 0;
  }
  return std::sqrt(std::min({SegmentDistance2(a, c, d), SegmentDistance2(b, c, d),
                             SegmentDistance2(c, a, b), SegmentDistance2(d, a, b)}));
}

// A wind barb as segments around its station at (0, 0): the staff toward where the wind blows
// from, pennants and barbs from its far end inward, on the clockwise side (north up) in the
// north; a calm wind is a circle.
struct BarbShape {
  std::vector<std::pair<DiagramPoint, DiagramPoint>> segments;  // pennants' edges among them
  std::vector<std::array<DiagramPoint, 3>> pennants;
  double calmRadius = 0;  // > 0: a calm circle, nothing else
  DiagramRect box;        // around every part, pens included

  double Distance(const BarbShape& other, DiagramPoint offset) const {
    if (calmRadius > 0 || other.calmRadius > 0) {
      // A circle is its centre at its radius.
      auto parts = [](const BarbShape& b, DiagramPoint at) {
        std::vector<std::pair<DiagramPoint, DiagramPoint>> out;
        if (b.calmRadius > 0) {
          out.push_back({at, at});
        } else {
          for (const auto& [p, q] : b.segments) {
            out.push_back({{p.x + at.x, p.y + at.y}, {q.x + at.x, q.y + at.y}});
          }
        }
        return out;
      };
      double best = 1e9;
      for (const auto& [a, b] : parts(*this, {0, 0})) {
        for (const auto& [c, d] : parts(other, offset)) best = std::min(best, SegmentsDistance(a, b, c, d));
      }
      return best - calmRadius - other.calmRadius;
    }
    double best = 1e9;
    for (const auto& [a, b] : segments) {
      for (const auto& [c0, d0] : other.segments) {
        const DiagramPoint c{c0.x + offset.x, c0.y + offset.y}, d{d0.x + offset.x, d0.y + offset.y};
        best = std::min(best, SegmentsDistance(a, b, c, d));
      }
    }
    return best;
  }
};

constexpr double kStaff = 28, kFeather = 11, kStep = 4.5, kPennant = kStep * 1.4;
constexpr double kCalmRadius = 4;

BarbShape MakeBarb(double dirDeg, double speed, bool south) {
  BarbShape b;
  const double rounded = std::round(speed / 2.5) * 2.5;
  const double pen = PenOf(DiagramLayer::Barb).width;
  if (rounded < 2.5) {
    b.calmRadius = kCalmRadius;
    const double r = kCalmRadius + pen / 2;
    b.box = {-r, -r, r, r};
    return b;
  }
  // Unit vector toward the wind's origin, in plot units (y down).
  const DiagramPoint dir{std::sin(dirDeg * kDeg), -std::cos(dirDeg * kDeg)};
  // The clockwise side with north up, seen on a y-down plot.
  const double side = south ? -1 : 1;
  const DiagramPoint perp{-dir.y * side, dir.x * side};
  const int pennants = static_cast<int>(rounded / 25);
  const double rest = rounded - pennants * 25;
  const int full = static_cast<int>(rest / 5);
  const bool half = rest - full * 5 >= 2.5;
  // A strong wind lengthens the staff rather than crowding its barbs.
  const double staff = std::max(kStaff, pennants * (kPennant + 2) + (full + 1) * kStep + 8);
  auto along = [&](double s) { return DiagramPoint{dir.x * s, dir.y * s}; };
  auto feather = [&](DiagramPoint at, double len) {
    // Leaning toward the tip by 30°, as drawn by hand.
    return DiagramPoint{at.x + len * (perp.x * 0.866 + dir.x * 0.5),
                        at.y + len * (perp.y * 0.866 + dir.y * 0.5)};
  };
  b.segments.push_back({{0, 0}, along(staff)});
  double s = staff;
  for (int i = 0; i < pennants; ++i) {
    const DiagramPoint a = along(s), c = along(s - kPennant);
    const DiagramPoint tip{a.x + perp.x * kFeather, a.y + perp.y * kFeather};
    b.pennants.push_back({a, tip, c});
    b.segments.push_back({a, tip});
    b.segments.push_back({tip, c});
    s -= kPennant + 2;
  }
  for (int i = 0; i < full; ++i) {
    b.segments.push_back({along(s), feather(along(s), kFeather)});
    s -= kStep;
  }
  if (half) {
    // A half barb alone stands in from the tip, so it is not read as a full one.
    if (pennants == 0 && full == 0) s -= kStep;
    b.segments.push_back({along(s), feather(along(s), kFeather / 2)});
  }
  b.box = {0, 0, 0, 0};
  for (const auto& [p, q] : b.segments) {
    for (const DiagramPoint& v : {p, q}) {
      b.box = {std::min(b.box.left, v.x), std::min(b.box.top, v.y), std::max(b.box.right, v.x),
               std::max(b.box.bottom, v.y)};
    }
  }
  b.box = Inflated(b.box, pen / 2);
  return b;
}

bool HasWind(const TLevel& l) {
  return Present(l.Pressure) && l.Pressure > 0 && Present(l.WindDir) && Present(l.WindSpeed);
}

// Which barbs are drawn first: maximum wind, then standard and surface, then significant wind
// and the tropopause, then any other level.
int BarbRank(const TLevel& l) {
  if (l.Sig & sfMaxWind) return 0;
  if (l.Sig & (sfStandard | sfSurface)) return 1;
  if (l.Sig & (sfSigWindDir | sfSigWindSpeed | sfTropopause)) return 2;
  return 3;
}

// The standard level at or above the ascent's top, 100 hPa at least and 10 hPa at most; above
// 10 hPa the ascent's own top.
double TopOf(std::optional<double> minPressure) {
  if (!minPressure || *minPressure <= 0) return 10;
  if (*minPressure < 10) return std::max(*minPressure, 1.0);
  double top = 100;
  for (int p : StandardLevels) {
    if (p <= 100 && p <= *minPressure) {
      top = p;
      break;
    }
  }
  return top;
}

struct Builder {
  const DiagramOptions& options;
  Diagram d;
  std::vector<DiagramPoint> temperature, dewPoint;  // the curves, thinned
  std::vector<DiagramRect> labels;                  // the placed labels inside the plot

  void Line(DiagramLayer layer, std::vector<DiagramPoint> pts, bool clip = true) {
    if (pts.size() >= 2) d.lines.push_back({layer, std::move(pts), clip});
  }
  void Text(DiagramLayer layer, DiagramPoint at, std::string text, TextAnchor anchor,
            double size = 12) {
    d.texts.push_back({layer, at, std::move(text), anchor, size});
  }
  double BottomRightT() const {
    return d.frame.TemperatureAt(D::kPlotRight, d.frame.bottomPressure);
  }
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

  // How many segments of the curves the box meets (with a little room around it).
  size_t CurveHits(const DiagramRect& box) const {
    const DiagramRect room = Inflated(box, 2);
    size_t hits = 0;
    for (const auto* curve : {&temperature, &dewPoint}) {
      for (size_t i = 0; i + 1 < curve->size(); ++i) {
        hits += Meets((*curve)[i], (*curve)[i + 1], room) ? 1 : 0;
      }
    }
    return hits;
  }

  // The first of `candidates` that lies inside the plot, off the curves, the markers and the
  // labels placed before; when none does, the one inside the plot that meets the fewest segments.
  // False when none is inside the plot at all (nothing placed).
  bool PlaceInPlot(DiagramText text, std::span<const std::pair<DiagramPoint, TextAnchor>> candidates) {
    const DiagramRect inner = Inflated(kDiagramPlot, -2);
    std::optional<DiagramText> fallback;
    size_t fallbackHits = 0;
    for (const auto& [at, anchor] : candidates) {
      text.at = at;
      text.anchor = anchor;
      const DiagramRect box = TextBox(text);
      if (!inner.Contains({box.left, box.top}) || !inner.Contains({box.right, box.bottom})) continue;
      const bool onLabel = std::any_of(labels.begin(), labels.end(), [&](const DiagramRect& r) {
        return Overlap(Inflated(r, 1), box);
      });
      // A flagged level's marker, drawn at its larger size when chosen, is no place either.
      const bool onMarker = std::any_of(d.markers.begin(), d.markers.end(), [&](const DiagramMarker& m) {
        const double r = LookOf(m, m.pressure).radius + 1;
        return Overlap(box, {m.at.x - r, m.at.y - r, m.at.x + r, m.at.y + r});
      });
      const size_t hits = CurveHits(box) + (onLabel ? 1000 : 0) + (onMarker ? 100 : 0);
      if (hits == 0) {
        fallback = text;
        fallbackHits = 0;
        break;
      }
      if (!fallback || hits < fallbackHits) {
        fallback = text;
        fallbackHits = hits;
      }
    }
    if (!fallback) return false;
    labels.push_back(TextBox(*fallback));
    d.texts.push_back(std::move(*fallback));
    return true;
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

  // Isobars at the standard levels, labelled at the left edge from the ground up; a label
  // that would touch the one below it (1000 and 925 hPa on a deep frame) is set smaller or
  // left out.
  void Isobars() {
    std::optional<DiagramRect> below;
    auto label = [&](double p, double y) {
      for (double size : {12.0, 10.0}) {
        DiagramText t{DiagramLayer::Label, {D::kPlotLeft - 6, y + size / 3}, FormatTrimmed(p, 1),
                      TextAnchor::End, size};
        const DiagramRect box = TextBox(t);
        if (below && Overlap(Inflated(box, 0.5), *below)) continue;
        below = box;
        d.texts.push_back(std::move(t));
        return;
      }
    };
    bool topLabelled = false;
    for (int p : StandardLevels) {
      if (p < d.frame.topPressure) break;
      if (p > d.frame.bottomPressure) continue;
      const double y = d.frame.Y(p);
      Line(DiagramLayer::Isobar, {{D::kPlotLeft, y}, {D::kPlotRight, y}});
      label(p, y);
      topLabelled = topLabelled || p == d.frame.topPressure;
    }
    if (!topLabelled) label(d.frame.topPressure, D::kPlotTop);
    Text(DiagramLayer::Label, {D::kPlotLeft - 6, D::kPlotTop - 12}, "гПа", TextAnchor::End);
  }

  void Isotherms() {
    const double lo = std::floor(std::min(TopLeftT(), d.frame.tLeft) / 10) * 10;
    const double hi = BottomRightT();
    const double topRightT = d.frame.TemperatureAt(D::kPlotRight, d.frame.topPressure);
    // A label every 10 °C while they stand apart, every 20 °C on a wide span.
    const double labelStep = d.frame.kx * 10 >= 40 ? 10 : 20;
    for (double t = lo; t <= hi; t += 10) {
      DiagramPoint a = d.frame.Project(t, d.frame.bottomPressure);
      DiagramPoint b = d.frame.Project(t, d.frame.topPressure);
      // One that only touches a corner is no line.
      if (!ClipSegment(a, b) || std::hypot(b.x - a.x, b.y - a.y) < 1) continue;
      Line(t == 0 ? DiagramLayer::ZeroIsotherm : DiagramLayer::Isotherm, {a, b}, false);
      const bool labelled = std::fmod(std::abs(t), labelStep) == 0;
      if (labelled && t >= d.frame.tLeft) {
        Text(DiagramLayer::Label,
             {d.frame.Project(t, d.frame.bottomPressure).x, D::kPlotBottom + 18}, Number(t),
             TextAnchor::Middle);
      }
      // Skewed, the upper air's isotherms leave through the top edge: read them there too,
      // where the label stands above the plot whole.
      if (d.frame.skew > 0 && std::fmod(std::abs(t), 2 * labelStep) == 0 && t >= TopLeftT() &&
          t <= topRightT) {
        DiagramText label{DiagramLayer::Label,
                          {d.frame.Project(t, d.frame.topPressure).x, D::kPlotTop - 5},
                          Number(t), TextAnchor::Middle, 10};
        const DiagramRect box = TextBox(label);
        if (box.left >= D::kPlotLeft && box.right <= D::kPlotRight) d.texts.push_back(label);
      }
    }
    Text(DiagramLayer::Label, {D::kPlotRight, D::kPlotBottom + 36}, "°C", TextAnchor::End);
  }

  void DryAdiabats() {
    auto theta = [](double tC, double p) { return (tC + kKelvin) * std::pow(1000 / p, kKappa); };
    const double lo = std::ceil(theta(d.frame.tLeft, d.frame.bottomPressure) / 10) * 10;
    const double hi =
        theta(d.frame.TemperatureAt(D::kPlotRight, d.frame.topPressure), d.frame.topPressure);
    for (double th = lo; th <= hi; th += 10) {
      Line(DiagramLayer::DryAdiabat,
           TrimToPlot(Sample([th](double p) { return DryAdiabatTemperature(th, p); },
                             d.frame.bottomPressure, d.frame.topPressure, 48)));
    }
  }

  // Pseudo-adiabats through every 4 °C at 1000 hPa within the frame (−40 to +40 °C), up to
  // 200 hPa where they run with the dry ones; RK4 in ln p.
  void MoistAdiabats() {
    const double pTop = std::max(d.frame.topPressure, 200.0);
    constexpr int kSteps = 40;
    const double from = std::max(-40.0, std::ceil(d.frame.TemperatureAt(D::kPlotLeft, 1000) / 4) * 4);
    const double to = std::min(40.0, d.frame.TemperatureAt(D::kPlotRight, 1000));
    for (double t0 = from; t0 <= to; t0 += 4) {
      auto integrate = [&](double start, double end, int steps) {
        std::vector<DiagramPoint> pts;
        double t = t0 + kKelvin, l = std::log(start);
        const double h = (std::log(end) - l) / steps;
        pts.push_back(d.frame.Project(t - kKelvin, start));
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
      std::vector<DiagramPoint> down =
          integrate(1000, d.frame.bottomPressure, d.frame.bottomPressure > 1060 ? 6 : 2);
      std::vector<DiagramPoint> up = integrate(1000, pTop, kSteps);
      std::vector<DiagramPoint> pts(down.rbegin(), down.rend());
      pts.insert(pts.end(), up.begin() + 1, up.end());
      Line(DiagramLayer::MoistAdiabat, TrimToPlot(std::move(pts)));
    }
  }

  // Lines of equal mixing ratio up to 600 hPa, each labelled at its top where the label keeps
  // off the curves.
  void MixingRatios() {
    constexpr std::array<double, 14> kGrams = {0.1, 0.2, 0.4, 1,  2,  3,  5,
                                               7,   10,  14,  18, 24, 32, 40};
    constexpr double kTop = 600;
    if (d.frame.topPressure > kTop) return;
    for (double w : kGrams) {
      std::vector<DiagramPoint> pts = Sample([w](double p) { return MixingRatioTemperature(w, p); },
                                             d.frame.bottomPressure, kTop, 8);
      const DiagramPoint top = pts.back();
      pts = TrimToPlot(std::move(pts));
      if (pts.empty() || !Inside(top)) continue;
      Line(DiagramLayer::MixingRatio, std::move(pts));
      const std::pair<DiagramPoint, TextAnchor> at[] = {{{top.x, top.y - 3}, TextAnchor::Middle}};
      DiagramText label{DiagramLayer::MixingRatio, {}, FormatTrimmed(w, 1), TextAnchor::Middle, 9};
      const DiagramRect box = TextBox({label.layer, at[0].first, label.text, label.anchor, label.size});
      if (CurveHits(box) == 0) PlaceInPlot(std::move(label), at);
    }
  }

  std::vector<DiagramPoint> CurvePoints(std::span<const TLevel> levels, float (*value)(const TLevel&)) const {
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
    return pts;
  }

  void AddBarb(const BarbShape& b, DiagramPoint base) {
    if (b.calmRadius > 0) {
      d.circles.push_back({DiagramLayer::Barb, base, b.calmRadius});
      return;
    }
    auto at = [&](const DiagramPoint& p) { return DiagramPoint{p.x + base.x, p.y + base.y}; };
    // The staff and the barbs as lines; a pennant's two edges are its polygon's.
    size_t segment = 0;
    Line(DiagramLayer::Barb, {at(b.segments[segment].first), at(b.segments[segment].second)}, false);
    ++segment;
    for (const auto& pennant : b.pennants) {
      d.polygons.push_back({DiagramLayer::Barb, {at(pennant[0]), at(pennant[1]), at(pennant[2])}});
      segment += 2;
    }
    for (; segment < b.segments.size(); ++segment) {
      Line(DiagramLayer::Barb, {at(b.segments[segment].first), at(b.segments[segment].second)}, false);
    }
  }

  // Barbs by rank, each in the first column where it keeps kBarbGap from every barb drawn and
  // stays between the plot's top and bottom; levels other than the maximum wind, the surface
  // and the standard ones only in the first column.
  void Barbs(std::span<const TLevel> levels) {
    std::array<std::vector<size_t>, 4> byRank;
    for (size_t i = 0; i < levels.size(); ++i) {
      const TLevel& l = levels[i];
      if (!HasWind(l) || l.Pressure > d.frame.bottomPressure || l.Pressure < d.frame.topPressure) {
        continue;
      }
      byRank[static_cast<size_t>(BarbRank(l))].push_back(i);
    }
    struct Placed {
      BarbShape shape;
      DiagramPoint base;
    };
    std::vector<Placed> placed;
    for (size_t rank = 0; rank < byRank.size(); ++rank) {
      double lastTried = -1e9;
      for (size_t i : byRank[rank]) {
        const TLevel& l = levels[i];
        const double y = d.frame.Y(l.Pressure);
        // Of the levels that only fill gaps, one tried per kBarbGap of height (a one-second
        // ascent has 20 a unit); and two stations nearer than the gap are too near whatever
        // their shapes. Most levels of a long ascent end here, before a shape is made.
        const double pen = PenOf(DiagramLayer::Barb).width;
        if (rank >= 2) {
          if (std::abs(y - lastTried) < D::kBarbGap) continue;
          lastTried = y;
          if (std::any_of(placed.begin(), placed.end(), [&](const Placed& o) {
                return o.base.x == D::kBarbColumns[0] && std::abs(o.base.y - y) < D::kBarbGap + pen;
              })) {
            continue;
          }
        }
        BarbShape shape = MakeBarb(l.WindDir, l.WindSpeed, options.southernHemisphere);
        if (y + shape.box.top < D::kPlotTop - 1e-9 || y + shape.box.bottom > D::kPlotBottom + 1e-9) {
          continue;
        }
        // The other columns only for the levels always drawn: the rest would fill them all.
        const size_t columns = rank < 2 ? D::kBarbColumns.size() : 1;
        for (size_t c = 0; c < columns; ++c) {
          const DiagramPoint base{D::kBarbColumns[c], y};
          const DiagramRect box{shape.box.left + base.x, shape.box.top + base.y,
                                shape.box.right + base.x, shape.box.bottom + base.y};
          const bool clear = std::all_of(placed.begin(), placed.end(), [&](const Placed& o) {
            const DiagramRect other{o.shape.box.left + o.base.x, o.shape.box.top + o.base.y,
                                    o.shape.box.right + o.base.x, o.shape.box.bottom + o.base.y};
            if (!Overlap(Inflated(box, D::kBarbGap), other)) return true;
            return shape.Distance(o.shape, {o.base.x - base.x, o.base.y - base.y}) >= D::kBarbGap + pen;
          });
          if (!clear) continue;
          AddBarb(shape, base);
          placed.push_back({std::move(shape), base});
          break;
        }
      }
    }
    Text(DiagramLayer::Label, {D::kBarbColumns[1], D::kPlotTop - 12}, "Ветер, м/с", TextAnchor::Middle);
  }

  // The tropopause's line around the temperature curve and the maximum wind's across the
  // barbs; their labels inside the plot beside the line, off the curves and each other.
  void Marks(std::span<const TLevel> levels) {
    for (const TLevel& l : levels) {
      if (!Present(l.Pressure) || l.Pressure < d.frame.topPressure ||
          l.Pressure > d.frame.bottomPressure) {
        continue;
      }
      const double y = d.frame.Y(l.Pressure);
      if (l.Sig & sfTropopause) {
        double x0 = D::kPlotLeft, x1 = D::kPlotRight, x = (x0 + x1) / 2;
        if (Present(l.Temperature)) {
          x = d.frame.Project(l.Temperature, l.Pressure).x;
          x0 = std::max(x0, x - 70);
          x1 = std::min(x1, x + 70);
        }
        Line(DiagramLayer::Tropopause, {{x0, y}, {x1, y}});
        const double above = y - 4, below = y + 13;
        const std::pair<DiagramPoint, TextAnchor> at[] = {
            {{x + 10, above}, TextAnchor::Start},          {{x - 10, above}, TextAnchor::End},
            {{x + 10, below}, TextAnchor::Start},          {{x - 10, below}, TextAnchor::End},
            {{D::kPlotRight - 4, above}, TextAnchor::End}, {{D::kPlotLeft + 4, above}, TextAnchor::Start},
            {{D::kPlotRight - 4, below}, TextAnchor::End}, {{D::kPlotLeft + 4, below}, TextAnchor::Start},
        };
        PlaceInPlot({DiagramLayer::Tropopause, {}, "тропопауза " + FormatTrimmed(l.Pressure, 1),
                     TextAnchor::Start, 11},
                    at);
      }
      if (l.Sig & sfMaxWind) {
        Line(DiagramLayer::MaxWind, {{D::kPlotRight, y}, {D::kWidth - 4, y}}, false);
        std::string label = "макс. ветер";
        if (Present(l.WindSpeed)) label += " " + Number(l.WindSpeed) + " м/с";
        const double above = y - 4, below = y + 12;
        const double middle = (D::kPlotLeft + D::kPlotRight) / 2;
        const std::pair<DiagramPoint, TextAnchor> at[] = {
            {{D::kPlotRight - 4, above}, TextAnchor::End}, {{D::kPlotRight - 4, below}, TextAnchor::End},
            {{middle, above}, TextAnchor::Middle},         {{middle, below}, TextAnchor::Middle},
            {{D::kPlotLeft + 4, above}, TextAnchor::Start}, {{D::kPlotLeft + 4, below}, TextAnchor::Start},
        };
        PlaceInPlot({DiagramLayer::MaxWind, {}, std::move(label), TextAnchor::End, 10}, at);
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
      if (!p || *p < d.frame.topPressure || *p > d.frame.bottomPressure) continue;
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
    auto value = [dewPoint](const TLevel& l) { return dewPoint ? DiagramDewPoint(l) : l.Temperature; };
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

// The frame's top and bottom moved out until the barbs of the levels that are always drawn
// (and of the lowest and the highest wind) stand inside the plot: y(p) + the barb's reach
// below it at most kPlotBottom, y(p) − its reach above it at least kPlotTop.
void RoomForBarbs(DiagramFrame& f, std::span<const TLevel> levels, bool south) {
  struct Reach {
    double p, up, down;  // hPa; units above and below the station
  };
  std::vector<Reach> reaches;
  const TLevel* lowest = nullptr;
  const TLevel* highest = nullptr;
  for (const TLevel& l : levels) {
    if (!HasWind(l)) continue;
    if (!lowest || l.Pressure > lowest->Pressure) lowest = &l;
    if (!highest || l.Pressure < highest->Pressure) highest = &l;
  }
  for (const TLevel& l : levels) {
    if (!HasWind(l) || (BarbRank(l) > 2 && &l != lowest && &l != highest)) continue;
    const BarbShape b = MakeBarb(l.WindDir, l.WindSpeed, south);
    reaches.push_back({l.Pressure, std::max(0.0, -b.box.top), std::max(0.0, b.box.bottom)});
  }
  constexpr double kHeightUnits = D::kPlotBottom - D::kPlotTop;
  for (int pass = 0; pass < 4; ++pass) {
    double bottom = f.bottomPressure, top = f.topPressure;
    for (const Reach& r : reaches) {
      if (r.p > bottom || r.p < top) continue;
      // Below: H·ln(B/p)/ln(B/top) ≥ down, solved for B.
      const double a = r.down / kHeightUnits;
      if (kHeightUnits * std::log(bottom / r.p) / std::log(bottom / top) < r.down) {
        bottom = std::max(bottom, std::exp((std::log(r.p) - a * std::log(top)) / (1 - a)));
      }
      // Above: H·ln(p/top)/ln(B/top) ≥ up, solved for top.
      const double c = r.up / kHeightUnits;
      if (kHeightUnits * std::log(r.p / top) / std::log(bottom / top) < r.up) {
        top = std::min(top, std::exp((std::log(r.p) - c * std::log(bottom)) / (1 - c)));
      }
    }
    // Round numbers on the axis: whole 10 hPa below, whole hPa (tenths under 1 hPa) above.
    bottom = std::ceil(bottom / 10 - 1e-9) * 10;
    if (top < f.topPressure) top = top >= 1 ? std::floor(top) : std::floor(top * 10) / 10;
    if (bottom == f.bottomPressure && top == f.topPressure) break;
    f.bottomPressure = bottom;
    f.topPressure = std::max(top, 0.1);
  }
}

// tLeft and kx so that every value lies kFitMargin inside both sides: the smallest span of
// whole 10 K from the kind's least, and the multiple of 10 °C that centres the ascent best.
void FitTemperatures(DiagramFrame& f, std::span<const TLevel> levels) {
  const bool skewed = f.kind == DiagramKind::SkewT;
  const double minSpan = skewed ? D::kSkewSpanK : D::kEmagramSpanK;
  f.skew = skewed ? 1 : 0;
  f.tLeft = skewed ? -40 : -90;
  f.kx = (D::kPlotRight - D::kPlotLeft) / minSpan;
  // Each value as the temperature at the bottom edge on its isotherm: T + skew·rise/kx.
  std::vector<std::pair<double, double>> values;  // (T, rise in units)
  for (const TLevel& l : levels) {
    if (!Present(l.Pressure) || l.Pressure <= 0 || l.Pressure < f.topPressure ||
        l.Pressure > f.bottomPressure) {
      continue;
    }
    const double rise = D::kPlotBottom - f.Y(l.Pressure);
    for (float v : {l.Temperature, DiagramDewPoint(l)}) {
      if (Present(v) && std::isfinite(v)) values.emplace_back(v, rise);
    }
  }
  if (values.empty()) return;
  constexpr double kWidest = 400;  // beyond this the values are not air temperatures
  for (double span = minSpan; span <= kWidest; span += 10) {
    const double kx = (D::kPlotRight - D::kPlotLeft) / span;
    double lo = 1e9, hi = -1e9;
    for (const auto& [t, rise] : values) {
      const double u = t + f.skew * rise / kx;
      lo = std::min(lo, u);
      hi = std::max(hi, u);
    }
    const double margin = D::kFitMargin / kx;
    const double first = std::ceil((hi + margin - span) / 10 - 1e-9) * 10;
    const double last = std::floor((lo - margin) / 10 + 1e-9) * 10;
    if (first > last && span + 10 <= kWidest) continue;
    const double centred = std::round(((lo + hi) / 2 - span / 2) / 10) * 10;
    f.kx = kx;
    f.tLeft = first > last ? centred : std::clamp(centred, first, last);
    return;
  }
}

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
  const double perLn = (D::kPlotBottom - D::kPlotTop) / std::log(bottomPressure / topPressure);
  return D::kPlotBottom - std::log(bottomPressure / pressureHpa) * perLn;
}

DiagramPoint DiagramFrame::Project(double temperatureC, double pressureHpa) const {
  const double y = Y(pressureHpa);
  return {D::kPlotLeft + (temperatureC - tLeft) * kx + skew * (D::kPlotBottom - y), y};
}

double DiagramFrame::TemperatureAt(double x, double pressureHpa) const {
  return tLeft + (x - D::kPlotLeft - skew * (D::kPlotBottom - Y(pressureHpa))) / kx;
}

DiagramFrame FitDiagramFrame(DiagramKind kind, std::span<const TLevel> levels, bool southernHemisphere) {
  DiagramFrame f;
  f.kind = kind;
  std::optional<double> minPressure, maxPressure;
  for (const TLevel& l : levels) {
    if (!Present(l.Pressure) || l.Pressure <= 0) continue;
    if (!minPressure || l.Pressure < *minPressure) minPressure = l.Pressure;
    if (!maxPressure || l.Pressure > *maxPressure) maxPressure = l.Pressure;
  }
  f.topPressure = TopOf(minPressure);
  f.bottomPressure = D::kBottomPressure;
  if (maxPressure && *maxPressure > D::kBottomPressure - 10) {
    f.bottomPressure = std::ceil((*maxPressure + 10) / 10) * 10;
  }
  RoomForBarbs(f, levels, southernHemisphere);
  FitTemperatures(f, levels);
  return f;
}

DiagramView DiagramView::Fit(double width, double height) {
  DiagramView v;
  v.scale = std::max(0.0, std::min(width / D::kWidth, height / D::kHeight));
  v.dx = (width - D::kWidth * v.scale) / 2;
  v.dy = (height - D::kHeight * v.scale) / 2;
  return v;
}

DiagramPoint DiagramView::ToUnits(const DiagramPoint& pixels) const {
  if (scale <= 0) return {-1e9, -1e9};  // an empty area: nothing there
  return {(pixels.x - dx) / scale, (pixels.y - dy) / scale};
}

std::optional<DiagramRect> HighlightBand(const Diagram& d, std::optional<double> pressureHpa) {
  if (!pressureHpa || *pressureHpa < d.frame.topPressure || *pressureHpa > d.frame.bottomPressure) {
    return std::nullopt;
  }
  const double y = d.frame.Y(*pressureHpa);
  return DiagramRect{D::kPlotLeft, y - D::kBandHalfHeight, D::kWidth, y + D::kBandHalfHeight};
}

const DiagramMarker* MarkerAt(const Diagram& d, const DiagramPoint& at) {
  const DiagramMarker* best = nullptr;
  double bestDistance = D::kHitRadius;
  for (const DiagramMarker& m : d.markers) {
    const double distance = std::hypot(m.at.x - at.x, m.at.y - at.y);
    if (!m.findings.empty() && distance < bestDistance) {
      best = &m;
      bestDistance = distance;
    }
  }
  return best;
}

MarkerLook LookOf(const DiagramMarker& m, std::optional<double> highlightHpa) {
  const bool chosen = highlightHpa && std::abs(m.pressure - *highlightHpa) < 0.05;
  const double width = PenOf(m.layer).width;
  return chosen ? MarkerLook{m.radius * 1.6, width * 1.8} : MarkerLook{m.radius, width};
}

DiagramRect TextBox(const DiagramText& t) {
  size_t glyphs = 0;
  for (unsigned char c : t.text) glyphs += (c & 0xC0) != 0x80 ? 1 : 0;  // UTF-8 lead bytes
  const double width = 0.62 * t.size * static_cast<double>(glyphs);
  const double left = t.anchor == TextAnchor::Start    ? t.at.x
                      : t.anchor == TextAnchor::Middle ? t.at.x - width / 2
                                                       : t.at.x - width;
  return {left, t.at.y - 0.8 * t.size, left + width, t.at.y + 0.25 * t.size};
}

float DiagramDewPoint(const TLevel& l) {
  if (Present(l.DewPoint)) return l.DewPoint;
  if (Present(l.Temperature) && Present(l.Humidity) && l.Humidity > 0) {
    return static_cast<float>(DewPointFromHumidity(l.Temperature, l.Humidity));
  }
  return kMissing;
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
  Builder b{options, {}, {}, {}, {}};
  b.d.frame = FitDiagramFrame(options.kind, levels, options.southernHemisphere);
  b.temperature = b.CurvePoints(levels, [](const TLevel& l) { return l.Temperature; });
  b.dewPoint = b.CurvePoints(levels, DiagramDewPoint);
  b.Isobars();
  b.Isotherms();
  b.DryAdiabats();
  b.MoistAdiabats();
  // The markers first, so that the labels keep off them too.
  b.Flags(levels, report);
  b.MixingRatios();
  b.Marks(levels);
  b.Barbs(levels);
  b.Line(DiagramLayer::DewPoint, std::move(b.dewPoint));
  b.Line(DiagramLayer::Temperature, std::move(b.temperature));
  b.Frame();
  b.Legend();
  return std::move(b.d);
}

}  // namespace varsel
