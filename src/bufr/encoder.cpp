// The BUFR TEMP encoder: Section 4 of one 3 09 052 message, written through the bit writer in
// the order of the sequence's expansion, inside the frame and bulletin file of message_frame.h.
#include "bufr/encoder.h"

#include "bufr/encoder_parts.h"
#include "bufr/message_frame.h"
#include "util/datetime.h"
#include "util/error.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {
namespace {

using namespace bufr_parts;

// Bits of Section 4: its 4-octet header, the station part (338), the wind-shear factor (8).
constexpr uint32_t kSection4FixedBits = 32 + 338 + 8;
constexpr uint32_t kLevelBits = 168;

constexpr char kSizeLimitText[] = "Превышен предел размера сообщения BUFR!";

// One level of 3 03 054 without the wind: time, significance, pressure, height, displacement,
// temperature and dew point. Every coded value is computed in double from the stored single
// value: float arithmetic would turn a pressure read as 588.55 (stored 588.5499878) into 5886
// instead of 5885.
VARSEL_BITS_INLINE void PutLevelValues(Writer& w, const Origin& origin,
                                       DisplacementCode displacement,
                                       std::span<const TLevel> levels, size_t i) {
  const TLevel& level = levels[i];
  PutLevelTime(w, levels, i);
  w.Put<18>(SignificanceCode(level.Sig));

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

  PutDisplacement(w, origin, displacement, levels, i);

  if (Present(level.Temperature)) {
    PutLevelValue<16>(w, Round(static_cast<double>(level.Temperature) * 100 + 27315),
                      "0 12 101", "температура", level.Temperature, levels, i);
  } else {
    w.Put<16>(0xFFFF);
  }
  if (Present(level.DewPoint)) {
    PutLevelValue<16>(w, Round(static_cast<double>(level.DewPoint) * 100 + 27315), "0 12 103",
                      "точка росы", level.DewPoint, levels, i);
  } else {
    w.Put<16>(0xFFFF);
  }
}

// Every level, the wind up to the top of the wind sounding.
void PutLevels(Writer& w, const SoundingRecord& rec) {
  const std::span<const TLevel> levels = std::span(rec.Levels).first(rec.LevelCount);
  const Origin origin(rec.StationLat, rec.StationLon);
  size_t windLimit = levels.size();
  ForEachLevel(w, origin, levels, [&](Writer& local, size_t i, DisplacementCode displacement) {
    if (levels[i].Sig & sfWindTop) windLimit = i;
    PutLevelValues(local, origin, displacement, levels, i);
    PutWind(local, i <= windLimit, levels, i);
  });
}

void PutStationPart(Writer& w, const SoundingRecord& rec, const DateParts& launch) {
  PutStationIdentity(w, rec.StationInd);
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

// Section 1 of 3 09 052: 23 octets, master table version 13.
constexpr uint8_t kSection1Length = 23;

MessageFrame FrameOf(const SoundingRecord& rec, const BufrEnvelope& env) {
  return {.section1Length = kSection1Length,
          .masterTableVersion = 13,
          .sequence = 52,
          .center = rec.Center,
          .subCenter = rec.SubCenter,
          .updateSeq = env.BufrUpdateSeq,
          .obsTime = rec.ObsTime};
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
  return BufrSection4Length(levelCount) + static_cast<uint32_t>(FrameLength(kSection1Length));
}

GeoPoint SondePosition(double stationLat, double stationLon, double distanceKm,
                       double azimuthDeg) {
  return Origin(stationLat, stationLon).Destination(distanceKm, azimuthDeg);
}

size_t WriteBufrMessage(const SoundingRecord& rec, const BufrEnvelope& env,
                        std::span<uint8_t> buffer) {
  const uint32_t count = rec.LevelCount;
  CheckSizeLimit(count);
  if (count > static_cast<uint32_t>(kMaxLevels)) {
    Raise(ErrorKind::Range,
          "Число уровней " + std::to_string(count) + " больше допустимого (" +
              std::to_string(kMaxLevels) + ")",
          "LevelCount");
  }
  return WriteMessage(FrameOf(rec, env), BufrSection4Length(count), buffer, [&](Writer& w) {
    // Milliseconds are dropped after rounding to the millisecond, so 59.9999 s is the next
    // minute.
    PutStationPart(w, rec, DecodeDateTime(rec.LaunchTime));
    PutLevels(w, rec);
    w.Put<8>(0);  // no wind-shear levels
  });
}

std::string BuildBufrMessage(const SoundingRecord& rec, const BufrEnvelope& env) {
  CheckSizeLimit(rec.LevelCount);
  return BuildMessage(BufrMessageLength(rec.LevelCount),
                      [&](std::span<uint8_t> out) { WriteBufrMessage(rec, env, out); });
}

std::string BuildBulletinFile(const SoundingRecord& rec, const BufrEnvelope& env) {
  CheckSizeLimit(rec.LevelCount);
  return BuildBulletin(env.BufrSeqNum, env.BufrHeading, BufrMessageLength(rec.LevelCount),
                       [&](std::span<uint8_t> out) { WriteBufrMessage(rec, env, out); });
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
