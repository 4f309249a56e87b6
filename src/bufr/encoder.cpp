// The BUFR TEMP encoder: Sections 0 to 5 of one 3 09 052 message, written through the bit
// writer in the order of the sequence's expansion, and the bulletin file around it.
#include "bufr/encoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

#include "bufr/bit_writer.h"
#include "util/datetime.h"
#include "util/error.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {
namespace {

constexpr double kEarthRadiusKm = 6371.0;
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kNoPosition = -9999.0;

// Octets of Sections 0 (8), 1 (23), 3 (9) and 5 (4).
constexpr uint32_t kFixedSectionsLength = 44;
// Bits of Section 4: its 4-octet header, the station part (338), the wind-shear factor (8).
constexpr uint32_t kSection4FixedBits = 32 + 338 + 8;
constexpr uint32_t kLevelBits = 168;

constexpr char kSizeLimitText[] = "Превышен предел размера сообщения BUFR!";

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

// A value that would be wrapped, clipped or read as "missing" is refused with a text that names
// the element and the value the operator can find in the ascent's files.
[[noreturn]] void RaiseNoCode(const char* descriptor, const char* element, const std::string& value,
                              const std::string& context = {}) {
  std::string text = std::string("Значение не кодируется в BUFR: ") + element + " = " + value;
  if (!context.empty()) text += ", " + context;
  std::string where = descriptor;
  if (!context.empty()) where += ", " + context;
  Raise(ErrorKind::Range, text, where);
}

std::string LevelContext(const SoundingRecord& rec, uint32_t i) {
  // Levels are numbered from 1 (the surface) as the operator counts them in the tables.
  const TLevel& level = rec.Levels[i];
  std::string s = "уровень " + std::to_string(i + 1) + ", высота ";
  s += Present(level.Height) ? FormatNumber(level.Height) : std::string("не задана");
  return s;
}

// Half to even, as RoundHalfEven, without its two library calls per element (a third of the
// time of a table ascent): adding and taking away 1.5 x 2^52 leaves no fraction bits, and the
// default rounding mode breaks ties to even. Strict IEEE arithmetic (no -ffast-math) keeps the
// pair from being folded away.
inline double Round(double x) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
  if (std::fabs(x) < 0x1p51) return (x + kShift) - kShift;
  return RoundHalfEven(x);
}

