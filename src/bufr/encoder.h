// Encodes the sounding record as one BUFR edition 4 TEMP message (sequence 3 09 052) with the
// bit writer, and stores it as a WMO bulletin file. No BUFR library and no descriptor tables:
// the one sequence is written element by element in the order of its expansion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "station/dialogs.h"
#include "station/record.h"

namespace varsel {

// Section 4 may not exceed what its 3-octet length field is allowed to hold here.
inline constexpr uint32_t kMaxBufrSection4Length = 65535;

// Octets of Section 4 for a level count (168 bits a level, rounded up to whole octets).
uint32_t BufrSection4Length(uint32_t levelCount);
// Octets of the whole message: Section 4 plus the 44 octets of Sections 0, 1, 3 and 5.
uint32_t BufrMessageLength(uint32_t levelCount);

struct GeoPoint {
  double Lat = 0;  // degrees, north positive
  double Lon = 0;  // degrees, east positive, -180 to 180
};

// Where a sonde seen from the station stands: the destination point on a sphere of radius
// 6371 km, `distanceKm` away from the station along the bearing `azimuthDeg` (degrees
// clockwise from north).
GeoPoint SondePosition(double stationLat, double stationLon, double distanceKm, double azimuthDeg);

// What a bulletin carries besides the ascent: its WMO envelope and the message's update number.
struct BufrEnvelope {
  std::string BufrHeading;   // abbreviated heading, Windows-1251, not empty
  std::string BufrSeqNum;    // three digits, not empty
  uint16_t BufrUpdateSeq = 0;
};

// Writes the message of `rec` into `buffer` from its first byte and returns its length
// (BufrMessageLength(rec.LevelCount)). The buffer's earlier contents do not matter.
// Raises a range error when the message would be too large, when `LevelCount` exceeds the
// record's capacity, when `buffer` is too small, or when a value has no coded form (the
// error names the element, the level and the value).
size_t WriteBufrMessage(const SoundingRecord& rec, const BufrEnvelope& env,
                        std::span<uint8_t> buffer);

// The message octets of `rec`; raises as WriteBufrMessage.
std::string BuildBufrMessage(const SoundingRecord& rec, const BufrEnvelope& env);

// The bulletin file's bytes: SOH, CR CR LF, `BufrSeqNum`, CR CR LF, `BufrHeading`, CR CR LF,
// the message, CR CR LF, ETX. Raises as WriteBufrMessage, and a range error when the sequence
// number or the heading is empty.
std::string BuildBulletinFile(const SoundingRecord& rec, const BufrEnvelope& env);

// Writes the bulletin file of `rec` to `path` (atomically: temporary file then rename, so a
// failure never leaves a half-written file).
// false (after dialogs.Message("Превышен предел размера сообщения BUFR!")) when the size limit
// refuses the message, with no file touched; other failures raise VarselError (Range for a value
// with no coded form, naming the element, the level index/height and the value; InputOutput).
bool EncodeBufr(const SoundingRecord& rec, const BufrEnvelope& env, const std::string& path,
                OperatorDialogs& dialogs);

}  // namespace varsel
