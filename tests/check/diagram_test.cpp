// The aerological diagram's geometry and its SVG: where a (temperature, pressure) point lands,
// the slope of the isotherms, the shape of the adiabats, the thinned curves keeping their
// shape, the barbs, the marks and the flags; the SVG well formed under any locale.
#include "check/diagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/diagram_svg.h"
#include "soundings.h"
#include "sounding/load.h"
#include "support/scripted_dialogs.h"
#include "support/ascent_generator.h"
#include "support/locale_guard.h"
#include "support/test_support.h"

namespace varsel {
namespace {

TLevel Level(float p, float t, float td = kMissing, uint32_t sig = 0) {
  TLevel l;
  l.Pressure = p;
  l.Temperature = t;
  l.DewPoint = td;
  l.Sig = sig;
  return l;
}

// An ascent from 1000 to 10 hPa, so the diagram spans the full 1050..10 hPa.
std::vector<TLevel> ToTenHpa() {
  return {Level(1000, 10, 5, sfSurface), Level(850, 2, -3, sfStandard),
          Level(500, -20, -30, sfStandard), Level(200, -55, kMissing, sfStandard),
          Level(10, -50, kMissing, sfStandard)};
}

std::vector<const DiagramPolyline*> Lines(const Diagram& d, DiagramLayer layer) {
  std::vector<const DiagramPolyline*> out;
  for (const DiagramPolyline& l : d.lines) {
    if (l.layer == layer) out.push_back(&l);
  }
  return out;
}

bool Contains(const std::vector<DiagramPoint>& pts, DiagramPoint p, double tol = 0.01) {
  return std::any_of(pts.begin(), pts.end(), [&](const DiagramPoint& q) {
    return std::abs(q.x - p.x) <= tol && std::abs(q.y - p.y) <= tol;
  });
}

Finding Flag(Severity severity, const char* check, std::optional<double> p,
             std::optional<double> z = std::nullopt) {
  Finding f;
  f.severity = severity;
  f.check = check;
  f.pressure = p;
  f.height = z;
  return f;
}

// The frame's formulas inverted by hand for the full 1050..10 hPa frame: 900 units of height
// for ln(1050/10), so 193.3837 units per unit of ln p.
struct TP {
  double t, p;
};
TP Unproject(DiagramKind kind, DiagramPoint q) {
  const double rise = 930 - q.y;
  const double p = 1050 * std::exp(-rise / 193.38368449);
  if (kind == DiagramKind::SkewT) return {-40 + (q.x - 70 - rise) / 9.5, p};
  return {-90 + (q.x - 70) / (950.0 / 140.0), p};
}

// -20 °C at 500 hPa. y = 930 − ln(1050/500)·900/ln(105) = 930 − 0.741937·193.3837 = 786.52;
// skewed: x = 70 + (−20 − (−40))·9.5 + (930 − 786.52) = 403.48; emagram: x = 70 + 70·950/140 = 545.
struct KnownPoint {
  const char* name;
  DiagramKind kind;
  DiagramPoint expected;
};
constexpr KnownPoint kKnownPoints[] = {
    {"skew-T", DiagramKind::SkewT, {403.48, 786.52}},
    {"emagram", DiagramKind::Emagram, {545.00, 786.52}},
};

TEST(DiagramGeometry, KnownPointLandsAtItsPositionOnTheCurveAndInTheSvg) {
  for (const KnownPoint& row : kKnownPoints) {
    SCOPED_TRACE(row.name);
    const Diagram d = MakeDiagram(ToTenHpa(), {}, {.kind = row.kind});
    EXPECT_DOUBLE_EQ(d.frame.topPressure, 10);
    const DiagramPoint p = d.Project(-20, 500);
    EXPECT_NEAR(p.x, row.expected.x, 0.01);
    EXPECT_NEAR(p.y, row.expected.y, 0.01);

    const auto curves = Lines(d, DiagramLayer::Temperature);
    ASSERT_EQ(curves.size(), 2u);  // the curve, then the legend's sample
    EXPECT_TRUE(Contains(curves[0]->points, row.expected));

    // In the SVG: the temperature polyline's third point.
    const std::string svg = DiagramSvg(d);
    const size_t at = svg.find("<polyline class=\"temperature\"");
    ASSERT_NE(at, std::string::npos);
    const size_t pts = svg.find("points=\"", at) + 8;
    const std::string_view list(svg.data() + pts, svg.find('"', pts) - pts);
    std::vector<DiagramPoint> parsed;
    for (size_t i = 0; i < list.size();) {
      DiagramPoint q;
      auto r = std::from_chars(list.data() + i, list.data() + list.size(), q.x);
      r = std::from_chars(r.ptr + 1, list.data() + list.size(), q.y);
      parsed.push_back(q);
      i = static_cast<size_t>(r.ptr - list.data()) + 1;
    }
    ASSERT_EQ(parsed.size(), 5u);
    EXPECT_NEAR(parsed[2].x, row.expected.x, 0.005);
    EXPECT_NEAR(parsed[2].y, row.expected.y, 0.005);
  }
}

TEST(DiagramGeometry, IsothermsRiseAt45DegreesSkewedAndStandUprightOnTheEmagram) {
  for (DiagramKind kind : {DiagramKind::SkewT, DiagramKind::Emagram}) {
    SCOPED_TRACE(kind == DiagramKind::SkewT ? "skew-T" : "emagram");
    const Diagram d = MakeDiagram(ToTenHpa(), {}, {.kind = kind});
    auto lines = Lines(d, DiagramLayer::Isotherm);
    const auto zero = Lines(d, DiagramLayer::ZeroIsotherm);
    ASSERT_EQ(zero.size(), 1u);
    lines.push_back(zero[0]);
    ASSERT_GE(lines.size(), 10u);
    for (const DiagramPolyline* l : lines) {
      ASSERT_EQ(l->points.size(), 2u);
      const double dx = l->points[1].x - l->points[0].x;
      const double dy = l->points[1].y - l->points[0].y;
      ASSERT_LT(dy, 0);  // drawn upwards
      if (kind == DiagramKind::SkewT) {
        EXPECT_NEAR(std::atan2(-dy, dx) * 180 / 3.14159265358979, 45.0, 1e-9);
      } else {
        EXPECT_NEAR(dx, 0, 1e-9);
      }
      // An isotherm is one temperature from end to end, a multiple of 10 °C.
      const TP a = Unproject(kind, l->points[0]), b = Unproject(kind, l->points[1]);
      EXPECT_NEAR(a.t, b.t, 1e-6);
      EXPECT_NEAR(std::remainder(a.t, 10), 0, 1e-6);
    }
    // 0 °C leaves the bottom edge where the hand formula puts it: 70 + 40·9.5 or 70 + 90·950/140.
    EXPECT_NEAR(zero[0]->points[0].x, kind == DiagramKind::SkewT ? 450.0 : 680.714, 0.001);
    EXPECT_DOUBLE_EQ(zero[0]->points[0].y, Diagram::kPlotBottom);
  }
}

// Poisson: on the 300 K dry adiabat, 500 hPa is at 300·0.5^0.2857 K = 246.10 K = −27.05 °C.
TEST(DiagramGeometry, DryAdiabatsKeepTheirPotentialTemperature) {
  EXPECT_NEAR(DryAdiabatTemperature(300, 500), -27.047, 0.001);
  for (DiagramKind kind : {DiagramKind::SkewT, DiagramKind::Emagram}) {
    SCOPED_TRACE(kind == DiagramKind::SkewT ? "skew-T" : "emagram");
    const Diagram d = MakeDiagram(ToTenHpa(), {}, {.kind = kind});
    const auto lines = Lines(d, DiagramLayer::DryAdiabat);
    ASSERT_GE(lines.size(), 20u);
    const DiagramPolyline* line300 = nullptr;
    for (const DiagramPolyline* l : lines) {
      const TP first = Unproject(kind, l->points.front());
      const double theta = (first.t + 273.15) * std::pow(1000 / first.p, 0.2857);
      EXPECT_NEAR(std::remainder(theta, 10), 0, 0.01);
      for (const DiagramPoint& q : l->points) {
        const TP tp = Unproject(kind, q);
        EXPECT_NEAR((tp.t + 273.15) * std::pow(1000 / tp.p, 0.2857), theta, 0.01);
      }
      if (std::abs(theta - 300) < 0.01) line300 = l;
    }
    ASSERT_NE(line300, nullptr);
    // Its crossing of the 500 hPa line, between the two samples around it.
    const double y500 = 786.52;
    auto it = std::adjacent_find(
        line300->points.begin(), line300->points.end(),
        [&](const DiagramPoint& a, const DiagramPoint& b) { return a.y >= y500 && b.y <= y500; });
    ASSERT_NE(it, line300->points.end());
    const double f = (it->y - y500) / (it->y - (it + 1)->y);
    const double x = it->x + f * ((it + 1)->x - it->x);
    const double expected = kind == DiagramKind::SkewT ? 70 + (-27.047 + 40) * 9.5 + 143.48
                                                       : 70 + (-27.047 + 90) * 950.0 / 140.0;
    EXPECT_NEAR(x, expected, 0.3);
  }
}

TEST(DiagramGeometry, MoistAdiabatsAndMixingRatioLines) {
  // 10 g/kg at 1000 hPa: e = 0.010·1000/0.632 = 15.82 hPa, whose dew point is 13.9 °C.
  EXPECT_NEAR(MixingRatioTemperature(10, 1000), 13.9, 0.05);
  // 50 % at 20 °C: e = 11.69 hPa, dew point 9.3 °C.
  EXPECT_NEAR(DewPointFromHumidity(20, 50), 9.27, 0.05);
  const Diagram d = MakeDiagram(ToTenHpa(), {});
  const auto moist = Lines(d, DiagramLayer::MoistAdiabat);
  ASSERT_GE(moist.size(), 10u);
  for (const DiagramPolyline* l : moist) {
    // Saturated air cools more slowly than dry air, and more slowly the warmer it is: the
    // potential temperature grows upwards along every pseudo-adiabat.
    double last = 0;
    for (const DiagramPoint& q : l->points) {
      const TP tp = Unproject(DiagramKind::SkewT, q);
      const double theta = (tp.t + 273.15) * std::pow(1000 / tp.p, 0.2857);
      EXPECT_GE(theta, last - 1e-6);
      last = theta;
    }
  }
}

TEST(DiagramGeometry, TopIsTheStandardLevelAboveTheAscent) {
  struct Row {
    const char* name;
    std::vector<TLevel> levels;
    double top;
  };
  const Row rows[] = {
      {"stops at 250 hPa: 100 hPa at least", {Level(1000, 0), Level(250, -50)}, 100},
      {"reaches 35 hPa", {Level(1000, 0), Level(35, -50)}, 30},
      {"reaches exactly 20 hPa", {Level(1000, 0), Level(20, -50)}, 20},
      {"above 10 hPa: its own top", {Level(1000, 0), Level(7.5f, -50)}, 7.5},
      {"no pressure at all", {}, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Diagram d = MakeDiagram(row.levels, {});
    EXPECT_DOUBLE_EQ(d.frame.topPressure, row.top);
    EXPECT_NEAR(d.frame.Y(row.top), Diagram::kPlotTop, 1e-9);
    EXPECT_NEAR(d.frame.Y(Diagram::kBottomPressure), Diagram::kPlotBottom, 1e-9);
  }
}

// A one-second ascent of 4,500 levels draws with a fraction of its points, and no level of it is
// further from the drawn curve than the tolerance.
TEST(DiagramGeometry, LongAscentIsThinnedButKeepsItsShape) {
  const std::vector<TLevel> levels = test::OneSecondAscent({.levels = 4500});
  const Diagram d = MakeDiagram(levels, {});
  const auto curve = Lines(d, DiagramLayer::Temperature)[0]->points;
  EXPECT_LT(curve.size(), levels.size() / 4);
  for (const TLevel& l : levels) {
    if (!Present(l.Temperature) || l.Pressure < d.frame.topPressure) continue;
    const DiagramPoint q = d.Project(l.Temperature, l.Pressure);
    double best = 1e9;
    for (size_t i = 0; i + 1 < curve.size(); ++i) {
      const DiagramPoint a = curve[i], b = curve[i + 1];
      const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
      const double t =
          len2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
    }
    ASSERT_LE(best, Diagram::kCurveTolerance + 1e-9) << "level at " << l.Pressure << " hPa";
  }
  // Not thinned when asked not to.
  const Diagram whole = MakeDiagram(levels, {}, {.thinAbove = 0});
  size_t withT = 0;
  for (const TLevel& l : levels) withT += Present(l.Temperature) ? 1 : 0;
  EXPECT_EQ(Lines(whole, DiagramLayer::Temperature)[0]->points.size(), withT);
}

// One level's barb at 500 hPa: its parts by speed, its staff toward the wind's origin.
TEST(DiagramGeometry, WindBarbsInMetresPerSecond) {
  struct Row {
    const char* name;
    float speed;
    size_t pennants, feathers;  // feathers: full and half barbs, the staff not counted
    bool calm;
  };
  const Row rows[] = {
      {"calm", 1.0f, 0, 0, true},
      {"half barb: 2.5 m/s", 2.4f, 0, 1, false},
      {"one full barb: 5 m/s", 5.2f, 0, 1, false},
      {"full and half: 7.5 m/s", 7.4f, 0, 2, false},
      {"two full: 10 m/s", 9.0f, 0, 2, false},
      {"pennant: 25 m/s", 24.0f, 1, 0, false},
      {"pennant, 3 full, half: 42.5 m/s", 43.0f, 1, 4, false},
      {"two pennants: 50 m/s", 51.0f, 2, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TLevel l = Level(500, -20);
    l.WindDir = 270;  // from the west
    l.WindSpeed = row.speed;
    const Diagram d = MakeDiagram(std::vector<TLevel>{l}, {});
    const auto barbs = Lines(d, DiagramLayer::Barb);
    size_t polygons = 0, calm = 0;
    for (const DiagramPolygon& p : d.polygons) polygons += p.layer == DiagramLayer::Barb;
    for (const DiagramCircle& c : d.circles) calm += c.layer == DiagramLayer::Barb;
    EXPECT_EQ(polygons, row.pennants);
    EXPECT_EQ(calm, row.calm ? 1u : 0u);
    if (row.calm) {
      EXPECT_TRUE(barbs.empty());
      continue;
    }
    ASSERT_EQ(barbs.size(), 1 + row.feathers);
    // The staff from the station at 500 hPa to the west (left), feathers on the north side.
    const DiagramPoint base = barbs[0]->points[0], tip = barbs[0]->points[1];
    EXPECT_DOUBLE_EQ(base.x, Diagram::kBarbColumn);
    // The diagram of this one level ends at 100 hPa: 930 − ln(1050/500)·900/ln(10.5).
    EXPECT_NEAR(base.y, 646.02, 0.01);
    EXPECT_LT(tip.x, base.x);
    EXPECT_NEAR(tip.y, base.y, 1e-9);
    for (size_t i = 1; i < barbs.size(); ++i) EXPECT_LT(barbs[i]->points[1].y, base.y);
  }
  // South of the equator the feathers go to the other side.
  TLevel l = Level(500, -20);
  l.WindDir = 270;
  l.WindSpeed = 10;
  const Diagram south = MakeDiagram(std::vector<TLevel>{l}, {}, {.southernHemisphere = true});
  const auto barbs = Lines(south, DiagramLayer::Barb);
  ASSERT_EQ(barbs.size(), 3u);
  EXPECT_GT(barbs[1]->points[1].y, barbs[1]->points[0].y);
}

// The demo stations' ascents as the desk reads them for its preview: every level.
std::vector<TLevel> DemoAscent(const char* info, uint8_t system) {
  auto rec = std::make_unique<SoundingRecord>();
  rec->AscentPath = std::string(VARSEL_SOURCE_DIR) + "/" + info;
  rec->SoundingSystem = system;
  rec->StationIndText = "26063";
  rec->StationInd = 26063;
  ScriptedDialogs dialogs;
  std::vector<TLevel> levels;
  ReadOptions options;
  options.wideLevels = &levels;
  EXPECT_TRUE(LoadSounding(*rec, options, dialogs)) << info;
  return levels;
}

struct NamedAscent {
  std::string name;
  std::vector<TLevel> levels;
};

// Every demo ascent, the coldest and the warmest real sounding at the ground, and a winter
// ascent whose tropopause (−76 °C at 200 hPa) and dry upper air the old fixed frame cut.
const std::vector<NamedAscent>& AscentsToFit() {
  static const std::vector<NamedAscent> all = [] {
    std::vector<NamedAscent> out;
    const std::pair<const char*, uint8_t> demos[] = {
        {"demo/ascents/D0-05.30.info", 1},         {"demo/ascents/D1-17.30.info", 1},
        {"demo-profile/ascents/D0-05.30.info", 3}, {"demo-profile/ascents/D0-11.30.info", 3},
        {"demo-profile/ascents/D1-17.30.info", 3},
    };
    for (const auto& [info, system] : demos) out.push_back({info, DemoAscent(info, system)});
    const auto& real = test::RealSoundings();
    auto surfaceT = [](const test::RealSounding& s) {
      return s.levels.empty() ? 0.0f : s.levels.front().Temperature;
    };
    auto [coldest, warmest] = std::minmax_element(
        real.begin(), real.end(), [&](const auto& a, const auto& b) { return surfaceT(a) < surfaceT(b); });
    out.push_back({"coldest " + coldest->name, coldest->levels});
    out.push_back({"warmest " + warmest->name, warmest->levels});
    std::vector<TLevel> winter = {Level(1032, -31, -34, sfSurface), Level(1000, -24, -29, sfStandard),
                                  Level(850, -18, -40, sfStandard), Level(500, -45, -70, sfStandard),
                                  Level(300, -62, -90, sfStandard), Level(200, -76, -101, sfStandard | sfTropopause),
                                  Level(100, -68, kMissing, sfStandard), Level(30, -60, kMissing, sfStandard)};
    const float winds[][2] = {{160, 6}, {180, 9}, {200, 14}, {250, 30}, {260, 52}, {265, 61}, {270, 20}, {275, 12}};
    for (size_t i = 0; i < winter.size(); ++i) {
      winter[i].WindDir = winds[i][0];
      winter[i].WindSpeed = winds[i][1];
    }
    winter[5].Sig |= sfMaxWind;
    out.push_back({"winter ascent", winter});
    return out;
  }();
  return all;
}

double SegmentDistance(DiagramPoint a, DiagramPoint b, DiagramPoint c, DiagramPoint d) {
  auto side = [](DiagramPoint o, DiagramPoint p, DiagramPoint q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
  };
  if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0) return 0;
  auto toSegment = [](DiagramPoint p, DiagramPoint u, DiagramPoint v) {
    const double dx = v.x - u.x, dy = v.y - u.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - u.x) * dx + (p.y - u.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(u.x + t * dx - p.x, u.y + t * dy - p.y);
  };
  return std::min({toSegment(a, c, d), toSegment(b, c, d), toSegment(c, a, b), toSegment(d, a, b)});
}

bool Overlap(const DiagramRect& a, const DiagramRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The barbs as drawn, one entry each: its station and its segments (pennants' edges too).
struct DrawnBarb {
  DiagramPoint base;
  std::vector<std::pair<DiagramPoint, DiagramPoint>> segments;
  double radius = 0;  // a calm circle
};

std::vector<DrawnBarb> DrawnBarbs(const Diagram& d, std::span<const TLevel> levels) {
  std::vector<double> windY;
  for (const TLevel& l : levels) {
    if (Present(l.Pressure) && Present(l.WindDir) && Present(l.WindSpeed)) windY.push_back(d.frame.Y(l.Pressure));
  }
  auto isStation = [&](DiagramPoint p) {
    return std::find(Diagram::kBarbColumns.begin(), Diagram::kBarbColumns.end(), p.x) !=
               Diagram::kBarbColumns.end() &&
           std::any_of(windY.begin(), windY.end(), [&](double y) { return std::abs(y - p.y) < 1e-9; });
  };
  std::vector<DrawnBarb> out;
  for (const DiagramPolyline& l : d.lines) {
    if (l.layer != DiagramLayer::Barb) continue;
    if (isStation(l.points[0])) out.push_back({l.points[0], {}});
    if (out.empty()) continue;
    for (size_t i = 0; i + 1 < l.points.size(); ++i) out.back().segments.push_back({l.points[i], l.points[i + 1]});
  }
  for (const DiagramPolygon& p : d.polygons) {
    if (p.layer != DiagramLayer::Barb) continue;
    for (DrawnBarb& b : out) {
      const auto& staff = b.segments.front();
      if (SegmentDistance(p.points[0], p.points[0], staff.first, staff.second) > 1e-6) continue;
      for (size_t i = 0; i < p.points.size(); ++i) {
        b.segments.push_back({p.points[i], p.points[(i + 1) % p.points.size()]});
      }
      break;
    }
  }
  for (const DiagramCircle& c : d.circles) {
    if (c.layer == DiagramLayer::Barb) out.push_back({c.at, {{c.at, c.at}}, c.radius});
  }
  return out;
}

// What a diagram of `levels` must keep, or the first fault: every temperature and dew point
// inside the frame with the margin, in a frame of whole 10 °C; every label in the picture, none
// over another, the plot's own labels inside it and off the curves; the barbs inside the
// frame's height, none touching another, the maximum wind, the surface and every standard
// level with a wind among them.
std::string FitFault(const Diagram& d, std::span<const TLevel> levels) {
  const DiagramFrame& f = d.frame;
  const double span = (Diagram::kPlotRight - Diagram::kPlotLeft) / f.kx;
  if (std::abs(std::remainder(f.tLeft, 10)) > 1e-9) return "left edge " + std::to_string(f.tLeft);
  if (std::abs(std::remainder(span, 10)) > 1e-6) return "span " + std::to_string(span);
  for (const TLevel& l : levels) {
    if (!Present(l.Pressure)) continue;
    if (l.Pressure < f.topPressure || l.Pressure > f.bottomPressure) {
      return "level at " + std::to_string(l.Pressure) + " hPa outside the frame";
    }
    for (float v : {l.Temperature, DiagramDewPoint(l)}) {
      if (!Present(v)) continue;
      const DiagramPoint q = d.Project(v, l.Pressure);
      if (q.x < Diagram::kPlotLeft + Diagram::kFitMargin - 1e-6 ||
          q.x > Diagram::kPlotRight - Diagram::kFitMargin + 1e-6 || q.y < Diagram::kPlotTop - 1e-6 ||
          q.y > Diagram::kPlotBottom + 1e-6) {
        return std::to_string(v) + " °C at " + std::to_string(l.Pressure) + " hPa at x " + std::to_string(q.x);
      }
    }
  }
  const auto t = Lines(d, DiagramLayer::Temperature), td = Lines(d, DiagramLayer::DewPoint);
  std::vector<const DiagramPolyline*> curves;
  if (!t.empty()) curves.push_back(t[0]);
  if (!td.empty()) curves.push_back(td[0]);
  for (const DiagramPolyline* c : curves) {
    for (const DiagramPoint& q : c->points) {
      if (!kDiagramPlot.Contains(q)) return "a drawn curve's point outside the plot";
    }
  }
  const DiagramRect picture{0, 0, Diagram::kWidth, Diagram::kHeight};
  for (size_t i = 0; i < d.texts.size(); ++i) {
    const DiagramText& text = d.texts[i];
    const DiagramRect box = TextBox(text);
    const DiagramRect& within = text.layer == DiagramLayer::Label ? picture : kDiagramPlot;
    if (box.left < within.left || box.right > within.right || box.top < within.top ||
        box.bottom > within.bottom) {
      return "«" + text.text + "» out of its area";
    }
    for (size_t j = 0; j < i; ++j) {
      if (Overlap(box, TextBox(d.texts[j]))) return "«" + text.text + "» over «" + d.texts[j].text + "»";
    }
    if (text.layer == DiagramLayer::Label) continue;
    for (const DiagramMarker& m : d.markers) {
      const double r = LookOf(m, m.pressure).radius;
      if (Overlap(box, {m.at.x - r, m.at.y - r, m.at.x + r, m.at.y + r})) {
        return "«" + text.text + "» on the marker at " + std::to_string(m.pressure) + " hPa";
      }
    }
    for (const DiagramPolyline* c : curves) {
      for (size_t k = 0; k + 1 < c->points.size(); ++k) {
        DiagramPoint a = c->points[k], b = c->points[k + 1];
        // Sampled finely enough for a label's few units.
        for (int s = 0; s <= 20; ++s) {
          const DiagramPoint q{a.x + (b.x - a.x) * s / 20, a.y + (b.y - a.y) * s / 20};
          if (box.Contains(q)) return "«" + text.text + "» on a curve";
        }
      }
    }
  }
  const std::vector<DrawnBarb> barbs = DrawnBarbs(d, levels);
  const double pen = PenOf(DiagramLayer::Barb).width;
  for (size_t i = 0; i < barbs.size(); ++i) {
    for (const auto& [a, b] : barbs[i].segments) {
      for (const DiagramPoint& q : {a, b}) {
        if (q.y < Diagram::kPlotTop - barbs[i].radius - 1e-6 || q.y > Diagram::kPlotBottom + 1e-6 - barbs[i].radius ||
            q.x < Diagram::kPlotRight || q.x > Diagram::kWidth) {
          return "barb at y " + std::to_string(barbs[i].base.y) + " out of the frame";
        }
      }
    }
    for (size_t j = 0; j < i; ++j) {
      double gap = 1e9;
      for (const auto& [a, b] : barbs[i].segments) {
        for (const auto& [c, e] : barbs[j].segments) gap = std::min(gap, SegmentDistance(a, b, c, e));
      }
      gap -= barbs[i].radius + barbs[j].radius;
      if (gap < Diagram::kBarbGap + pen - 1e-6) {
        return "barbs at y " + std::to_string(barbs[i].base.y) + " and " + std::to_string(barbs[j].base.y) +
               " " + std::to_string(gap) + " apart";
      }
    }
  }
  for (const TLevel& l : levels) {
    if (!(l.Sig & (sfMaxWind | sfStandard | sfSurface)) || !Present(l.WindDir) || !Present(l.WindSpeed)) continue;
    const double y = f.Y(l.Pressure);
    if (std::none_of(barbs.begin(), barbs.end(), [&](const DrawnBarb& b) { return std::abs(b.base.y - y) < 1e-9; })) {
      return "no barb at " + std::to_string(l.Pressure) + " hPa";
    }
  }
  return {};
}

// The points of every polyline of `cls` in the SVG, and how many polylines there were.
std::vector<DiagramPoint> SvgPoints(const std::string& svg, const std::string& cls, size_t& lines) {
  std::vector<DiagramPoint> out;
  lines = 0;
  const std::string tag = "<polyline class=\"" + cls + "\"";
  for (size_t at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at + 1)) {
    ++lines;
    const size_t from = svg.find("points=\"", at) + 8;
    const std::string_view list(svg.data() + from, svg.find('"', from) - from);
    for (size_t i = 0; i < list.size();) {
      DiagramPoint q;
      auto r = std::from_chars(list.data() + i, list.data() + list.size(), q.x);
      r = std::from_chars(r.ptr + 1, list.data() + list.size(), q.y);
      out.push_back(q);
      i = static_cast<size_t>(r.ptr - list.data()) + 1;
    }
  }
  return out;
}

TEST(DiagramFit, EveryAscentInsideItsFrameLabelsAndBarbsClear) {
  for (const NamedAscent& a : AscentsToFit()) {
    ASSERT_FALSE(a.levels.empty()) << a.name;
    for (DiagramKind kind : {DiagramKind::SkewT, DiagramKind::Emagram}) {
      const std::string name = a.name + (kind == DiagramKind::SkewT ? ", skew-T" : ", emagram");
      // Markers at the levels the marks' labels belong to, and at every standard level.
      CheckReport report;
      for (const TLevel& l : a.levels) {
        if (l.Sig & (sfTropopause | sfMaxWind | sfStandard)) report.findings.push_back(Flag(Severity::Warning, "range", l.Pressure));
      }
      const Diagram d = MakeDiagram(a.levels, report, {.kind = kind});
      EXPECT_EQ(FitFault(d, a.levels), "") << name;
      // The SVG's curves (the legend's samples aside) and barbs as written, to its two decimals.
      const std::string svg = DiagramSvg(d);
      const DiagramRect plot{Diagram::kPlotLeft + Diagram::kFitMargin - 0.01, Diagram::kPlotTop - 0.01,
                             Diagram::kPlotRight - Diagram::kFitMargin + 0.01, Diagram::kPlotBottom + 0.01};
      for (const char* cls : {"temperature", "dew-point"}) {
        size_t lines = 0;
        const std::vector<DiagramPoint> pts = SvgPoints(svg, cls, lines);
        ASSERT_EQ(lines, 2u) << name << ": " << cls;
        for (size_t i = 0; i + 2 < pts.size(); ++i) {
          EXPECT_TRUE(plot.Contains(pts[i])) << name << ": " << cls << " at " << pts[i].x << ", " << pts[i].y;
        }
      }
      size_t barbs = 0;
      const DiagramRect column{Diagram::kPlotRight, Diagram::kPlotTop - 0.01, Diagram::kWidth, Diagram::kPlotBottom + 0.01};
      for (const DiagramPoint& q : SvgPoints(svg, "barb", barbs)) {
        EXPECT_TRUE(column.Contains(q)) << name << ": barb at " << q.x << ", " << q.y;
      }
      EXPECT_GT(barbs, 0u) << name;
    }
  }
}

// The old fixed −40 °C left edge: the winter ascent's tropopause and upper dew points lay
// beyond it. The fitted frame moves left in whole 10 °C and no further than it must.
TEST(DiagramFit, TheFrameFollowsTheAscent) {
  const std::vector<TLevel>& winter = AscentsToFit().back().levels;
  const DiagramFrame skew = FitDiagramFrame(DiagramKind::SkewT, winter);
  EXPECT_LT(skew.tLeft, -40);
  // One 10 °C step warmer and the coldest point falls within the margin.
  DiagramFrame warmer = skew;
  warmer.tLeft += 10;
  double leftmost = 1e9;
  for (const TLevel& l : winter) {
    for (float v : {l.Temperature, DiagramDewPoint(l)}) {
      if (Present(v)) leftmost = std::min(leftmost, warmer.Project(v, l.Pressure).x);
    }
  }
  EXPECT_LT(leftmost, Diagram::kPlotLeft + Diagram::kFitMargin);
  // A surface pressure above 1040 hPa moves the bottom below it, in whole 10 hPa.
  EXPECT_GE(skew.bottomPressure, 1040);
  EXPECT_EQ(std::remainder(skew.bottomPressure, 10), 0);
  // An ascent without levels keeps the usual frame.
  const DiagramFrame none = FitDiagramFrame(DiagramKind::SkewT, {});
  EXPECT_EQ(none.tLeft, -40);
  EXPECT_EQ(none.bottomPressure, 1050);
  EXPECT_NEAR(none.kx, 9.5, 1e-12);
  // A surface barb pointing down (a south wind) near the bottom: the bottom moves so it fits.
  std::vector<TLevel> south = {Level(1045, 5, 1, sfSurface), Level(500, -20, -30, sfStandard)};
  south[0].WindDir = 180;
  south[0].WindSpeed = 8;
  const Diagram d = MakeDiagram(south, {});
  EXPECT_GT(d.frame.bottomPressure, 1060);
  EXPECT_EQ(FitFault(d, south), "");
}

// The view the faces share: one scale for both axes, centred, a click at a marker chooses it,
// the chosen level's band and larger marker.
TEST(DiagramView, ScaleClickBandAndMarkers) {
  const DiagramView wide = DiagramView::Fit(1800, 500);  // height decides: 0.5, centred across
  EXPECT_DOUBLE_EQ(wide.scale, 0.5);
  EXPECT_DOUBLE_EQ(wide.dx, (1800 - 600) / 2.0);
  EXPECT_DOUBLE_EQ(wide.dy, 0);
  const DiagramView tall = DiagramView::Fit(600, 2000);
  EXPECT_DOUBLE_EQ(tall.scale, 0.5);
  EXPECT_DOUBLE_EQ(tall.dy, (2000 - 500) / 2.0);
  const DiagramPoint back = wide.ToUnits(wide.ToPixels({403.48, 786.52}));
  EXPECT_NEAR(back.x, 403.48, 1e-9);
  EXPECT_NEAR(back.y, 786.52, 1e-9);
  EXPECT_LT(DiagramView::Fit(0, 0).ToUnits({0, 0}).x, -1e6);  // an empty area holds nothing

  CheckReport report;
  report.findings = {Flag(Severity::Error, "hydrostatic", 500), Flag(Severity::Warning, "range", 850)};
  const Diagram d = MakeDiagram(ToTenHpa(), report);
  ASSERT_EQ(d.markers.size(), 2u);
  const DiagramMarker& m500 = d.markers[0];
  struct Click {
    const char* name;
    DiagramPoint at;
    const DiagramMarker* chosen;
  } clicks[] = {
      {"on the marker", m500.at, &m500},
      {"just inside the reach", {m500.at.x + Diagram::kHitRadius - 0.1, m500.at.y}, &m500},
      {"just outside it", {m500.at.x, m500.at.y + Diagram::kHitRadius + 0.1}, nullptr},
      {"nearer the other", d.markers[1].at, &d.markers[1]},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MarkerAt(d, c.at), c.chosen);
  }
  const auto band = HighlightBand(d, 500.0);
  ASSERT_TRUE(band);
  EXPECT_NEAR((band->top + band->bottom) / 2, d.frame.Y(500), 1e-9);
  EXPECT_DOUBLE_EQ(band->bottom - band->top, 2 * Diagram::kBandHalfHeight);
  EXPECT_FALSE(HighlightBand(d, std::nullopt));
  EXPECT_FALSE(HighlightBand(d, 5.0));     // above the top
  EXPECT_FALSE(HighlightBand(d, 1100.0));  // below the bottom
  const MarkerLook chosen = LookOf(m500, 500.0), other = LookOf(m500, 850.0);
  EXPECT_GT(chosen.radius, other.radius);
  EXPECT_GT(chosen.penWidth, other.penWidth);
  EXPECT_DOUBLE_EQ(other.radius, m500.radius);
}

// The labels in the Russian faces' decimal sign, whatever the locale: the mixing ratios'
// «0,1 0,2 0,4», a tropopause at 229.5 hPa as «229,5».
TEST(DiagramFit, LabelsInTheFacesDecimalSign) {
  std::vector<TLevel> levels = ToTenHpa();
  levels.insert(levels.begin() + 3, Level(229.5f, -52, kMissing, sfTropopause));
  VARSEL_UNDER_RUSSIAN_LOCALE();
  const Diagram d = MakeDiagram(levels, {});
  auto has = [&](const std::string& text) {
    return std::any_of(d.texts.begin(), d.texts.end(), [&](const DiagramText& t) { return t.text == text; });
  };
  for (const char* text : {"0,1", "0,2", "0,4", "тропопауза 229,5"}) {
    EXPECT_TRUE(has(text)) << text;
  }
  EXPECT_FALSE(std::any_of(d.texts.begin(), d.texts.end(),
                           [](const DiagramText& t) { return t.text.find('.') != std::string::npos; }));
}

TEST(DiagramGeometry, FlaggedLevelsAreMarkedOnTheirCurve) {
  std::vector<TLevel> levels = ToTenHpa();
  levels[2].Height = 5570;  // 500 hPa
  CheckReport report;
  report.findings = {
      Flag(Severity::Error, "hydrostatic", 500),             // 0: on T at 500 hPa
      Flag(Severity::Warning, "range", std::nullopt, 5570),  // 1: by height, same point
      Flag(Severity::Error, "dewpoint", 850),                // 2: on the dew point
      Flag(Severity::Error, "completeness", 700),            // 3: no level: where it belongs
      Flag(Severity::Warning, "time", std::nullopt),         // 4: no level at all
  };
  const Diagram d = MakeDiagram(levels, report);
  ASSERT_EQ(d.markers.size(), 3u);
  auto markerOf = [&](size_t finding) -> const DiagramMarker* {
    for (const DiagramMarker& m : d.markers) {
      if (std::find(m.findings.begin(), m.findings.end(), finding) != m.findings.end()) return &m;
    }
    return nullptr;
  };
  ASSERT_NE(markerOf(0), nullptr);
  EXPECT_EQ(markerOf(0), markerOf(1));
  EXPECT_EQ(markerOf(0)->layer, DiagramLayer::FlagError);  // an error outweighs a warning
  EXPECT_NEAR(markerOf(0)->at.x, 403.48, 0.01);
  EXPECT_NEAR(markerOf(0)->at.y, 786.52, 0.01);
  ASSERT_NE(markerOf(2), nullptr);
  EXPECT_NEAR(markerOf(2)->at.x, d.Project(-3, 850).x, 1e-9);
  // 700 hPa between 2 °C at 850 and −20 °C at 500 hPa, in ln p: 2 − 22·ln(850/700)/ln(850/500).
  ASSERT_NE(markerOf(3), nullptr);
  const double t700 = 2 - 22 * std::log(850.0 / 700) / std::log(850.0 / 500);
  EXPECT_NEAR(markerOf(3)->at.x, d.Project(t700, 700).x, 1e-6);
  EXPECT_DOUBLE_EQ(markerOf(3)->pressure, 700);
  EXPECT_EQ(markerOf(4), nullptr);
}

TEST(DiagramGeometry, TropopauseAndMaximumWindAreMarkedAtTheirLevels) {
  std::vector<TLevel> levels = ToTenHpa();
  levels[3].Sig |= sfTropopause | sfMaxWind;  // 200 hPa
  levels[3].WindDir = 260;
  levels[3].WindSpeed = 48;
  const Diagram d = MakeDiagram(levels, {});
  for (DiagramLayer layer : {DiagramLayer::Tropopause, DiagramLayer::MaxWind}) {
    const auto lines = Lines(d, layer);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0]->points[0].y, d.frame.Y(200));
    EXPECT_DOUBLE_EQ(lines[0]->points[1].y, d.frame.Y(200));
  }
  EXPECT_TRUE(std::any_of(d.texts.begin(), d.texts.end(),
                          [](const DiagramText& t) { return t.text == "макс. ветер 48 м/с"; }));
}

// The few rules of XML the SVG must keep: every element closed in order, attribute values
// quoted, no bare '<' or '&' in text.
std::string XmlFault(std::string_view s) {
  std::vector<std::string> open;
  size_t i = s.find("?>");
  if (s.substr(0, 5) != "<?xml" || i == std::string_view::npos) return "no XML declaration";
  for (i += 2; i < s.size();) {
    if (s[i] == '&') {
      const size_t semi = s.find(';', i);
      const std::string_view ent = s.substr(i, semi - i + 1);
      if (ent != "&amp;" && ent != "&lt;" && ent != "&gt;" && ent != "&quot;")
        return "bare & at " + std::to_string(i);
      i = semi + 1;
      continue;
    }
    if (s[i] != '<') {
      ++i;
      continue;
    }
    const bool closing = s[i + 1] == '/';
    size_t j = i + (closing ? 2 : 1);
    const size_t nameEnd = s.find_first_of(" />", j);
    const std::string name(s.substr(j, nameEnd - j));
    if (name.empty()) return "empty name at " + std::to_string(i);
    j = nameEnd;
    while (j < s.size() && s[j] != '>' && !(s[j] == '/' && s[j + 1] == '>')) {
      if (s[j] == ' ') {
        ++j;
        continue;
      }
      const size_t eq = s.find('=', j);
      if (eq == std::string_view::npos || s[eq + 1] != '"') return "unquoted attribute of " + name;
      const size_t close = s.find('"', eq + 2);
      const std::string_view value = s.substr(eq + 2, close - eq - 2);
      if (value.find('<') != std::string_view::npos) return "'<' in an attribute of " + name;
      j = close + 1;
    }
    if (j >= s.size()) return "unterminated tag " + name;
    if (closing) {
      if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
      open.pop_back();
    } else if (s[j] != '/') {
      open.push_back(name);
    }
    i = j + 1;
  }
  if (!open.empty()) return "<" + open.back() + "> left open";
  return {};
}

TEST(DiagramSvg, IsWellFormedAndTheSameUnderTheRussianLocale) {
  std::vector<TLevel> levels = test::OneSecondAscent({.levels = 3000});
  CheckReport report;
  report.findings = {Flag(Severity::Error, "range", 500)};
  const Diagram d = MakeDiagram(levels, report);
  const std::string svg = DiagramSvg(d);
  EXPECT_EQ(XmlFault(svg), "");
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"1200\" "
                     "height=\"1000\" viewBox=\"0 0 1200 1000\">"),
            std::string::npos);
  EXPECT_NE(svg.find("class=\"flag-error\""), std::string::npos);

  // A text with XML's own characters, escaped.
  Diagram odd = d;
  odd.texts.push_back({DiagramLayer::Label, {0, 0}, "a<b & \"c\"", TextAnchor::Start, 12});
  const std::string oddSvg = DiagramSvg(odd);
  EXPECT_EQ(XmlFault(oddSvg), "");
  EXPECT_NE(oddSvg.find("a&lt;b &amp; &quot;c&quot;"), std::string::npos);

  VARSEL_UNDER_RUSSIAN_LOCALE();
  EXPECT_EQ(DiagramSvg(MakeDiagram(levels, report)), svg);
}

}  // namespace
}  // namespace varsel