uint32_t AllOnes(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// The rounded coded value when it lies from 0 up to, but not including, the all-ones value of
// its width (all ones is the missing value); otherwise the caller raises.
bool TryCode(double rounded, int bits, uint32_t& out) {
  if (!(rounded >= 0.0 && rounded < static_cast<double>(AllOnes(bits)))) return false;
  out = static_cast<uint32_t>(rounded);
  return true;
}

struct Writer {
  std::span<uint8_t> buffer;
  int32_t BytePos = 0;
  int32_t BitPos = 0;
  template <int Bits>
  VARSEL_BITS_INLINE void Put(uint32_t value) {
    PutValue<Bits>(buffer, BytePos, BitPos, value);
  }
  void PutFill(int bits) { PutValue(buffer, BytePos, BitPos, bits, 0); }
  void PutText4(const char* text) {
    PutBits(buffer, BytePos, BitPos, 32, 4, reinterpret_cast<const uint8_t*>(text));
  }
};

// Code a station-part element; `shown` is the value as the operator knows it.
template <int Bits>
void PutStation(Writer& w, double rounded, const char* descriptor, const char* element,
                const std::string& shown) {
  uint32_t code;
  if (!TryCode(rounded, Bits, code)) RaiseNoCode(descriptor, element, shown);
  w.Put<Bits>(code);
}

// An octet of Section 1 or a code-table element with no missing meaning of its own.
template <int Bits>
void PutOctetValue(Writer& w, uint32_t value, const char* descriptor, const char* element) {
  if (value > AllOnes(Bits)) RaiseNoCode(descriptor, element, std::to_string(value));
  w.Put<Bits>(value);
}

struct CloudCodes {
  uint32_t verticalSignificance, amount, baseHeight, low, middle, high;
};

bool IsDigit1To9(char c) { return c >= '1' && c <= '9'; }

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

// Flag table 0 08 042 (bit 1 = 0x20000) from the level's significance bits.
uint32_t SignificanceCode(uint32_t sig) {
  uint32_t v = 0;
  if (sig & sfSurface) v |= 0x20000;
  if (sig & sfStandard) v |= 0x10000;
  if (sig & sfTropopause) v |= 0x8000;
  if (sig & sfMaxWind) v |= 0x4000 | 0x800;  // a maximum wind is also a significant wind
  if (sig & sfSigTemp) v |= 0x2000;
  if (sig & sfSigHum) v |= 0x1000;
  if (sig & (sfSigWindDir | sfSigWindSpeed)) v |= 0x800;
  if (sig & sfWindTop) v |= 0x10;
  if (sig & sfFixedHeight) v |= 0x2;
  return v;
}

// The station's trigonometry is the same for every level; computed once per message.
struct Origin {
  double sinPhi1, cosPhi1, lambda1;
  explicit Origin(double latDeg, double lonDeg)
      : sinPhi1(std::sin(latDeg * kDegToRad)),
        cosPhi1(std::cos(latDeg * kDegToRad)),
        lambda1(lonDeg * kDegToRad) {}

  GeoPoint Destination(double distanceKm, double azimuthDeg) const {
    const double theta = azimuthDeg * kDegToRad;
    const double delta = distanceKm / kEarthRadiusKm;
    const double sinTheta = std::sin(theta), cosTheta = std::cos(theta);
    const double sinDelta = std::sin(delta), cosDelta = std::cos(delta);
    const double sinPhi2 =
        std::clamp(sinPhi1 * cosDelta + cosPhi1 * sinDelta * cosTheta, -1.0, 1.0);
    const double phi2 = std::asin(sinPhi2);
    // cos(arcsin s) without two more library calls; exactly 0 only at a pole.
    const double cosPhi2 = std::sqrt((1.0 - sinPhi2) * (1.0 + sinPhi2));
    double lambda2 = lambda1;
    if (cosPhi2 != 0.0) {
      // Law of sines on the spherical triangle: the sonde stays well within a quarter circle
      // of longitude, where arcsin gives the right branch.
      const double ratio = std::clamp(sinTheta * sinDelta / cosPhi2, -1.0, 1.0);
      lambda2 = std::asin(ratio) + lambda1 + std::numbers::pi;
      if (lambda2 > 2 * std::numbers::pi) lambda2 -= 2 * std::numbers::pi;
      lambda2 -= std::numbers::pi;
    }
    GeoPoint p{phi2 * kRadToDeg, lambda2 * kRadToDeg};
    if (p.Lon < -180.0) p.Lon += 360.0;
    return p;
  }
};

template <int Bits>
VARSEL_BITS_INLINE void PutLevelValue(Writer& w, double rounded, const char* descriptor,
                                      const char* element, float stored,
                                      const SoundingRecord& rec, uint32_t i) {
  uint32_t code;
  if (!TryCode(rounded, Bits, code)) [[unlikely]] {
    RaiseNoCode(descriptor, element, FormatNumber(stored), LevelContext(rec, i));
  }
  w.Put<Bits>(code);
}

void PutLevels(Writer& w, const SoundingRecord& rec) {
  const Origin origin(rec.StationLat, rec.StationLon);
  const uint32_t count = rec.LevelCount;
  uint32_t windLimit = count;
  for (uint32_t i = 0; i < count; ++i) {
    const TLevel& level = rec.Levels[i];
    // Every coded value is computed in double from the stored single value: float arithmetic
    // would turn a pressure read as 588.55 (stored 588.5499878) into 5886 instead of 5885.
    const double time = level.Time;
    if (time < 0) {
      w.Put<15>(0x7FFF);
    } else {
      PutLevelValue<15>(w, Round(time) + 8192, "0 04 086", "время от выпуска", level.Time,
                    rec, i);
    }
    w.Put<18>(SignificanceCode(level.Sig));
    if (level.Sig & sfWindTop) windLimit = i;

    const double pressure = level.Pressure;
    // A negative pressure (the missing value among them) has no coded form at all.
    const double pressureCode = pressure >= 0 ? Round(pressure * 10) : -1.0;
    PutLevelValue<14>(w, pressureCode, "0 07 004", "давление", level.Pressure, rec, i);

    if (Present(level.Height)) {
      PutLevelValue<17>(w, Round(static_cast<double>(level.Height)) + 1000, "0 10 009",
                    "геопотенциальная высота", level.Height, rec, i);
    } else {
      w.Put<17>(0x1FFFF);
    }

    GeoPoint sonde{kNoPosition, kNoPosition};
    if (Present(level.Range) && Present(level.Azimuth) && Present(level.Elevation)) {
      const double distanceKm =
          static_cast<double>(level.Range) / 1000.0 * std::cos(level.Elevation * kDegToRad);
      sonde = origin.Destination(distanceKm, level.Azimuth);
    }
    if (sonde.Lat > kNoPosition) {
      const double dLat = sonde.Lat - rec.StationLat;
      uint32_t code;
      if (!TryCode(Round(dLat * 100000) + 9000000, 25, code)) [[unlikely]] {
        RaiseNoCode("0 05 015", "смещение по широте", FormatNumber(dLat), LevelContext(rec, i));
      }
      w.Put<25>(code);
    } else {
      w.Put<25>(0x1FFFFFF);
    }
    if (sonde.Lon > kNoPosition) {
      // Measured the short way round, so that a sonde drifting across the 180th meridian is a
      // small displacement, not one of almost 360 degrees.
      double dLon = sonde.Lon - rec.StationLon;
      if (dLon > 180.0) {
        dLon -= 360.0;
      } else if (dLon < -180.0) {
        dLon += 360.0;
      }
      uint32_t code;
      if (!TryCode(Round(dLon * 100000) + 18000000, 26, code)) [[unlikely]] {
        RaiseNoCode("0 06 015", "смещение по долготе", FormatNumber(dLon), LevelContext(rec, i));
      }
      w.Put<26>(code);
    } else {
      w.Put<26>(0x3FFFFFF);
    }

    if (Present(level.Temperature)) {
      PutLevelValue<16>(w, Round(static_cast<double>(level.Temperature) * 100 + 27315),
                    "0 12 101", "температура", level.Temperature, rec, i);
    } else {
      w.Put<16>(0xFFFF);
    }
    if (Present(level.DewPoint)) {
      PutLevelValue<16>(w, Round(static_cast<double>(level.DewPoint) * 100 + 27315),
                    "0 12 103", "точка росы", level.DewPoint, rec, i);
    } else {
      w.Put<16>(0xFFFF);
    }

    if (i <= windLimit && Present(level.WindDir) && Present(level.WindSpeed)) {
      PutLevelValue<9>(w, Round(static_cast<double>(level.WindDir)), "0 11 001",
                    "направление ветра", level.WindDir, rec, i);
      PutLevelValue<12>(w, Round(static_cast<double>(level.WindSpeed) * 10), "0 11 002",
                    "скорость ветра", level.WindSpeed, rec, i);
    } else {
      PutMissingWind(w.buffer, w.BytePos, w.BitPos);
    }
  }
}

void PutStationPart(Writer& w, const SoundingRecord& rec, const DateParts& launch) {
  const uint32_t block = rec.StationInd / 1000;
  // WMO block numbers are 01 to 99; 127 would read as "missing" and anything above would wrap.
  if (block >= 127) {
    RaiseNoCode("0 01 001", "номер блока станции", std::to_string(block),
                "индекс станции " + std::to_string(rec.StationInd));
  }
  w.Put<7>(block);
  w.Put<10>(rec.StationInd % 1000);
  for (int i = 0; i < 9; ++i) w.Put<8>(0xFF);  // no ship or mobile station identifier
  PutOctetValue<8>(w, rec.RadiosondeType, "0 02 011", "тип радиозонда");
  w.Put<4>(5);   // solar and infrared radiation correction
  w.Put<7>(3);   // tracking technique
  w.Put<4>(3);   // type of measuring equipment
  w.Put<5>(18);  // time significance: launch time
  PutStation<12>(w, launch.year, "0 04 001", "год выпуска", std::to_string(launch.year));
  w.Put<4>(static_cast<uint32_t>(launch.month));
  w.Put<6>(static_cast<uint32_t>(launch.day));
  w.Put<5>(static_cast<uint32_t>(launch.hour));
  w.Put<6>(static_cast<uint32_t>(launch.minute));
  w.Put<6>(static_cast<uint32_t>(launch.second));
  PutStation<25>(w, Round(rec.StationLat * 100000) + 9000000, "0 05 001", "широта станции",
             FormatNumber(rec.StationLat));
  PutStation<26>(w, Round(rec.StationLon * 100000) + 18000000, "0 06 001",
             "долгота станции", FormatNumber(rec.StationLon));
  PutStation<17>(w, Round(rec.StationGroundHeight * 10) + 4000, "0 07 030",
             "высота станции над уровнем моря", FormatNumber(rec.StationGroundHeight));
  PutStation<17>(w, Round(rec.StationBarometerHeight * 10) + 4000, "0 07 031",
             "высота барометра над уровнем моря", FormatNumber(rec.StationBarometerHeight));
  PutStation<17>(w, Round(rec.StationRSReleaseHeight) + 1000, "0 07 007",
             "высота точки выпуска", FormatNumber(rec.StationRSReleaseHeight));
  w.Put<4>(15);  // station elevation quality mark: missing

  const CloudCodes cloud = CloudTable(rec.CloudGroup, rec.CloudGroupInvalid);
  w.Put<6>(cloud.verticalSignificance);
  w.Put<4>(cloud.amount);
  w.Put<11>(cloud.baseHeight);
  w.Put<6>(cloud.low);
  w.Put<6>(cloud.middle);
  w.Put<6>(cloud.high);
  w.Put<6>(63);        // vertical significance: missing
  w.Put<15>(0x7FFF);   // sea or water temperature: missing
  w.Put<16>(rec.LevelCount);
}

void CheckEnvelope(const BufrEnvelope& env) {
  if (env.BufrSeqNum.empty()) {
    Raise(ErrorKind::Range, "Не задан порядковый номер бюллетеня BUFR", "BufrSeqNum");
  }
  if (env.BufrHeading.empty()) {
    Raise(ErrorKind::Range, "Не задан заголовок бюллетеня BUFR", "BufrHeading");
  }
}

constexpr std::string_view kCrCrLf = "\r\r\n";

// The envelope up to the message; the message and the trailer follow.
void AppendEnvelopeHead(std::string& out, const BufrEnvelope& env) {
  out += '\x01';
  out += kCrCrLf;
  out += env.BufrSeqNum;
  out += kCrCrLf;
  out += env.BufrHeading;
  out += kCrCrLf;
}

size_t EnvelopeLength(const BufrEnvelope& env) {
  return 1 + 3 + env.BufrSeqNum.size() + 3 + env.BufrHeading.size() + 3 + 3 + 1;
}

void CheckSizeLimit(uint32_t levelCount) {
  if (BufrSection4Length(levelCount) > kMaxBufrSection4Length) {
    Raise(ErrorKind::Range, kSizeLimitText);
  }
}

}  // namespace

