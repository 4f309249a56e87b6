// The checks level by level: dew point against temperature, the climatological ranges of the
// standard levels, and the levels and heights a complete ascent has.
#include <array>
#include <cmath>

#include "check/check_internal.h"

namespace varsel::check_detail {
namespace {

// The validity limits MADIS applies to radiosonde reports at the standard levels (925 hPa,
// which its table lacks, halfway in ln p between 1000 and 850); the wind in m/s from its knots.
struct Limits {
  int pressure;
  double zLow, zHigh;  // gpm
  double tLow, tHigh;  // °C
  double windMax;      // m/s
};

constexpr double kKnot = 0.514444;
constexpr std::array<Limits, 16> kLimits = {{
    {1000, -588, 601, -65, 60, 70 * kKnot},
    {925, -1, 1202, -57, 52, 80 * kKnot},
    {850, 634, 1853, -50, 45, 90 * kKnot},
    {700, 2101, 3473, -50, 30, 120 * kKnot},
    {500, 4505, 6121, -57, 5, 200 * kKnot},
    {400, 5870, 7791, -66, -10, 250 * kKnot},
    {300, 7726, 9952, -72, -20, 300 * kKnot},
    {250, 8835, 11274, -76, -25, 300 * kKnot},
    {200, 10260, 12699, -78, -30, 300 * kKnot},
    {150, 12094, 14533, -85, -30, 200 * kKnot},
    {100, 14000, 17500, -95, -30, 200 * kKnot},
    {70, 16496, 19596, -95, -25, 200 * kKnot},
    {50, 18402, 21602, -95, -15, 200 * kKnot},
    {30, 21003, 25503, -95, -5, 200 * kKnot},
    {20, 23501, 28001, -95, 5, 200 * kKnot},
    {10, 27003, 33003, -95, 15, 200 * kKnot},
}};

}  // namespace

void CheckDewPoint(const Prepared& p, const Out& out) {
  // A run of faulty levels is one finding at its lowest level.
  const auto& lv = p.levels;
  int runStart = -1, runLength = 0;
  std::string runText;
  auto flush = [&]() {
    if (runStart < 0) return;
    const TLevel& l = lv[runStart];
    std::string text = runText;
    if (runLength > 1) text += " (и ещё уровней подряд: " + std::to_string(runLength - 1) + ")";
    const bool humidity = !(Present(l.DewPoint) && Present(l.Temperature) && l.DewPoint > l.Temperature + 0.05f);
    out.Add(Severity::Error, Opt(l.Pressure), Opt(l.Height),
            humidity ? Opt(l.Humidity) : Opt(l.DewPoint),
            humidity ? std::nullopt : Opt(l.Temperature), text);
    runStart = -1;
    runLength = 0;
  };
  for (size_t i = 0; i < lv.size(); ++i) {
    const TLevel& l = lv[i];
    std::string text;
    if (Present(l.DewPoint) && Present(l.Temperature) && l.DewPoint > l.Temperature + 0.05f) {
      text = "Точка росы " + Num(l.DewPoint, 1) + " °C выше температуры " + Num(l.Temperature, 1) +
             " °C на " + (Present(l.Pressure) ? Hpa(l.Pressure) : "уровне " + std::to_string(i + 1));
    } else if (Present(l.Humidity) && (l.Humidity < 0 || l.Humidity > 100)) {
      text = "Влажность " + Num(l.Humidity, 1) + " % вне 0–100 % на " +
             (Present(l.Pressure) ? Hpa(l.Pressure) : "уровне " + std::to_string(i + 1));
    }
    if (text.empty()) {
      flush();
    } else if (runStart < 0) {
      runStart = static_cast<int>(i);
      runLength = 1;
      runText = text;
    } else {
      ++runLength;
    }
  }
  flush();
}

void CheckRange(const Prepared& p, const Out& out) {
  for (int k : p.standard) {
    const TLevel& l = p.levels[k];
    const Limits& lim = kLimits[StandardIndex(l.Pressure)];
    const std::string at = Hpa(l.Pressure);
    if (Present(l.Height) && (l.Height < lim.zLow || l.Height > lim.zHigh)) {
      out.Add(Severity::Error, l.Pressure, l.Height, l.Height, std::nullopt,
              "Высота " + at + " " + Num(l.Height) + " м вне пределов " + Num(lim.zLow) + "…" +
                  Num(lim.zHigh) + " м");
    }
    if (Present(l.Temperature) && (l.Temperature < lim.tLow || l.Temperature > lim.tHigh)) {
      out.Add(Severity::Error, l.Pressure, Opt(l.Height), l.Temperature, std::nullopt,
              "Температура " + at + " " + Num(l.Temperature, 1) + " °C вне пределов " +
                  Num(lim.tLow) + "…" + Num(lim.tHigh) + " °C");
    }
    if (Present(l.WindSpeed) && (l.WindSpeed < 0 || l.WindSpeed > lim.windMax)) {
      out.Add(Severity::Error, l.Pressure, Opt(l.Height), l.WindSpeed, std::nullopt,
              "Скорость ветра " + at + " " + Num(l.WindSpeed, 1) + " м/с вне пределов 0…" +
                  Num(lim.windMax) + " м/с");
    }
    if (Present(l.WindDir) && (l.WindDir < 0 || l.WindDir > 360)) {
      out.Add(Severity::Error, l.Pressure, Opt(l.Height), l.WindDir, std::nullopt,
              "Направление ветра " + at + " " + Num(l.WindDir) + "° вне пределов 0…360°");
    }
  }
}

void CheckCompleteness(const Prepared& p, const Out& out) {
  const auto& lv = p.levels;
  if (p.surface < 0 || p.topPressure <= 0) return;
  // Standard levels between the surface and the top of the data that the ascent lacks (or
  // carries with neither height nor temperature).
  for (int sp : StandardLevels) {
    if (sp >= p.surfacePressure || sp < p.topPressure) continue;
    bool found = false;
    for (int k : p.standard) {
      const TLevel& l = lv[k];
      if (StandardIndex(l.Pressure) >= 0 && StandardLevels[StandardIndex(l.Pressure)] == sp &&
          (Present(l.Height) || Present(l.Temperature))) {
        found = true;
        break;
      }
    }
    if (!found) {
      out.Add(Severity::Error, sp, std::nullopt, std::nullopt, std::nullopt,
              "Нет стандартного уровня " + Hpa(sp) + " между землёй и верхом выпуска (" +
                  Hpa(p.topPressure) + ")");
    }
  }
  if (p.topPressure > 100) {
    out.Add(Severity::Warning, p.topPressure, std::nullopt, p.topPressure, 100.0,
            "Выпуск закончился на " + Hpa(p.topPressure) +
                ", ниже 100 гПа: зонд не достиг стратосферы, выпуск неполный");
    return;
  }
  bool t = false, h = false, w = false;
  for (const TLevel& l : lv) {
    if (!Present(l.Pressure) || l.Pressure >= 100) continue;
    t = t || Present(l.Temperature);
    h = h || Present(l.DewPoint) || Present(l.Humidity);
    w = w || (Present(l.WindSpeed) && Present(l.WindDir));
  }
  if (t && h && w) return;
  std::string missing;
  for (auto [have, name] : {std::pair{t, "температуры"}, {h, "влажности"}, {w, "ветра"}}) {
    if (have) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  out.Add(Severity::Warning, 100.0, std::nullopt, std::nullopt, std::nullopt,
          "Выше 100 гПа нет " + missing + ": выпуск неполный");
}

}  // namespace varsel::check_detail
