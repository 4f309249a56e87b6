// The BUFR TEMP encoder: Sections 0 to 5 of one 3 09 052 message, written through the bit
// writer in the order of the sequence's expansion, and the bulletin file around it.
#include "bufr/encoder.h"

#include "bufr/bit_writer.h"
#include "bufr/encoder_parts.h"
#include "util/datetime.h"
#include "util/error.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {
namespace {

using namespace bufr_parts;

// Octets of Sections 0 (8), 1 (23), 3 (9) and 5 (4).
constexpr uint32_t kFixedSectionsLength = 44;
// Bits of Section 4: its 4-octet header, the station part (338), the wind-shear factor (8).
constexpr uint32_t kSection4FixedBits = 32 + 338 + 8;
constexpr uint32_t kLevelBits = 168;

constexpr char kSizeLimitText[] = "Превышен предел размера сообщения BUFR!";

void PutLevels(Writer& w, const SoundingRecord& rec) {
  const std::span<const TLevel> levels(rec.Levels);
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
                    levels, i);
    }
    w.Put<18>(SignificanceCode(level.Sig));
    if (level.Sig & sfWindTop) windLimit = i;

    const double pressure = level.Pressure;
    // A negative pressure (the missing value among them) has no coded form at all.
    const double pressureCode = pressure >= 0 ? Round(pressure * 10) : -1.0;
    PutLevelValue<14>(w, pressureCode, "0 07 004", "давление", level.Pressure, levels, i);

    if (Present(level.Height)) {
      PutLevelValue<17>(w, Round(static_cast<double>(level.Height)) + 1000, "0 10 009",
                    "геопотенциальная высота", level.Height, levels, i);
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
        RaiseNoCode("0 05 015", "смещение по широте", FormatNumber(dLat), LevelContext(levels, i));
      }
      w.Put<25>(code);
    } else {
      w.Put<25>(0x1FFFFFF);
    }
    if (sonde.Lon > kNoPosition) {
      const double dLon = LongitudeDifference(sonde.Lon, rec.StationLon);
      uint32_t code;
      if (!TryCode(Round(dLon * 100000) + 18000000, 26, code)) [[unlikely]] {
        RaiseNoCode("0 06 015", "смещение по долготе", FormatNumber(dLon), LevelContext(levels, i));
      }
      w.Put<26>(code);
    } else {
      w.Put<26>(0x3FFFFFF);
    }

    if (Present(level.Temperature)) {
      PutLevelValue<16>(w, Round(static_cast<double>(level.Temperature) * 100 + 27315),
                    "0 12 101", "температура", level.Temperature, levels, i);
    } else {
      w.Put<16>(0xFFFF);
    }
    if (Present(level.DewPoint)) {
      PutLevelValue<16>(w, Round(static_cast<double>(level.DewPoint) * 100 + 27315),
                    "0 12 103", "точка росы", level.DewPoint, levels, i);
    } else {
      w.Put<16>(0xFFFF);
    }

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
  PutOctetValue<4>(w, rec.SolarCorrection, "0 02 013", "поправка на радиацию (SolarCorrection)");
  PutOctetValue<7>(w, rec.TrackingTechnique, "0 02 014",
                   "система слежения (TrackingTechnique)");
  PutOctetValue<4>(w, rec.MeasuringEquipment, "0 02 003",
                   "тип измерительного оборудования (MeasuringEquipment)");
  PutLaunchAndPosition(w,
                       {rec.StationLat, rec.StationLon, rec.StationGroundHeight,
                        rec.StationBarometerHeight, rec.StationRSReleaseHeight},
                       launch);
  PutCloudsAndSea(w, rec.CloudGroup, rec.CloudGroupInvalid);
  w.Put<16>(rec.LevelCount);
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
  CheckBulletinEnvelope(env.BufrSeqNum, env.BufrHeading);
  // The message is written in place between the envelope's pieces.
  const uint32_t total = BufrMessageLength(rec.LevelCount);
  std::string file;
  file.reserve(BulletinEnvelopeLength(env.BufrSeqNum, env.BufrHeading) + total);
  AppendBulletinHead(file, env.BufrSeqNum, env.BufrHeading);
  const size_t at = file.size();
  file.resize(at + total);
  WriteBufrMessage(rec, env, std::span(reinterpret_cast<uint8_t*>(file.data()) + at, total));
  AppendBulletinTail(file);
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
