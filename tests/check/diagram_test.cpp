// The aerological diagram's geometry and its SVG: where a (temperature, pressure) point lands,
// the slope of the isotherms, the shape of the adiabats, the thinned curves keeping their
// shape, the barbs, the marks and the flags; the SVG well formed under any locale.
#include "check/diagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "check/diagram_svg.h"
#include "support/ascent_generator.h"
#include "support/locale_guard.h"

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

TEST(DiagramGeometry, BarbsOfALongAscentDoNotOverlapAndKeepTheStandardLevels) {
  const std::vector<TLevel> levels = test::OneSecondAscent({.levels = 4500});
  const Diagram d = MakeDiagram(levels, {});
  std::vector<double> bases;
  for (const DiagramPolyline* l : Lines(d, DiagramLayer::Barb)) {
    const DiagramPoint a = l->points[0];
    if (a.x == Diagram::kBarbColumn) bases.push_back(a.y);
  }
  for (const DiagramCircle& c : d.circles) {
    if (c.layer == DiagramLayer::Barb) bases.push_back(c.at.y);
  }
  std::sort(bases.begin(), bases.end());
  ASSERT_GE(bases.size(), 20u);
  for (size_t i = 1; i < bases.size(); ++i) EXPECT_GE(bases[i] - bases[i - 1], 18.0 - 1e-9);
  for (const TLevel& l : levels) {
    if (!(l.Sig & sfMaxWind) || !Present(l.WindSpeed)) continue;
    EXPECT_TRUE(std::binary_search(bases.begin(), bases.end(), d.frame.Y(l.Pressure)));
  }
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
