// Writes levels as the station software's TEMP report file (".KN4" / ".KN04"): the four parts
// TTAA, TTBB, TTCC and TTDD in FM 35 code, winds in m/s, for generated ascents (the demo
// station's one-second ascent) whose report must fit their levels. Header-only; a
// Windows-1251 header line, CR LF line ends, eleven groups to a line.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "station/record.h"
#include "util/cp1251.h"

namespace varsel::test {

struct TempHeader {
  uint32_t station = 26063;
  std::string date = "14.12.2026";  // the header line's date of the ascent
  int day = 14;                     // YY (winds in m/s: the day itself)
  int hour = 12;                    // GG, the observation hour
  std::string launch = "11:30";     // the launch time, hh:mm (header line and 8GGgg)
  int radiosondeCode = 88;          // rara of the 31313 group
  std::string cloudGroup = "70/5/";
};

namespace temp_detail {

inline std::string Digits(long value, int width) {
  std::string s = std::to_string(value < 0 ? -value : value);
  if (s.size() < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s.substr(s.size() - static_cast<size_t>(width));
}

// TTTDD: the temperature in tenths whose last digit is even above zero and odd below, and the
// dew-point depression (tenths up to 5.0, whole degrees plus 50 above).
inline std::string TemperatureGroup(const TLevel& l) {
  if (!Present(l.Temperature)) return "/////";
  long tenths = std::lround(std::fabs(l.Temperature) * 10.0);
  const bool negative = l.Temperature < 0 && tenths != 0;
  if ((tenths % 2 == 1) != negative) tenths += tenths > 0 ? -1 : 1;
  std::string g = Digits(tenths, 3);
  if (!Present(l.DewPoint)) return g + "//";
  const double depression = std::max(0.0, static_cast<double>(l.Temperature - l.DewPoint));
  const long dd = depression < 5.05 ? std::lround(depression * 10.0)
                                    : std::min(99L, std::max(56L, std::lround(depression) + 50));
  return g + Digits(dd, 2);
}

// dddff: the direction to 5 degrees (north 360, calm 00000), the speed in whole m/s, a hundred
// of speed added to the direction's last digit.
inline std::string WindGroup(const TLevel& l) {
  if (!Present(l.WindSpeed) || !Present(l.WindDir)) return "/////";
  const long speed = std::lround(l.WindSpeed);
  if (speed == 0) return "00000";
  long dir = std::lround(l.WindDir / 5.0) * 5;
  if (dir == 0) dir = 360;
  return Digits(dir * 100 + speed, 5);
}

// hhh of a standard level: metres up to 700 hPa, decametres above, the last three digits.
inline std::string HeightGroup(int hPa, float height) {
  if (!Present(height)) return "///";
  const long h = std::lround(height);
  if (hPa == 1000 && h < 0) return Digits(500 - h, 3);
  if (hPa >= 700) return Digits(h % 1000, 3);
  return Digits(std::lround(height / 10.0) % 1000, 3);
}

inline std::string StandardIndicator(int hPa) {
  if (hPa == 1000) return "00";
  if (hPa == 925) return "92";
  return Digits(hPa >= 100 ? hPa / 10 : hPa, 2);
}

// Id: the last standard level with a wind (first figure of its pressure; 1000 hPa 0, 925 9).
inline char WindIndicator(int hPa) {
  if (hPa == 1000) return '0';
  if (hPa == 925) return '9';
  if (hPa == 250) return '2';
  if (hPa == 150) return '1';
  return static_cast<char>('0' + (hPa >= 100 ? hPa / 100 : hPa / 10));
}

// A pressure: whole hPa from 100 hPa down, tenths above.
inline std::string PressureDigits(float p) {
  return p >= 100.0f ? Digits(std::lround(p) % 1000, 3) : Digits(std::lround(p * 10.0f), 3);
}

inline std::string Part(const std::string& name, std::vector<std::string> groups) {
  groups.insert(groups.begin(), name);
  std::string text;
  for (size_t i = 0; i < groups.size(); ++i) {
    text += groups[i];
    text += i + 1 == groups.size() ? "=\r\n" : (i % 11 == 10 ? "\r\n" : " ");
  }
  return text;
}

}  // namespace temp_detail

// The TEMP report file of `levels` (surface first, standard levels marked sfStandard at their
// exact pressures; significant, tropopause and maximum-wind levels marked).
inline std::string TempReportText(const std::vector<TLevel>& levels, const TempHeader& h) {
  using namespace temp_detail;
  const std::string yygg = Digits(h.day, 2) + Digits(h.hour, 2);
  const std::string station = Digits(h.station, 5);
  const std::string launch = h.launch.substr(0, 2) + h.launch.substr(3, 2);
  const std::vector<std::string> tail = {"31313", "5" + Digits(h.radiosondeCode, 2) + "03",
                                         "8" + launch};
  auto withTail = [&](std::vector<std::string> g, bool clouds) {
    g.insert(g.end(), tail.begin(), tail.end());
    if (clouds) {
      g.push_back("41414");
      g.push_back(h.cloudGroup);
    }
    return g;
  };
  const TLevel& surface = levels.front();

  // Parts A and C: the standard levels, the tropopause and the maximum wind.
  auto standardPart = [&](bool upper, char& id) {
    std::vector<std::string> g;
    id = '/';
    if (!upper) {
      g.push_back("99" + Digits(std::lround(surface.Pressure) % 1000, 3));
      g.push_back(TemperatureGroup(surface));
      g.push_back(WindGroup(surface));
    }
    for (const TLevel& l : levels) {
      if (!(l.Sig & sfStandard)) continue;
      const int hPa = static_cast<int>(std::lround(l.Pressure));
      if ((hPa < 100) != upper) continue;
      g.push_back(StandardIndicator(hPa) + HeightGroup(hPa, l.Height));
      g.push_back(TemperatureGroup(l));
      g.push_back(WindGroup(l));
      if (WindGroup(l) != "/////") id = WindIndicator(hPa);
    }
    auto special = [&](uint32_t bit, const char* code, bool withTemperature) {
      for (const TLevel& l : levels) {
        if (!(l.Sig & bit) || (l.Pressure < 100.0f) != upper) continue;
        g.push_back(code + PressureDigits(l.Pressure));
        if (withTemperature) g.push_back(TemperatureGroup(l));
        g.push_back(WindGroup(l));
        return;
      }
      g.push_back(std::string(code) + "999");
    };
    special(sfTropopause, "88", true);
    special(sfMaxWind, "77", false);
    return g;
  };

  // Parts B and D: significant temperature and humidity levels, then (21212) the winds.
  auto significantPart = [&](bool upper) {
    // 00 is the surface's: part D numbers from 11.
    std::vector<std::string> g;
    const int first = upper ? 1 : 0;
    int n = first;
    auto number = [&n] {
      const int k = n == 0 ? 0 : (n - 1) % 9 + 1;
      ++n;
      return Digits(k * 11, 2);
    };
    for (size_t i = 0; i < levels.size(); ++i) {
      const TLevel& l = levels[i];
      const bool sig = i == 0 || (l.Sig & (sfSigTemp | sfSigHum)) != 0;
      if (!sig || (l.Pressure < 100.0f) != upper || !Present(l.Temperature)) continue;
      g.push_back(number() + PressureDigits(l.Pressure));
      g.push_back(TemperatureGroup(l));
    }
    g.push_back("21212");
    n = first;
    for (size_t i = 0; i < levels.size(); ++i) {
      const TLevel& l = levels[i];
      const bool sig = i == 0 || (l.Sig & (sfSigWindDir | sfSigWindSpeed | sfMaxWind)) != 0;
      if (!sig || (l.Pressure < 100.0f) != upper || WindGroup(l) == "/////") continue;
      g.push_back(number() + PressureDigits(l.Pressure));
      g.push_back(WindGroup(l));
    }
    return g;
  };

  char idA = '/', idC = '/';
  std::vector<std::string> a = standardPart(false, idA);
  std::vector<std::string> c = standardPart(true, idC);
  a.insert(a.begin(), {yygg + idA, station});
  c.insert(c.begin(), {yygg + idC, station});
  std::vector<std::string> b = significantPart(false);
  std::vector<std::string> d = significantPart(true);
  b.insert(b.begin(), {yygg + "/", station});
  d.insert(d.begin(), {yygg + "/", station});

  std::string text = Win1251("КН-04 ") + station + " " + h.date + " " + h.launch + "\r\n\r\n";
  text += Part("TTAA", withTail(a, true)) + "\r\n";
  text += Part("TTBB", withTail(b, true)) + "\r\n";
  text += Part("TTCC", withTail(c, false)) + "\r\n";
  text += Part("TTDD", withTail(d, false));
  return text;
}

}  // namespace varsel::test