uint32_t BufrSection4Length(uint32_t levelCount) {
  const uint64_t bits = kSection4FixedBits + uint64_t{kLevelBits} * levelCount;
  return static_cast<uint32_t>((bits + 7) / 8);
}

uint32_t BufrMessageLength(uint32_t levelCount) {
  return BufrSection4Length(levelCount) + kFixedSectionsLength;
}

GeoPoint SondePosition(double stationLat, double stationLon, double distanceKm,
                       double azimuthDeg) {
  return Origin(stationLat, stationLon).Destination(distanceKm, azimuthDeg);
}

void PutMissingWind(std::span<uint8_t> buffer, int32_t& bytePos, int32_t& bitPos) {
  static constexpr uint8_t kDirection[2] = {0x01, 0xFF};
  static constexpr uint8_t kSpeed[2] = {0x0F, 0xFF};
  PutBits(buffer, bytePos, bitPos, 9, 2, kDirection);
  PutBits(buffer, bytePos, bitPos, 12, 2, kSpeed);
}

size_t WriteBufrMessage(const SoundingRecord& rec, const BufrEnvelope& env,
                        std::span<uint8_t> buffer) {
  const uint32_t count = rec.LevelCount;
  CheckSizeLimit(count);
  const uint32_t section4 = BufrSection4Length(count);
  if (count > static_cast<uint32_t>(kMaxLevels)) {
    Raise(ErrorKind::Range,
          "Число уровней " + std::to_string(count) + " больше допустимого (" +
              std::to_string(kMaxLevels) + ")",
          "LevelCount");
  }
  const uint32_t total = section4 + kFixedSectionsLength;
  if (buffer.size() < total) {
    Raise(ErrorKind::Range, "Буфер сообщения BUFR меньше сообщения (" +
                                std::to_string(buffer.size()) + " < " + std::to_string(total) +
                                " октетов)");
  }

  // Milliseconds are dropped after rounding to the millisecond, so 59.9999 s is the next minute.
  const DateParts obs = DecodeDateTime(rec.ObsTime);
  const DateParts launch = DecodeDateTime(rec.LaunchTime);

  Writer w{buffer.first(total)};
  // Section 0
  w.PutText4("BUFR");
  w.Put<24>(total);
  w.Put<8>(4);
  // Section 1
  w.Put<24>(23);
  w.Put<8>(0);  // master table: meteorology
  w.Put<16>(rec.Center);
  w.Put<16>(rec.SubCenter);
  PutOctetValue<8>(w, env.BufrUpdateSeq, "BufrUpdateSeq", "номер обновления сообщения");
  w.Put<8>(0);    // no optional Section 2
  w.Put<8>(2);    // data category: vertical soundings other than satellite
  w.Put<8>(4);    // international sub-category: TEMP from fixed land stations
  w.Put<8>(255);  // local sub-category: not used
  w.Put<8>(13);   // master table version
  w.Put<8>(0);    // no local tables
  PutOctetValue<16>(w, static_cast<uint32_t>(obs.year), "typicalYear", "год срока наблюдения");
  w.Put<8>(static_cast<uint32_t>(obs.month));
  w.Put<8>(static_cast<uint32_t>(obs.day));
  w.Put<8>(static_cast<uint32_t>(obs.hour));
  w.Put<8>(static_cast<uint32_t>(obs.minute));
  w.Put<8>(static_cast<uint32_t>(obs.second));
  w.Put<8>(22);  // octet for local use; the section is 23 octets
  // Section 3
  w.Put<24>(9);
  w.Put<8>(0);
  w.Put<16>(1);    // one subset
  w.Put<8>(128);   // observed, not compressed
  w.Put<2>(3);     // descriptor 3 09 052
  w.Put<6>(9);
  w.Put<8>(52);
  // Section 4
  w.Put<24>(section4);
  w.Put<8>(0);
  PutStationPart(w, rec, launch);
  PutLevels(w, rec);
  w.Put<8>(0);  // no wind-shear levels
  if (w.BitPos > 0) w.PutFill(8 - w.BitPos);
  // Section 5
  w.PutText4("7777");

  if (static_cast<uint32_t>(w.BytePos) != total || w.BitPos != 0) {
    Raise(ErrorKind::Range, "Длина сообщения BUFR не сошлась: " + std::to_string(w.BytePos) +
                                " вместо " + std::to_string(total) + " октетов");
  }
  return total;
}

