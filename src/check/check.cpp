// The check of an ascent: prepares the levels once and runs the checks in their order.
#include "check/check.h"

#include <array>
#include <cmath>

#include "check/check_internal.h"
#include "check/thermo.h"
#include "util/number_format.h"

namespace varsel {
namespace check_detail {

int StandardIndex(float pressure) {
  for (size_t i = 0; i < StandardLevels.size(); ++i) {
    if (std::fabs(pressure - static_cast<float>(StandardLevels[i])) < 0.05f) return static_cast<int>(i);
  }
  return -1;
}

bool IsStandard(const TLevel& l) {
  return (l.Sig & sfStandard) != 0 && Present(l.Pressure) && StandardIndex(l.Pressure) >= 0;
}

std::optional<double> Opt(float v) {
  if (!Present(v)) return std::nullopt;
  return static_cast<double>(v);
}

double Interpolate(double x, double x1, double y1, double x2, double y2) {
  if (x1 == x2) return (y1 + y2) / 2;
  return y1 + (x - x1) / (x2 - x1) * (y2 - y1);
}

std::string Num(double v, int decimals) { return FormatTrimmed(v, decimals); }

std::string Hpa(double p) { return Num(p, 1) + " гПа"; }

void Out::Add(Severity s, std::optional<double> pressure, std::optional<double> height,
              std::optional<double> value, std::optional<double> expected,
              std::string text) const {
  Finding f;
  f.severity = s;
  f.check = check;
  f.pressure = pressure;
  f.height = height;
  f.value = value;
  f.expected = expected;
  f.text = std::move(text);
  findings.push_back(std::move(f));
}

namespace {

// Tv (K) of a level with a temperature; the dew point, where there is one, gives the vapour
// pressure (Magnus over water).
double VirtualTemperature(const TLevel& l) {
  const double t = l.Temperature + kKelvin;
  if (!Present(l.DewPoint) || l.Pressure <= 0) return t;
  // Single precision: a thousandth of a kelvin would be far below what the check can tell, and
  // the exponential is a tenth of its time on a one-second ascent.
  const double e = SaturationVapourPressure(l.DewPoint);
  return t / (1.0 - e / l.Pressure * (1.0 - 0.622));
}

bool Usable(const TLevel& l) { return Present(l.Pressure) && l.Pressure > 0; }

}  // namespace

Prepared Prepare(const AscentToCheck& ascent) {
  Prepared p{ascent, ascent.levels, {}, {}, -1, 0, 0, {}, {}, {}, {}};
  const auto& lv = p.levels;
  const size_t n = lv.size();
  p.lnp.assign(n, 0.0);
  p.layerBelow.assign(n, -1);
  p.layerAbove.assign(n, -1);
  double top = 0;
  for (size_t i = 0; i < n; ++i) {
    const TLevel& l = lv[i];
    if (!Usable(l)) continue;
    // The pressure is single precision; so is its logarithm: the thickness of a layer moves by
    // millimetres.
    p.lnp[i] = std::log(l.Pressure);
    if (p.surface < 0 && ((l.Sig & sfSurface) != 0 || i == 0)) {
      p.surface = static_cast<int>(i);
      p.surfacePressure = l.Pressure;
    }
    if (top == 0 || l.Pressure < top) top = l.Pressure;
    if (IsStandard(l)) p.standard.push_back(static_cast<int>(i));
  }
  p.topPressure = top;

  // Anchors: the surface where it has height and temperature, then the standard levels that
  // have both, each above the one before.
  auto anchorable = [&](int i) {
    const TLevel& l = lv[i];
    return Present(l.Height) && Present(l.Temperature);
  };
  if (p.surface >= 0 && anchorable(p.surface) && !IsStandard(lv[p.surface])) {
    p.anchors.push_back(p.surface);
  }
  for (int i : p.standard) {
    if (!anchorable(i)) continue;
    if (!p.anchors.empty() && lv[i].Pressure >= lv[p.anchors.back()].Pressure) continue;
    if (!p.anchors.empty() && i < p.anchors.back()) continue;
    p.anchors.push_back(i);
  }
  // Residuals: trapezoids in ln p over every level of the layer with a temperature.
  for (size_t a = 0; a + 1 < p.anchors.size(); ++a) {
    const int lo = p.anchors[a], hi = p.anchors[a + 1];
    double integral = 0;
    double prevLnp = p.lnp[lo], prevTv = VirtualTemperature(lv[lo]);
    for (int k = lo + 1; k <= hi; ++k) {
      const TLevel& l = lv[k];
      if (!Usable(l) || !Present(l.Temperature)) continue;
      const double tv = VirtualTemperature(l);
      integral += (prevLnp - p.lnp[k]) * (prevTv + tv) * 0.5;
      prevLnp = p.lnp[k];
      prevTv = tv;
    }
    Layer layer;
    layer.lower = lo;
    layer.upper = hi;
    layer.residual = (lv[hi].Height - lv[lo].Height) - kRdOverG0 * integral;
    p.layerAbove[lo] = static_cast<int>(p.layers.size());
    p.layerBelow[hi] = static_cast<int>(p.layers.size());
    p.layers.push_back(layer);
  }
  BlameLevels(p);
  return p;
}

}  // namespace check_detail

namespace {

struct CheckNaming {
  std::string_view id, name;
};

constexpr CheckNaming kCheckNames[] = {
    {"read", "чтение файлов"},
    {"hydrostatic", "гидростатика"},
    {"lapse_rate", "вертикальный градиент"},
    {"dewpoint", "точка росы"},
    {"range", "пределы значений"},
    {"completeness", "полнота выпуска"},
    {"time", "время выпуска"},
    {"temp_parts", "части TEMP"},
    {"hires", "BUFR-ВР"},
};

constexpr auto kCheckIds = [] {
  std::array<std::string_view, std::size(kCheckNames)> ids{};
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = kCheckNames[i].id;
  return ids;
}();

}  // namespace

std::span<const std::string_view> CheckIds() { return kCheckIds; }

std::string_view CheckName(std::string_view id) {
  for (const CheckNaming& c : kCheckNames) {
    if (c.id == id) return c.name;
  }
  return id;
}

const char* SeverityName(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

int CheckReport::errors() const {
  int n = 0;
  for (const Finding& f : findings) n += f.severity == Severity::Error;
  return n;
}

int CheckReport::warnings() const {
  int n = 0;
  for (const Finding& f : findings) n += f.severity == Severity::Warning;
  return n;
}

CheckReport CheckAscent(const AscentToCheck& ascent) {
  using namespace check_detail;
  CheckReport report;
  const Prepared p = Prepare(ascent);
  auto& f = report.findings;
  CheckReadable(p, Out{f, "read"});
  CheckHydrostatic(p, Out{f, "hydrostatic"});
  CheckLapseRate(p, Out{f, "lapse_rate"});
  CheckDewPoint(p, Out{f, "dewpoint"});
  CheckRange(p, Out{f, "range"});
  CheckCompleteness(p, Out{f, "completeness"});
  CheckTimes(p, Out{f, "time"});
  CheckTempParts(p, Out{f, "temp_parts"});
  CheckHiRes(p, Out{f, "hires"});
  return report;
}

std::string SummaryLine(const CheckReport& report) {
  if (report.clean()) return "Проверка: замечаний нет";
  return "Проверка: ошибок — " + std::to_string(report.errors()) + ", предупреждений — " +
         std::to_string(report.warnings());
}

std::string FindingLine(const Finding& finding) {
  std::string line = finding.severity == Severity::Error ? "ошибка, " : "предупреждение, ";
  line += CheckName(finding.check);
  if (finding.pressure) {
    line += ", " + check_detail::Hpa(*finding.pressure);
  } else if (finding.height) {
    line += ", " + check_detail::Num(*finding.height) + " м";
  }
  line += ": " + finding.text;
  return line;
}

}  // namespace varsel
