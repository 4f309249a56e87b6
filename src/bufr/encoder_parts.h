// Pieces that the two TEMP encoders (3 09 052 and the high-resolution 3 09 057) share: the
// rounding of coded values, the bit cursor, the sonde's position from its track, the cloud and
// significance tables, the refusal of a value with no coded form, and the bulletin envelope.
// Internal to src/bufr.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>

#include "bufr/bit_writer.h"
#include "bufr/encoder.h"
#include "station/record.h"
#include "util/datetime.h"

namespace varsel::bufr_parts {

inline constexpr double kEarthRadiusKm = 6371.0;
inline constexpr double kDegToRad = std::numbers::pi / 180.0;
inline constexpr double kRadToDeg = 180.0 / std::numbers::pi;
inline constexpr double kNoPosition = -9999.0;

// Half to even, as RoundHalfEven, without its two library calls per element (a third of the
// time of a table ascent): adding and taking away 1.5 x 2^52 leaves no fraction bits, and the
// default rounding mode breaks ties to even. Strict IEEE arithmetic (no -ffast-math) keeps the
// pair from being folded away.
inline double Round(double x) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
  if (std::fabs(x) < 0x1p51) return (x + kShift) - kShift;
  return RoundHalfEven(x);
}

inline uint32_t AllOnes(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// The rounded coded value when it lies from 0 up to, but not including, the all-ones value of
// its width (all ones is the missing value); otherwise the caller raises.
inline bool TryCode(double rounded, int bits, uint32_t& out) {
  if (!(rounded >= 0.0 && rounded < static_cast<double>(AllOnes(bits)))) return false;
  out = static_cast<uint32_t>(rounded);
  return true;
}

// The write position in a message buffer; every element goes through the bit writer.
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

std::string FormatNumber(double v);
std::string FormatNumber(float v);

// A value that would be wrapped, clipped or read as "missing" is refused with a text that names
// the element and the value the operator can find in the ascent's files.
[[noreturn]] void RaiseNoCode(const char* descriptor, const char* element, const std::string& value,
                              const std::string& context = {});

// "уровень 12, высота 5480": a level as the operator finds it in the tables (numbered from 1,
// the surface).
std::string LevelContext(std::span<const TLevel> levels, size_t i);

// Code a station-part element; `shown` is the value as the operator knows it.
template <int Bits>
void PutStation(Writer& w, double rounded, const char* descriptor, const char* element,
                const std::string& shown) {
  uint32_t code;
  if (!TryCode(rounded, Bits, code)) RaiseNoCode(descriptor, element, shown);
  w.Put<Bits>(code);
}

// An octet of Section 1 or a code-table element, written as given: all ones is the element's
// missing value where it has one.
template <int Bits>
void PutOctetValue(Writer& w, uint32_t value, const char* descriptor, const char* element) {
  if (value > AllOnes(Bits)) RaiseNoCode(descriptor, element, std::to_string(value));
  w.Put<Bits>(value);
}

// A level's value in `Bits`, refused (naming the element, the value and the level) when it has
// no coded form.
template <int Bits>
VARSEL_BITS_INLINE void PutLevelValue(Writer& w, double rounded, const char* descriptor,
                                      const char* element, float stored,
                                      std::span<const TLevel> levels, size_t i) {
  uint32_t code;
  if (!TryCode(rounded, Bits, code)) [[unlikely]] {
    RaiseNoCode(descriptor, element, FormatNumber(stored), LevelContext(levels, i));
  }
  w.Put<Bits>(code);
}

// The station as 3 01 114 gives it.
struct StationPosition {
  double Lat, Lon, GroundHeight, BarometerHeight, ReleaseHeight;
};

// 3 01 113 (launch time) and 3 01 114 (station position and heights).
void PutLaunchAndPosition(Writer& w, const StationPosition& st, const DateParts& launch);

// 3 02 049 from the cloud group, and 0 22 043 (no sea temperature over land).
void PutCloudsAndSea(Writer& w, const std::string& cloudGroup, bool cloudGroupInvalid);

struct CloudCodes {
  uint32_t verticalSignificance, amount, baseHeight, low, middle, high;
};

// The six elements of 3 02 049 from the cloud group Nh CL h CM CH.
CloudCodes CloudTable(const std::string& group, bool invalid);

// Flag table 0 08 042 (bit 1 = 0x20000) from the level's significance bits (inline: one call
// a level).
inline uint32_t SignificanceCode(uint32_t sig) {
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

// Longitude difference the short way round, so that a sonde drifting across the 180th
// meridian is a small displacement, not one of almost 360 degrees.
inline double LongitudeDifference(double lon, double stationLon) {
  double d = lon - stationLon;
  if (d > 180.0) {
    d -= 360.0;
  } else if (d < -180.0) {
    d += 360.0;
  }
  return d;
}

// The WMO bulletin envelope: SOH, CR CR LF, sequence number, CR CR LF, heading, CR CR LF, the
// message, CR CR LF, ETX. Raises a range error when the sequence number or the heading is empty.
void CheckBulletinEnvelope(const std::string& seqNum, const std::string& heading);
// Octets of the envelope without the message.
size_t BulletinEnvelopeLength(const std::string& seqNum, const std::string& heading);
// The envelope up to the message; the message and AppendBulletinTail follow.
void AppendBulletinHead(std::string& out, const std::string& seqNum, const std::string& heading);
void AppendBulletinTail(std::string& out);

}  // namespace varsel::bufr_parts
