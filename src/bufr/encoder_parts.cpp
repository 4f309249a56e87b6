// The pieces shared by the TEMP encoders: refusals, the station part, the cloud table, and the
// sonde's displacement by the library's trigonometry.
#include "bufr/encoder_parts.h"

#include <charconv>
#include <string_view>

#include "station/record.h"
#include "util/error.h"

namespace varsel::bufr_parts {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsDigit1To9(char c) { return c >= '1' && c <= '9'; }

}  // namespace

std::string FormatNumber(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string FormatNumber(float v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string LevelContext(std::span<const TLevel> levels, size_t i) {
  const TLevel& level = levels[i];
  std::string s = "уровень " + std::to_string(i + 1) + ", высота ";
  s += Present(level.Height) ? FormatNumber(level.Height) : std::string("не задана");
  return s;
}

void PutStationIdentity(Writer& w, uint32_t stationInd) {
  const uint32_t block = stationInd / 1000;
  // WMO block numbers are 01 to 99; 127 would read as "missing" and anything above would wrap.
  if (block >= 127) {
    RaiseNoCode("0 01 001", "номер блока станции", std::to_string(block),
                "индекс станции " + std::to_string(stationInd));
  }
  w.Put<7>(block);
  w.Put<10>(stationInd % 1000);
  for (int i = 0; i < 9; ++i) w.Put<8>(0xFF);
}

void PutLaunchAndPosition(Writer& w, const StationPosition& st, const DateParts& launch) {
  w.Put<5>(18);  // time significance: launch time
  PutStation<12>(w, launch.year, "0 04 001", "год выпуска", std::to_string(launch.year));
  w.Put<4>(static_cast<uint32_t>(launch.month));
  w.Put<6>(static_cast<uint32_t>(launch.day));
  w.Put<5>(static_cast<uint32_t>(launch.hour));
  w.Put<6>(static_cast<uint32_t>(launch.minute));
  w.Put<6>(static_cast<uint32_t>(launch.second));
  PutStation<25>(w, Round(st.Lat * 100000) + 9000000, "0 05 001", "широта станции",
                 FormatNumber(st.Lat));
  PutStation<26>(w, Round(st.Lon * 100000) + 18000000, "0 06 001", "долгота станции",
                 FormatNumber(st.Lon));
  PutStation<17>(w, Round(st.GroundHeight * 10) + 4000, "0 07 030",
                 "высота станции над уровнем моря", FormatNumber(st.GroundHeight));
  PutStation<17>(w, Round(st.BarometerHeight * 10) + 4000, "0 07 031",
                 "высота барометра над уровнем моря", FormatNumber(st.BarometerHeight));
  PutStation<17>(w, Round(st.ReleaseHeight) + 1000, "0 07 007", "высота точки выпуска",
                 FormatNumber(st.ReleaseHeight));
  w.Put<4>(15);  // station elevation quality mark: missing
}

void PutCloudsAndSea(Writer& w, const std::string& cloudGroup, bool cloudGroupInvalid) {
  const CloudCodes cloud = CloudTable(cloudGroup, cloudGroupInvalid);
  w.Put<6>(cloud.verticalSignificance);
  w.Put<4>(cloud.amount);
  w.Put<11>(cloud.baseHeight);
  w.Put<6>(cloud.low);
  w.Put<6>(cloud.middle);
  w.Put<6>(cloud.high);
  w.Put<6>(63);       // vertical significance: missing
  w.Put<15>(0x7FFF);  // sea or water temperature: missing
}

void PutDisplacementByLibrary(Writer& w, const Origin& origin, std::span<const TLevel> levels,
                              size_t i) {
  const TLevel& level = levels[i];
  GeoPoint sonde{kNoPosition, kNoPosition};
  if (Present(level.Range) && Present(level.Azimuth) && Present(level.Elevation)) {
    const double distanceKm =
        static_cast<double>(level.Range) / 1000.0 * std::cos(level.Elevation * kDegToRad);
    sonde = origin.Destination(distanceKm, level.Azimuth);
  }
  // A track that gives no number (an infinite range) is coded missing, as no track is.
  if (sonde.Lat > kNoPosition) {
    const double dLat = sonde.Lat - origin.latDeg;
    uint32_t code;
    if (!TryCode(Round(dLat * 100000) + 9000000, 25, code)) {
      RaiseNoCode("0 05 015", "смещение по широте", FormatNumber(dLat), LevelContext(levels, i));
    }
    w.Put<25>(code);
  } else {
    w.Put<25>(0x1FFFFFF);
  }
  if (sonde.Lon > kNoPosition) {
    const double dLon = LongitudeDifference(sonde.Lon, origin.lonDeg);
    uint32_t code;
    if (!TryCode(Round(dLon * 100000) + 18000000, 26, code)) {
      RaiseNoCode("0 06 015", "смещение по долготе", FormatNumber(dLon), LevelContext(levels, i));
    }
    w.Put<26>(code);
  } else {
    w.Put<26>(0x3FFFFFF);
  }
}

void RaiseNoCode(const char* descriptor, const char* element, const std::string& value,
                 const std::string& context) {
  std::string text = std::string("Значение не кодируется в BUFR: ") + element + " = " + value;
  if (!context.empty()) text += ", " + context;
  std::string where = descriptor;
  if (!context.empty()) where += ", " + context;
  Raise(ErrorKind::Range, text, where);
}

CloudCodes CloudTable(const std::string& group, bool invalid) {
  // A group that the readers' validity test would refuse is coded as not observed, also when
  // the flag says otherwise: its characters are used as numbers below.
  bool wellFormed = group.size() == 5 && IsDigit(group[0]);
  for (size_t i = 0; wellFormed && i < 5; ++i) {
    wellFormed = IsDigit(group[i]) || group[i] == '/';
  }
  if (invalid || !wellFormed) return {63, 15, 2047, 63, 63, 63};
  const char nh = group[0], cl = group[1], h = group[2], cm = group[3], ch = group[4];
  if (nh == '0') return {62, 0, 2047, 30, 20, 10};
  // Cloud base from the code figure h: metres 25, 75, 150 ... 2750, coded in tens of metres
  // above the reference -400 m.
  static constexpr uint32_t kBase[10] = {42, 48, 55, 65, 85, 120, 165, 215, 265, 315};
  const uint32_t base = h == '/' ? 2047 : kBase[h - '0'];
  if (nh == '9') return {5, 9, base, 62, 61, 60};
  uint32_t vs = 63;
  if (IsDigit1To9(cl)) {
    vs = 7;
  } else if (IsDigit1To9(cm)) {
    vs = 8;
  } else if (IsDigit1To9(ch)) {
    vs = 0;
  }
  return {vs,
          static_cast<uint32_t>(nh - '0'),
          base,
          cl == '/' ? 62u : static_cast<uint32_t>(cl - '0') + 30,
          cm == '/' ? 61u : static_cast<uint32_t>(cm - '0') + 20,
          ch == '/' ? 60u : static_cast<uint32_t>(ch - '0') + 10};
}

}  // namespace varsel::bufr_parts
