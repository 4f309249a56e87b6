// Writes levels as a profile (".prof" / ".prof.1") in the station software's fixed columns, so
// that generated ascents can be read back by the profile reader: for the demo station and for
// tests of long ascents. Header-only; Windows-1251 header labels, CR LF line ends.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "station/record.h"
#include "util/cp1251.h"

namespace varsel::test {

struct ProfileHeader {
  uint32_t station = 26063;
  std::string launch = "05:30";
  std::string cloudGroup = "70/5/";
  int radiosondeCode = 88;
};

namespace profile_detail {

// `value` with `decimals` right-aligned in `width`, or `width` slashes when missing.
inline std::string Column(float value, int width, int decimals) {
  if (!Present(value)) {
    // As the station's software writes it: a blank before the slashes of a wide column.
    return width > 3 ? " " + std::string(static_cast<size_t>(width - 1), '/')
                     : std::string(static_cast<size_t>(width), '/');
  }
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                               std::chars_format::fixed, decimals);
  std::string text(buf, r.ptr);
  if (text.size() < static_cast<size_t>(width)) text.insert(0, width - text.size(), ' ');
  return text;
}

inline std::string Marks(uint32_t sig) {
  std::string m;
  if (sig & sfSigHum) m += " U";
  if (sig & sfSigWindDir) m += " D";
  if (sig & sfSigWindSpeed) m += " V";
  if (sig & sfMaxWind) m += " M";
  if (sig & sfTropopause) m += " TR";
  if (sig & sfSigTemp) m += " T";
  return m;
}

}  // namespace profile_detail

// One level line. The time column widens with the time (" 0.0", "100.0", "1000.0"), which the
// reader follows; every later column has a fixed width.
inline std::string ProfileLine(const TLevel& l) {
  using profile_detail::Column;
  std::string line = Column(l.Time, 4, 1);
  line += Column(l.Range, 7, 0);
  line += Column(l.Height, 6, 0);
  line += Column(l.Pressure, 8, 2);
  line += Column(l.Elevation, 7, 2);
  line += Column(l.Azimuth, 7, 2);
  line += Column(l.WindDir, 7, 1);
  line += Column(l.WindSpeed, 6, 1);
  line += Column(l.Temperature, 7, 1);
  line += Column(l.Humidity, 3, 0);
  const bool dew = Present(l.Temperature) && Present(l.DewPoint);
  line += Column(dew ? l.Temperature - l.DewPoint : kMissing, 6, 1);
  line += profile_detail::Marks(l.Sig);
  return line;
}

// The whole profile file's bytes.
inline std::string ProfileText(const std::vector<TLevel>& levels, const ProfileHeader& h = {}) {
  std::string text;
  auto add = [&](const std::string& utf8) { text += Utf8ToCp1251(utf8) + "\r\n"; };
  add("Индекс станции: " + std::to_string(h.station));
  add("Время выпуска: " + h.launch);
  add("Широта: 59.95  Долгота: 30.70");
  add("Высота барометра: 78 м");
  add("Облачность: " + h.cloudGroup);
  add("Код радиозонда: " + std::to_string(h.radiosondeCode));
  add("Наземные данные: P=1012.4 T=-4.8 U=86");
  add("Система: АВК-3");
  add(std::string(86, '-'));
  add("     t      D     H       P      EL     AZ     DD    SP      T   U   dT  Признаки");
  for (const TLevel& l : levels) text += ProfileLine(l) + "\r\n";
  return text;
}

}  // namespace varsel::test