std::string BuildBufrMessage(const SoundingRecord& rec, const BufrEnvelope& env) {
  CheckSizeLimit(rec.LevelCount);
  std::string message(BufrMessageLength(rec.LevelCount), '\0');
  WriteBufrMessage(rec, env,
                   std::span(reinterpret_cast<uint8_t*>(message.data()), message.size()));
  return message;
}

std::string BuildBulletinFile(const SoundingRecord& rec, const BufrEnvelope& env) {
  CheckSizeLimit(rec.LevelCount);
  CheckEnvelope(env);
  // The message is written in place between the envelope's pieces.
  const uint32_t total = BufrMessageLength(rec.LevelCount);
  std::string file;
  file.reserve(EnvelopeLength(env) + total);
  AppendEnvelopeHead(file, env);
  const size_t at = file.size();
  file.resize(at + total);
  WriteBufrMessage(rec, env, std::span(reinterpret_cast<uint8_t*>(file.data()) + at, total));
  file += kCrCrLf;
  file += '\x03';
  return file;
}

bool EncodeBufr(const SoundingRecord& rec, const BufrEnvelope& env, const std::string& path,
                OperatorDialogs& dialogs) {
  if (BufrSection4Length(rec.LevelCount) > kMaxBufrSection4Length) {
    dialogs.Message(kSizeLimitText);
    return false;
  }
  // The whole file is built before it is written, so an encoding error never leaves a file
  // behind.
  AtomicWriteFile(path, BuildBulletinFile(rec, env));
  return true;
}

}  // namespace varsel
