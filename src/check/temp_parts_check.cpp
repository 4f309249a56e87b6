// The ascent's TEMP parts file against the ascent: TTAA and TTCC decoded (station, day and
// hour, the standard levels' pressure, height, temperature, dew-point depression and wind) and
// compared with the levels within what the code's rounding allows. A part the file lacks is
// not this check's business.
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>
#include <vector>

#include "check/check_internal.h"

namespace varsel::check_detail {
namespace {

constexpr const char* kOtherAscent = " — файл KN4 другого выпуска?";

bool Digits(std::string_view s, size_t from, size_t count) {
  if (s.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

int Int(std::string_view s, size_t from, size_t count) {
  int v = 0;
  for (size_t i = from; i < from + count; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

std::vector<std::string_view> PartGroups(std::string_view file, std::string_view name) {
  std::vector<std::string_view> groups;
  size_t at = 0;
  while ((at = file.find(name, at)) != std::string_view::npos) {
    if (at == 0 || file[at - 1] == '\n' || file[at - 1] == '\r') break;
    at += name.size();
  }
  if (at == std::string_view::npos) return groups;
  size_t end = file.find('=', at);
  if (end == std::string_view::npos) end = file.size();
  size_t i = at + name.size();
  while (i < end) {
    while (i < end && std::isspace(static_cast<unsigned char>(file[i]))) ++i;
    size_t j = i;
    while (j < end && !std::isspace(static_cast<unsigned char>(file[j]))) ++j;
    if (j > i) groups.push_back(file.substr(i, j - i));
    i = j;
  }
  return groups;
}

namespace {

struct PartLevel {
  int pressure = 0;
  std::string_view height, temperature, wind;
};

struct PartDef {
  const char* name;
  std::array<int, 11> pressures;
  int count;
};

constexpr PartDef kA = {"TTAA", {1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100}, 11};
constexpr PartDef kC = {"TTCC", {70, 50, 30, 20, 10}, 5};

// The last standard level with a wind, from Id; `lowerOfPair` takes 250 for 2 and 150 for 1
// (Id names only the hundreds).
int WindTop(const PartDef& part, char id, bool lowerOfPair) {
  if (id == '/') return 100000;
  const int d = id - '0';
  if (&part == &kC) return d * 10;
  if (d == 0) return 1000;
  if (d == 9) return 925;
  if (lowerOfPair && d == 2) return 250;
  if (lowerOfPair && d == 1) return 150;
  return d * 100;
}

bool EndOfLevels(std::string_view g) {
  return g.starts_with("88") || g.starts_with("77") || g.starts_with("66") || g == "31313" ||
         g == "51515" || g == "21212" || g == "41414";
}

// The standard levels of a part; false when the groups do not follow the part's order.
bool ParseLevels(const PartDef& part, const std::vector<std::string_view>& g, int windTop,
                 std::vector<PartLevel>& levels, std::string_view& surface,
                 std::string_view& surfaceT) {
  size_t i = 2;
  if (&part == &kA && i < g.size() && g[i].starts_with("99")) {
    surface = g[i];
    if (i + 1 < g.size()) surfaceT = g[i + 1];
    i += windTop <= 1000 ? 3 : 2;
  }
  int next = 0;
  while (i < g.size()) {
    if (EndOfLevels(g[i])) return true;
    if (next >= part.count || g[i].size() != 5) return false;
    const int pressure = part.pressures[next];
    const int indicator = pressure == 1000 ? 0 : (pressure >= 100 ? pressure / 10 : pressure);
    if (!Digits(g[i], 0, 2) || Int(g[i], 0, 2) != indicator % 100) return false;
    PartLevel l;
    l.pressure = pressure;
    l.height = g[i].substr(2);
    if (i + 1 < g.size()) l.temperature = g[i + 1];
    i += 2;
    if (pressure >= windTop) {
      if (i < g.size()) l.wind = g[i];
      ++i;
    }
    levels.push_back(l);
    ++next;
  }
  return true;
}

const TLevel* StandardLevel(const Prepared& p, int pressure) {
  for (int k : p.standard) {
    if (StandardLevels[StandardIndex(p.levels[k].Pressure)] == pressure) return &p.levels[k];
  }
  return nullptr;
}

struct Mismatch {
  std::string what;
  double found = 0, expected = 0;
};

// The height the code's three figures stand for that lies nearest the ascent's.
double NearestHeight(std::string_view hhh, int pressure, double z, bool partA) {
  const int v = Int(hhh, 0, 3);
  if (partA && pressure == 1000) return v >= 500 ? 500 - v : v;
  const double unit = (partA && pressure >= 700) ? 1 : 10;
  double best = v * unit, bestDiff = std::fabs(best - z);
  for (int n = 1; n <= 3; ++n) {
    const double c = (v + 1000.0 * n) * unit;
    if (std::fabs(c - z) < bestDiff) {
      best = c;
      bestDiff = std::fabs(c - z);
    }
  }
  return best;
}

std::optional<Mismatch> CompareLevel(const PartLevel& pl, const TLevel& l, bool partA, bool knots) {
  if (Digits(pl.height, 0, 3) && Present(l.Height)) {
    const double unit = (partA && pl.pressure >= 700) ? 1 : 10;
    const double h = NearestHeight(pl.height, pl.pressure, l.Height, partA);
    if (std::fabs(h - l.Height) > unit + 0.5) return Mismatch{"высота", h, l.Height};
  }
  const std::string_view t = pl.temperature;
  double temperature = 0;
  bool haveT = false;
  if (Digits(t, 0, 3) && Present(l.Temperature)) {
    const int ttt = Int(t, 0, 3);
    temperature = (ttt % 2 ? -1.0 : 1.0) * ttt / 10.0;
    haveT = true;
    // Tenths with the sign in the parity of the last figure: within 0.1 °C, and the ascent's
    // own value was rounded to tenths.
    if (std::fabs(temperature - l.Temperature) > 0.2) {
      return Mismatch{"температура", temperature, l.Temperature};
    }
  }
  if (haveT && Digits(t, 3, 2) && Present(l.DewPoint) && Present(l.Temperature)) {
    const int dd = Int(t, 3, 2);
    const double ascentDd = l.Temperature - l.DewPoint;
    if (dd <= 50 || dd >= 56) {
      const double depression = dd <= 50 ? dd / 10.0 : dd - 50.0;
      const double tolerance = dd <= 50 ? 0.3 : 1.0;
      if (std::fabs(depression - ascentDd) > tolerance && !(dd == 50 && ascentDd < 5.6)) {
        return Mismatch{"дефицит точки росы", depression, ascentDd};
      }
    }
  }
  const std::string_view w = pl.wind;
  if (Digits(w, 0, 5) && Present(l.WindSpeed)) {
    int ddd = Int(w, 0, 3);
    const int hundreds = ddd % 5;
    ddd -= hundreds;
    double speed = Int(w, 3, 2) + 100.0 * hundreds;
    if (knots) speed *= 0.514444;
    if (std::fabs(speed - l.WindSpeed) > 1.0 + (knots ? 0.3 : 0.0)) {
      return Mismatch{"скорость ветра", speed, l.WindSpeed};
    }
    if (Present(l.WindDir) && l.WindSpeed >= 2 && speed >= 2) {
      double diff = std::fabs(ddd - std::fmod(l.WindDir, 360.0));
      if (diff > 180) diff = 360 - diff;
      if (diff > 5.5) return Mismatch{"направление ветра", static_cast<double>(ddd), l.WindDir};
    }
  }
  return std::nullopt;
}

void CheckPart(const Prepared& p, const Out& out, const PartDef& part, std::string_view file) {
  const std::vector<std::string_view> g = PartGroups(file, part.name);
  if (g.size() < 2) return;
  const std::string name = part.name;
  const std::string_view yyggid = g[0];
  if (!Digits(yyggid, 0, 4) || yyggid.size() != 5) {
    out.Add(Severity::Error, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            name + ": группа дня и срока «" + std::string(yyggid) + "» не читается" + kOtherAscent);
    return;
  }
  if (g[1] != p.ascent.stationIndText) {
    out.Add(Severity::Error, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            name + ": индекс станции " + std::string(g[1]) + ", в выпуске " +
                p.ascent.stationIndText + kOtherAscent);
    return;
  }
  const int yy = Int(yyggid, 0, 2), gg = Int(yyggid, 2, 2);
  const bool knots = yy > 50;
  const int day = knots ? yy - 50 : yy;
  if (p.ascent.obsTime > 0) {
    const DateParts obs = DecodeDateTime(p.ascent.obsTime);
    if (day != obs.day || gg != obs.hour) {
      out.Add(Severity::Error, std::nullopt, std::nullopt, day * 100.0 + gg, obs.day * 100.0 + obs.hour,
              name + ": день и срок " + std::to_string(day) + " число " + std::to_string(gg) +
                  " ч, в выпуске " + std::to_string(obs.day) + " число " +
                  std::to_string(obs.hour) + " ч" + kOtherAscent);
      return;
    }
  }
  const char id = yyggid[4];
  // Id names the hundreds of the last wind level; where it leaves 250/200 or 150/100 open, the
  // reading whose groups keep the part's order is taken.
  struct Reading {
    std::vector<PartLevel> levels;
    std::string_view surface, surfaceT;
    bool ok = false;
  };
  Reading readings[2];
  for (int r = 0; r < 2; ++r) {
    readings[r].ok = ParseLevels(part, g, WindTop(part, id, r == 1), readings[r].levels,
                                 readings[r].surface, readings[r].surfaceT);
  }
  int firstAt = -1, mismatches = 0;
  Mismatch first;
  int best = -1, bestCount = 1 << 30;
  for (int r = 0; r < 2; ++r) {
    if (!readings[r].ok) continue;
    int count = 0, at = -1;
    Mismatch m0;
    for (const PartLevel& pl : readings[r].levels) {
      const TLevel* l = StandardLevel(p, pl.pressure);
      if (l == nullptr) continue;
      if (auto m = CompareLevel(pl, *l, &part == &kA, knots)) {
        if (at < 0) {
          at = pl.pressure;
          m0 = *m;
        }
        ++count;
      }
    }
    if (count < bestCount) {
      best = r;
      bestCount = count;
      firstAt = at;
      first = m0;
      mismatches = count;
    }
  }
  if (best < 0) {
    out.Add(Severity::Error, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            name + ": уровни не читаются" + kOtherAscent);
    return;
  }
  if (mismatches == 0) return;
  const int decimals = first.what == "высота" || first.what == "направление ветра" ? 0 : 1;
  std::string text = name + " " + Hpa(firstAt) + ": " + first.what + " " + Num(first.found, decimals) +
                     ", в выпуске " + Num(first.expected, decimals);
  if (mismatches > 1) text += "; не совпадают уровней: " + std::to_string(mismatches);
  out.Add(Severity::Error, firstAt, std::nullopt, first.found, first.expected, text + kOtherAscent);
}

}  // namespace

void CheckTempParts(const Prepared& p, const Out& out) {
  if (!p.ascent.tempParts) return;
  const std::string_view file = *p.ascent.tempParts;
  CheckPart(p, out, kA, file);
  CheckPart(p, out, kC, file);
}

}  // namespace varsel::check_detail
