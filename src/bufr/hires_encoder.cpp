// The high-resolution TEMP encoder: Section 4 of one 3 09 057 message, written through the bit
// writer in the order of the sequence's expansion, inside the frame and bulletin file of
// message_frame.h.
//
// 3 09 057 = 3 01 150 (WIGOS identifier), 3 01 111 (station and sonde system), 3 01 128 (sonde
// metadata), 3 01 113 (launch time), 3 01 114 (station position), 3 02 049 (clouds), 0 22 043,
// then 1 01 000 / 0 31 002 over 3 03 056 (one replication a level) and 1 01 000 / 0 31 001
// over 3 03 051 (wind shear). In 3 03 056, 2 07 001 gives pressure and geopotential height one
// more decimal: pressure in whole Pa in 18 bits, height in 0.1 gpm in 21 bits (reference
// -10000).
#include "bufr/hires_encoder.h"

#include "bufr/encoder_parts.h"
#include "bufr/message_frame.h"
#include "util/error.h"
#include "util/fileio.h"

namespace varsel {
namespace {

using namespace bufr_parts;

// Section 1 of 3 09 057: 22 octets, the master table version that defines the sequence.
constexpr uint8_t kSection1Length = 22;
// Bits of Section 4 besides the levels: its 4-octet header, 3 01 150 (164), 3 01 111 (112),
// 3 01 128 (420), 3 01 113 (44), 3 01 114 (106), 3 02 049 (45), 0 22 043 (15), 0 31 002 (16)
// and the wind-shear factor 0 31 001 (8).
constexpr size_t kSection4FixedBits = 32 + 164 + 112 + 420 + 44 + 106 + 45 + 15 + 16 + 8;
// One 3 03 056 replication: 15 + 18 + 18 + 21 + 25 + 26 + 16 + 16 + 9 + 12 bits, 22 octets.
constexpr size_t kLevelBits = 176;

size_t Section4Length(size_t levelCount) {
  return (kSection4FixedBits + kLevelBits * levelCount + 7) / 8;
}

// A CCITT IA5 element of `chars` characters: the text left-aligned and filled with blanks.
void PutText(Writer& w, const std::string& text, size_t chars) {
  for (size_t i = 0; i < chars; ++i) {
    w.Put<8>(i < text.size() ? static_cast<uint8_t>(text[i]) : uint32_t{' '});
  }
}

void PutMissing(Writer& w, int bits) {
  while (bits > 0) {
    const int n = bits < 32 ? bits : 32;
    w.Put(n, AllOnes(n));
    bits -= n;
  }
}

void PutWigos(Writer& w, const WigosId& id) {
  // The parser keeps these in range; a hand-filled value is checked all the same.
  if (id.Series > kMaxWigosSeries) {
    RaiseNoCode("0 01 125", "серия идентификатора WIGOS", std::to_string(id.Series));
  }
  if (id.Issuer > kMaxWigosIssuer) {
    RaiseNoCode("0 01 126", "эмитент идентификатора WIGOS", std::to_string(id.Issuer));
  }
  if (id.IssueNumber > kMaxWigosIssueNumber) {
    RaiseNoCode("0 01 127", "номер выпуска идентификатора WIGOS", std::to_string(id.IssueNumber));
  }
  if (id.LocalId.empty() || id.LocalId.size() > kMaxWigosLocalIdLength) {
    RaiseNoCode("0 01 128", "локальный идентификатор WIGOS", "«" + id.LocalId + "»");
  }
  w.Put<4>(id.Series);
  w.Put<16>(id.Issuer);
  w.Put<16>(id.IssueNumber);
  PutText(w, id.LocalId, kMaxWigosLocalIdLength);
}

// 3 01 111: station identification and the sonde system.
void PutStationAndSystem(Writer& w, const HiResStation& st) {
  PutStationIdentity(w, st.StationInd);
  PutOctetValue<8>(w, st.RadiosondeType, "0 02 011", "тип радиозонда");
  PutOctetValue<4>(w, st.SolarCorrection, "0 02 013", "поправка на излучение (SolarCorrection)");
  PutOctetValue<7>(w, st.TrackingTechnique, "0 02 014", "способ слежения (TrackingTechnique)");
  PutOctetValue<4>(w, st.MeasuringEquipment, "0 02 003",
                  "тип измерительной аппаратуры (MeasuringEquipment)");
}

// 3 01 128: the sonde's serial and ascension numbers, balloon, sensors, software, reason for
// termination. None of it is in the station's files, so every element is missing.
void PutSondeMetadata(Writer& w) {
  static constexpr int kWidths[] = {
      160,  // 0 01 081 radiosonde serial number (20 characters)
      14,   // 0 01 082 radiosonde ascension number
      3,    // 0 01 083 radiosonde release number
      32,   // 0 01 095 observer identification (4 characters)
      4,    // 0 02 015 radiosonde completeness
      5,    // 0 02 016 radiosonde configuration
      5,    // 0 02 017 correction algorithms for humidity measurements
      6,    // 0 02 066 radiosonde ground receiving system
      15,   // 0 02 067 radiosonde operating frequency
      6,    // 0 02 080 balloon manufacturer
      5,    // 0 02 081 type of balloon
      12,   // 0 02 082 weight of balloon
      4,    // 0 02 083 type of balloon shelter
      4,    // 0 02 084 type of gas used in balloon
      13,   // 0 02 085 amount of gas used in balloon
      10,   // 0 02 086 balloon flight train length
      5,    // 0 02 095 type of pressure sensor
      5,    // 0 02 096 type of temperature sensor
      5,    // 0 02 097 type of humidity sensor
      2,    // 0 02 103 radome
      4,    // 0 02 191 geopotential height calculation
      96,   // 0 25 061 software identification and version number (12 characters)
      5,    // 0 35 035 reason for termination
  };
  for (int bits : kWidths) PutMissing(w, bits);
}

// A present value is coded (and refused when it has no coded form); a missing one is all ones.
template <int Bits>
VARSEL_BITS_INLINE void PutLevelOrMissing(Writer& w, float stored, double scale, double offset,
                                          const char* descriptor, const char* element,
                                          std::span<const TLevel> levels, size_t i) {
  if (Present(stored)) {
    PutLevelValue<Bits>(w, Round(static_cast<double>(stored) * scale) + offset, descriptor,
                        element, stored, levels, i);
  } else {
    w.Put<Bits>(AllOnes(Bits));
  }
}

// One 3 03 056 replication without the wind. Every coded value is computed in double from the
// stored single value, as in 3 09 052.
VARSEL_BITS_INLINE void PutLevelValues(Writer& w, const Origin& origin,
                                       DisplacementCode displacement,
                                       std::span<const TLevel> levels, size_t i) {
  const TLevel& level = levels[i];
  PutLevelTime(w, levels, i);
  w.Put<18>(SignificanceCode(level.Sig));
  // 2 07 001: whole Pa in 18 bits; 0.1 gpm in 21 bits above -1000 gpm.
  PutLevelOrMissing<18>(w, level.Pressure, 100.0, 0, "0 07 004", "давление", levels, i);
  PutLevelOrMissing<21>(w, level.Height, 10.0, 10000, "0 10 009", "геопотенциальная высота",
                        levels, i);
  PutDisplacement(w, origin, displacement, levels, i);
  PutLevelOrMissing<16>(w, level.Temperature, 100.0, 27315, "0 12 101", "температура", levels,
                        i);
  PutLevelOrMissing<16>(w, level.DewPoint, 100.0, 27315, "0 12 103", "точка росы", levels, i);
}

// One 3 03 056 replication a level; above the top of the wind sounding no wind is coded, as in
// the 3 09 052 message.
void PutLevels(Writer& w, const HiResAscent& a) {
  const std::span<const TLevel> levels = a.Levels;
  const Origin origin(a.Station.Lat, a.Station.Lon);
  size_t windLimit = levels.size();
  ForEachLevel(w, origin, levels, [&](Writer& local, size_t i, DisplacementCode displacement) {
    if (levels[i].Sig & sfWindTop) windLimit = i;
    PutLevelValues(local, origin, displacement, levels, i);
    PutWind(local, i <= windLimit, levels, i);
  });
}

void CheckLevelCount(size_t count) {
  if (count > kMaxHiResLevels) {
    Raise(ErrorKind::Range,
          "Слишком много уровней для BUFR высокого разрешения: " + std::to_string(count) +
              " (допустимо не больше " + std::to_string(kMaxHiResLevels) + ")",
          "LevelCount");
  }
}

}  // namespace

size_t HiResMessageLength(size_t levelCount) {
  return Section4Length(levelCount) + FrameLength(kSection1Length);
}

size_t WriteHiResMessage(const HiResAscent& a, std::span<uint8_t> buffer) {
  const size_t count = a.Levels.size();
  CheckLevelCount(count);
  const MessageFrame frame{.section1Length = kSection1Length,
                           .masterTableVersion = kHiResMasterTableVersion,
                           .sequence = 57,
                           .center = a.Station.Center,
                           .subCenter = a.Station.SubCenter,
                           .updateSeq = a.UpdateSeq,
                           .obsTime = a.ObsTime};
  return WriteMessage(frame, Section4Length(count), buffer, [&](Writer& w) {
    const HiResStation& st = a.Station;
    PutWigos(w, st.Wigos);
    PutStationAndSystem(w, st);
    PutSondeMetadata(w);
    // Milliseconds are dropped after rounding to the millisecond, so 59.9999 s is the next
    // minute.
    PutLaunchAndPosition(w, {st.Lat, st.Lon, st.GroundHeight, st.BarometerHeight, st.ReleaseHeight},
                         DecodeDateTime(a.LaunchTime));
    PutCloudsAndSea(w, a.CloudGroup, a.CloudGroupInvalid);
    w.Put<16>(static_cast<uint32_t>(count));
    PutLevels(w, a);
    w.Put<8>(0);  // no wind-shear levels
  });
}

std::string BuildHiResMessage(const HiResAscent& a) {
  CheckLevelCount(a.Levels.size());
  return BuildMessage(HiResMessageLength(a.Levels.size()),
                      [&](std::span<uint8_t> out) { WriteHiResMessage(a, out); });
}

std::string BuildHiResBulletin(const HiResAscent& a, const std::string& seqNum,
                               const std::string& heading) {
  CheckLevelCount(a.Levels.size());
  return BuildBulletin(seqNum, heading, HiResMessageLength(a.Levels.size()),
                       [&](std::span<uint8_t> out) { WriteHiResMessage(a, out); });
}

void EncodeHiResBufr(const HiResAscent& a, const std::string& seqNum, const std::string& heading,
                     const std::string& path) {
  // Built completely before the file is touched, so an encoding error leaves no file behind.
  AtomicWriteFile(path, BuildHiResBulletin(a, seqNum, heading));
}

}  // namespace varsel
