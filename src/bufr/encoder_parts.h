// Pieces that the two TEMP encoders (3 09 052 and the high-resolution 3 09 057) share: the
// range check of coded values, the station part, the cloud and significance tables, the refusal of
// a value with no coded form, and the level elements both sequences code alike (time, the
// sonde's displacement from its track, wind). Sections 0, 1, 3 and 5 and the bulletin file are
// in message_frame.h. Internal to src/bufr.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bufr/bit_writer.h"
#include "bufr/encoder.h"
#include "bufr/sonde_position.h"
#include "station/record.h"
#include "util/datetime.h"

namespace varsel::bufr_parts {

inline uint32_t AllOnes(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// The rounded coded value when it lies from 0 up to, but not including, the all-ones value of
// its width (all ones is the missing value); otherwise the caller raises.
inline bool TryCode(double rounded, int bits, uint32_t& out) {
  if (!(rounded >= 0.0 && rounded < static_cast<double>(AllOnes(bits)))) return false;
  out = static_cast<uint32_t>(rounded);
  return true;
}

// Every element goes through the bit writer.
using Writer = BitWriter;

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
  w.PutFitting<Bits>(code);  // TryCode keeps it below all ones
}

// The station as 3 01 114 gives it.
struct StationPosition {
  double Lat, Lon, GroundHeight, BarometerHeight, ReleaseHeight;
};

// 0 01 001, 0 01 002 (block and station number of the index) and no ship or mobile station
// identifier (0 01 011, 9 octets missing).
void PutStationIdentity(Writer& w, uint32_t stationInd);

// 3 01 113 (launch time) and 3 01 114 (station position and heights).
void PutLaunchAndPosition(Writer& w, const StationPosition& st, const DateParts& launch);

// 3 02 049 from the cloud group, and 0 22 043 (no sea temperature over land).
void PutCloudsAndSea(Writer& w, const std::string& cloudGroup, bool cloudGroupInvalid);

struct CloudCodes {
  uint32_t verticalSignificance, amount, baseHeight, low, middle, high;
};

// The six elements of 3 02 049 from the cloud group Nh CL h CM CH.
CloudCodes CloudTable(const std::string& group, bool invalid);

// Flag table 0 08 042 (bit 1 = 0x20000) from the level's significance bits.
constexpr uint32_t SignificanceFlags(uint32_t sig) {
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

// SignificanceFlags of every combination of the nine low significance bits, made when the
// program is compiled: one look-up a level instead of nine tests.
inline constexpr std::array<uint32_t, 512> kLowSignificanceFlags = [] {
  std::array<uint32_t, 512> t{};
  for (uint32_t sig = 0; sig < t.size(); ++sig) t[sig] = SignificanceFlags(sig);
  return t;
}();
static_assert((sfSurface | sfStandard | sfTropopause | sfMaxWind | sfSigTemp | sfSigHum |
               sfSigWindDir | sfSigWindSpeed) < 512 && sfWindTop >= 512 && sfFixedHeight >= 512);

VARSEL_BITS_INLINE uint32_t SignificanceCode(uint32_t sig) {
  return kLowSignificanceFlags[sig & 511] | SignificanceFlags(sig & (sfWindTop | sfFixedHeight));
}

// 0 04 086: seconds since launch; a negative time is missing.
VARSEL_BITS_INLINE void PutLevelTime(Writer& w, std::span<const TLevel> levels, size_t i) {
  const float time = levels[i].Time;
  if (time < 0) {
    w.Put<15>(0x7FFF);
  } else {
    PutLevelValue<15>(w, Round(time) + 8192, "0 04 086", "время от выпуска", time, levels, i);
  }
}

// 0 05 015 and 0 06 015 by the library's trigonometry (Origin::Destination): the levels
// SettleDisplacements leaves, the refusals, and a track that gives no number (coded missing).
void PutDisplacementByLibrary(Writer& w, const Origin& origin, std::span<const TLevel> levels,
                              size_t i);

// 0 05 015 and 0 06 015: where the sonde stood, as displacements from the station in
// hundred-thousandths of a degree; missing without a whole track (range, azimuth, elevation).
VARSEL_BITS_INLINE void PutDisplacement(Writer& w, const Origin& origin, DisplacementCode code,
                                        std::span<const TLevel> levels, size_t i) {
  if (code.settled) [[likely]] {
    w.PutFitting<25>(code.lat);  // TryCode kept both below all ones
    w.PutFitting<26>(code.lon);
  } else {
    // Through a copy: `w` itself is never seen by a call that is not inlined (ForEachLevel).
    Writer copy = w;
    PutDisplacementByLibrary(copy, origin, levels, i);
    w = copy;
  }
}

// Calls put(local, i, code) for every level in order with its displacement code; the codes are
// computed a run of levels at a time, so that the levels' computations overlap. The levels are
// written through `local`, a copy of `w` that no call outside sees: its state can stay in
// registers, where an octet stored through the writer could otherwise be taken to change it.
template <class PutLevel>
VARSEL_BITS_INLINE void ForEachLevel(Writer& w, const Origin& origin,
                                     std::span<const TLevel> levels, PutLevel&& put) {
  Writer local = w;
  DisplacementCode codes[kDisplacementRun];
  for (size_t first = 0; first < levels.size(); first += kDisplacementRun) {
    const size_t n = std::min(kDisplacementRun, levels.size() - first);
    SettleDisplacements(origin, levels.subspan(first, n), codes);
    for (size_t j = 0; j < n; ++j) put(local, first + j, codes[j]);
  }
  w = local;
}

// One level's missing wind: 9 bits of 0x1FF and 12 bits of 0xFFF.
VARSEL_BITS_INLINE void PutMissingWind(Writer& w) {
  w.Put<9>(0x1FF);
  w.Put<12>(0xFFF);
}

// 0 11 001 and 0 11 002: the wind, coded up to the top of the wind sounding (`belowTop`) when
// both direction and speed are present; missing otherwise.
VARSEL_BITS_INLINE void PutWind(Writer& w, bool belowTop, std::span<const TLevel> levels,
                                size_t i) {
  const TLevel& level = levels[i];
  if (belowTop && Present(level.WindDir) && Present(level.WindSpeed)) {
    PutLevelValue<9>(w, Round(static_cast<double>(level.WindDir)), "0 11 001",
                     "направление ветра", level.WindDir, levels, i);
    PutLevelValue<12>(w, Round(static_cast<double>(level.WindSpeed) * 10), "0 11 002",
                      "скорость ветра", level.WindSpeed, levels, i);
  } else {
    PutMissingWind(w);
  }
}

}  // namespace varsel::bufr_parts
