// The high-resolution TEMP encoder: Sections 0 to 5 of one 3 09 057 message, written through
// the bit writer in the order of the sequence's expansion, and the bulletin file around it.
//
// 3 09 057 = 3 01 150 (WIGOS identifier), 3 01 111 (station and sonde system), 3 01 128 (sonde
// metadata), 3 01 113 (launch time), 3 01 114 (station position), 3 02 049 (clouds), 0 22 043,
// then 1 01 000 / 0 31 002 over 3 03 056 (one replication a level) and 1 01 000 / 0 31 001
// over 3 03 051 (wind shear). In 3 03 056, 2 07 001 gives pressure and geopotential height one
// more decimal: pressure in whole Pa in 18 bits, height in 0.1 gpm in 21 bits (reference
// -10000).
#include "bufr/hires_encoder.h"

#include "bufr/encoder_parts.h"
#include "util/error.h"
#include "util/fileio.h"

namespace varsel {
namespace {

using namespace bufr_parts;

// Octets of Sections 0 (8), 1 (22), 3 (9) and 5 (4).
constexpr size_t kFixedSectionsLength = 43;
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
    PutValue(w.buffer, w.BytePos, w.BitPos, n, AllOnes(n));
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
  const uint32_t block = st.StationInd / 1000;
  // WMO block numbers are 01 to 99; 127 would read as "missing" and anything above would wrap.
  if (block >= 127) {
    RaiseNoCode("0 01 001", "номер блока станции", std::to_string(block),
                "индекс станции " + std::to_string(st.StationInd));
  }
  w.Put<7>(block);
  w.Put<10>(st.StationInd % 1000);
  PutMissing(w, 72);  // no ship or mobile station identifier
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

// One 3 03 056 replication a level, in the order of the sequence.
void PutLevels(Writer& w, const HiResAscent& a) {
  const std::span<const TLevel> levels = a.Levels;
  const double stationLat = a.Station.Lat, stationLon = a.Station.Lon;
  const Origin origin(stationLat, stationLon);
  // Above the top of the wind sounding no wind is coded, as in the 3 09 052 message.
  size_t windLimit = levels.size();
  for (size_t i = 0; i < levels.size(); ++i) {
    const TLevel& level = levels[i];
    // Every coded value is computed in double from the stored single value, as in 3 09 052.
    if (level.Time < 0) {
      w.Put<15>(0x7FFF);
    } else {
      PutLevelValue<15>(w, Round(level.Time) + 8192, "0 04 086", "время от выпуска", level.Time,
                        levels, i);
    }
    w.Put<18>(SignificanceCode(level.Sig));
    if (level.Sig & sfWindTop) windLimit = i;

    // 2 07 001: whole Pa in 18 bits; 0.1 gpm in 21 bits above -1000 gpm.
    PutLevelOrMissing<18>(w, level.Pressure, 100.0, 0, "0 07 004", "давление", levels, i);
    PutLevelOrMissing<21>(w, level.Height, 10.0, 10000, "0 10 009", "геопотенциальная высота",
                          levels, i);

    GeoPoint sonde{kNoPosition, kNoPosition};
    if (Present(level.Range) && Present(level.Azimuth) && Present(level.Elevation)) {
      const double distanceKm =
          static_cast<double>(level.Range) / 1000.0 * std::cos(level.Elevation * kDegToRad);
      sonde = origin.Destination(distanceKm, level.Azimuth);
    }
    if (sonde.Lat > kNoPosition) {
      const double dLat = sonde.Lat - stationLat;
      uint32_t code;
      if (!TryCode(Round(dLat * 100000) + 9000000, 25, code)) [[unlikely]] {
        RaiseNoCode("0 05 015", "смещение по широте", FormatNumber(dLat), LevelContext(levels, i));
      }
      w.Put<25>(code);
    } else {
      w.Put<25>(0x1FFFFFF);
    }
    if (sonde.Lon > kNoPosition) {
      const double dLon = LongitudeDifference(sonde.Lon, stationLon);
      uint32_t code;
      if (!TryCode(Round(dLon * 100000) + 18000000, 26, code)) [[unlikely]] {
        RaiseNoCode("0 06 015", "смещение по долготе", FormatNumber(dLon),
                    LevelContext(levels, i));
      }
      w.Put<26>(code);
    } else {
      w.Put<26>(0x3FFFFFF);
    }

    PutLevelOrMissing<16>(w, level.Temperature, 100.0, 27315, "0 12 101", "температура", levels,
                          i);
    PutLevelOrMissing<16>(w, level.DewPoint, 100.0, 27315, "0 12 103", "точка росы", levels, i);

    if (i <= windLimit && Present(level.WindDir) && Present(level.WindSpeed)) {
      PutLevelValue<9>(w, Round(static_cast<double>(level.WindDir)), "0 11 001",
                       "направление ветра", level.WindDir, levels, i);
      PutLevelValue<12>(w, Round(static_cast<double>(level.WindSpeed) * 10), "0 11 002",
                        "скорость ветра", level.WindSpeed, levels, i);
    } else {
      PutMissingWind(w.buffer, w.BytePos, w.BitPos);
    }
  }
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
  return Section4Length(levelCount) + kFixedSectionsLength;
}

size_t WriteHiResMessage(const HiResAscent& a, std::span<uint8_t> buffer) {
  const size_t count = a.Levels.size();
  CheckLevelCount(count);
  const size_t section4 = Section4Length(count);
  const size_t total = section4 + kFixedSectionsLength;
  if (buffer.size() < total) {
    Raise(ErrorKind::Range, "Буфер сообщения BUFR меньше сообщения (" +
                                std::to_string(buffer.size()) + " < " + std::to_string(total) +
                                " октетов)");
  }
  // Milliseconds are dropped after rounding to the millisecond, so 59.9999 s is the next minute.
  const DateParts obs = DecodeDateTime(a.ObsTime);
  const DateParts launch = DecodeDateTime(a.LaunchTime);

  Writer w{buffer.first(total)};
  // Section 0
  w.PutText4("BUFR");
  w.Put<24>(static_cast<uint32_t>(total));
  w.Put<8>(4);
  // Section 1
  w.Put<24>(22);
  w.Put<8>(0);  // master table: meteorology
  w.Put<16>(a.Station.Center);
  w.Put<16>(a.Station.SubCenter);
  PutOctetValue<8>(w, a.UpdateSeq, "BufrUpdateSeq", "номер обновления сообщения");
  w.Put<8>(0);    // no optional Section 2
  w.Put<8>(2);    // data category: vertical soundings other than satellite
  w.Put<8>(4);    // international sub-category: TEMP from fixed land stations
  w.Put<8>(255);  // local sub-category: not used
  w.Put<8>(kHiResMasterTableVersion);
  w.Put<8>(0);    // no local tables
  PutOctetValue<16>(w, static_cast<uint32_t>(obs.year), "typicalYear", "год срока наблюдения");
  w.Put<8>(static_cast<uint32_t>(obs.month));
  w.Put<8>(static_cast<uint32_t>(obs.day));
  w.Put<8>(static_cast<uint32_t>(obs.hour));
  w.Put<8>(static_cast<uint32_t>(obs.minute));
  w.Put<8>(static_cast<uint32_t>(obs.second));
  // Section 3
  w.Put<24>(9);
  w.Put<8>(0);
  w.Put<16>(1);    // one subset
  w.Put<8>(128);   // observed, not compressed
  w.Put<2>(3);     // descriptor 3 09 057
  w.Put<6>(9);
  w.Put<8>(57);
  // Section 4
  w.Put<24>(static_cast<uint32_t>(section4));
  w.Put<8>(0);
  PutWigos(w, a.Station.Wigos);
  PutStationAndSystem(w, a.Station);
  PutSondeMetadata(w);
  const HiResStation& st = a.Station;
  PutLaunchAndPosition(w, {st.Lat, st.Lon, st.GroundHeight, st.BarometerHeight, st.ReleaseHeight},
                       launch);
  PutCloudsAndSea(w, a.CloudGroup, a.CloudGroupInvalid);
  w.Put<16>(static_cast<uint32_t>(count));
  PutLevels(w, a);
  w.Put<8>(0);  // no wind-shear levels
  if (w.BitPos > 0) w.PutFill(8 - w.BitPos);
  // Section 5
  w.PutText4("7777");

  if (static_cast<size_t>(w.BytePos) != total || w.BitPos != 0) {
    Raise(ErrorKind::Range, "Длина сообщения BUFR не сошлась: " + std::to_string(w.BytePos) +
                                " вместо " + std::to_string(total) + " октетов");
  }
  return total;
}

std::string BuildHiResMessage(const HiResAscent& a) {
  CheckLevelCount(a.Levels.size());
  std::string message(HiResMessageLength(a.Levels.size()), '\0');
  WriteHiResMessage(a, std::span(reinterpret_cast<uint8_t*>(message.data()), message.size()));
  return message;
}

std::string BuildHiResBulletin(const HiResAscent& a, const std::string& seqNum,
                               const std::string& heading) {
  CheckBulletinEnvelope(seqNum, heading);
  CheckLevelCount(a.Levels.size());
  const size_t total = HiResMessageLength(a.Levels.size());
  std::string file;
  file.reserve(BulletinEnvelopeLength(seqNum, heading) + total);
  AppendBulletinHead(file, seqNum, heading);
  const size_t at = file.size();
  file.resize(at + total);
  WriteHiResMessage(a, std::span(reinterpret_cast<uint8_t*>(file.data()) + at, total));
  AppendBulletinTail(file);
  return file;
}

void EncodeHiResBufr(const HiResAscent& a, const std::string& seqNum, const std::string& heading,
                     const std::string& path) {
  // Built completely before the file is touched, so an encoding error leaves no file behind.
  AtomicWriteFile(path, BuildHiResBulletin(a, seqNum, heading));
}

}  // namespace varsel
