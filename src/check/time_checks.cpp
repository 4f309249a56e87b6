// The times of an ascent: level times, ascent rate, launch against observation time; and what
// the high-resolution BUFR message takes of them (offsets, the sonde's track, the WIGOS
// identifier). Levels without a time are passed over.
#include <algorithm>
#include <cmath>

#include "bufr/wigos_id.h"
#include "check/check_internal.h"
#include "util/error.h"

namespace varsel::check_detail {
namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kLargestOffset = 24575;  // 0 04 086: 15 bits, reference -8192
// The sonde's horizontal speed from its track: the strongest winds measured stay below
// 120 m/s; a track that moves it faster than 150 m/s (with 300 m for the tracking's own noise)
// is not the sonde's.
constexpr double kTrackSpeed = 150;
constexpr double kTrackNoise = 300;

std::optional<double> PressureOf(const TLevel& l) { return Opt(l.Pressure); }

std::string Where(const TLevel& l, size_t index) {
  if (Present(l.Pressure)) return Hpa(l.Pressure);
  return "уровне " + std::to_string(index + 1);
}

// The levels whose time is smaller than the one before: the first of them and how many.
struct Backwards {
  int first = -1, previous = -1, count = 0;
};

Backwards FindBackwards(std::span<const TLevel> lv) {
  Backwards b;
  int prev = -1;
  for (size_t i = 0; i < lv.size(); ++i) {
    if (!Present(lv[i].Time)) continue;
    if (prev >= 0 && lv[i].Time < lv[prev].Time) {
      if (b.first < 0) {
        b.first = static_cast<int>(i);
        b.previous = prev;
      }
      ++b.count;
    }
    prev = static_cast<int>(i);
  }
  return b;
}

std::string MoreLevels(int count) {
  return count > 1 ? "; всего таких уровней: " + std::to_string(count) : "";
}

}  // namespace

void CheckTimes(const Prepared& p, const Out& out) {
  const auto& lv = p.levels;
  const Backwards back = FindBackwards(lv);
  if (back.first >= 0) {
    const TLevel& l = lv[back.first];
    out.Add(Severity::Error, PressureOf(l), Opt(l.Height), l.Time, lv[back.previous].Time,
            "Время уровня " + Where(l, back.first) + " " + Num(l.Time, 1) +
                " с меньше, чем у уровня ниже (" + Num(lv[back.previous].Time, 1) + " с)" +
                MoreLevels(back.count));
  }
  // Ascent rate over steps of at least 30 s; a run of bad steps is one finding.
  int anchor = -1, firstBad = -1, bad = 0;
  double badRate = 0;
  for (size_t i = 0; i < lv.size(); ++i) {
    const TLevel& l = lv[i];
    if (!Present(l.Time) || !Present(l.Height)) continue;
    if (anchor < 0) {
      anchor = static_cast<int>(i);
      continue;
    }
    const double dt = l.Time - lv[anchor].Time;
    if (dt < 30) continue;
    const double rate = (l.Height - lv[anchor].Height) / dt;
    if (rate < 1 || rate > 15) {
      if (firstBad < 0) {
        firstBad = static_cast<int>(i);
        badRate = rate;
      }
      ++bad;
    }
    anchor = static_cast<int>(i);
  }
  if (firstBad >= 0) {
    const TLevel& l = lv[firstBad];
    out.Add(Severity::Error, PressureOf(l), Opt(l.Height), badRate, std::nullopt,
            "Скорость подъёма до " + Where(l, firstBad) + " " + Num(badRate, 1) +
                " м/с вне пределов 1…15 м/с" + MoreLevels(bad));
  }
  const DateTime launch = p.ascent.launchTime, obs = p.ascent.obsTime;
  if (launch > 0 && obs > 0) {
    const double minutes = (obs - launch) * kSecondsPerDay / 60.0;
    if (minutes < -0.5) {
      out.Add(Severity::Warning, std::nullopt, std::nullopt, -minutes, 0.0,
              "Выпуск начат после срока наблюдения, на " + Num(-minutes) + " мин");
    } else if (minutes > 120.5) {
      out.Add(Severity::Warning, std::nullopt, std::nullopt, minutes, 120.0,
              "Выпуск начат за " + Num(minutes) + " мин до срока наблюдения, раньше чем за 2 ч");
    }
  }
}

void CheckHiRes(const Prepared& p, const Out& out) {
  const auto& lv = p.levels;
  const Backwards back = FindBackwards(lv);
  if (back.first >= 0) {
    const TLevel& l = lv[back.first];
    out.Add(Severity::Error, PressureOf(l), Opt(l.Height), l.Time, lv[back.previous].Time,
            "Смещение времени BUFR-ВР на " + Where(l, back.first) + " " + Num(l.Time, 1) +
                " с идёт назад (уровнем ниже " + Num(lv[back.previous].Time, 1) + " с)" +
                MoreLevels(back.count));
  }
  int outside = -1, outsideCount = 0;
  for (size_t i = 0; i < lv.size(); ++i) {
    const float t = lv[i].Time;
    if (Present(t) && (t < 0 || t > kLargestOffset)) {
      if (outside < 0) outside = static_cast<int>(i);
      ++outsideCount;
    }
  }
  if (outside >= 0) {
    const TLevel& l = lv[outside];
    out.Add(Severity::Error, PressureOf(l), Opt(l.Height), l.Time, std::nullopt,
            "Смещение времени BUFR-ВР на " + Where(l, outside) + " " + Num(l.Time, 1) +
                " с вне пределов 0…24575 с" + MoreLevels(outsideCount));
  }
  // The sonde's track: its horizontal position from range, azimuth and elevation.
  int prev = -1, jump = -1, jumps = 0;
  double jumpSpeed = 0;
  double px = 0, py = 0;
  // Single precision is enough here (centimetres at 200 km) and halves the cost of the
  // trigonometry, which is most of the check's time on a one-second ascent.
  constexpr float kRad = static_cast<float>(M_PI / 180.0);
  for (size_t i = 0; i < lv.size(); ++i) {
    const TLevel& l = lv[i];
    if (!Present(l.Time) || !Present(l.Range) || !Present(l.Azimuth) || !Present(l.Elevation)) {
      continue;
    }
    const float horizontal = l.Range * std::cos(l.Elevation * kRad);
    const float az = l.Azimuth * kRad;
    const double x = horizontal * std::sin(az), y = horizontal * std::cos(az);
    if (prev >= 0) {
      const double dt = std::fabs(l.Time - lv[prev].Time);
      const double limit = kTrackSpeed * dt + kTrackNoise;
      const double squared = (x - px) * (x - px) + (y - py) * (y - py);
      if (squared > limit * limit) {
        if (jump < 0) {
          jump = static_cast<int>(i);
          jumpSpeed = std::sqrt(squared) / std::max(dt, 1.0);
        }
        ++jumps;
      }
    }
    prev = static_cast<int>(i);
    px = x;
    py = y;
  }
  if (jump >= 0) {
    const TLevel& l = lv[jump];
    out.Add(Severity::Warning, PressureOf(l), Opt(l.Height), jumpSpeed, kTrackSpeed,
            "Смещение зонда до " + Where(l, jump) + " неправдоподобно: " + Num(jumpSpeed) +
                " м/с по горизонтали" + MoreLevels(jumps));
  }
  if (!p.ascent.wigosId.empty()) {
    try {
      ParseWigosId(p.ascent.wigosId);
    } catch (const VarselError& e) {
      out.Add(Severity::Error, std::nullopt, std::nullopt, std::nullopt, std::nullopt, e.text());
    }
  }
}

}  // namespace varsel::check_detail
