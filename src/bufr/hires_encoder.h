// Encodes a whole ascent, every level of it, as one BUFR edition 4 message in the WMO sequence
// 3 09 057 (TEMP high resolution, with the WIGOS station identifier), and stores it as a WMO
// bulletin with the same envelope as the 3 09 052 product. Written by hand like that encoder:
// no descriptor tables, the one sequence packed element by element with the bit writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bufr/wigos_id.h"
#include "station/record.h"
#include "util/datetime.h"

namespace varsel {

// Levels one message may carry; more are refused (the replication factor 0 31 002 could hold
// 65,534, but no ascent comes near this).
inline constexpr size_t kMaxHiResLevels = 30000;

// BUFR master table version of the message: the first that defines 3 09 057.
inline constexpr uint8_t kHiResMasterTableVersion = 31;

// What the station knows about itself and its sonde system.
struct HiResStation {
  uint32_t StationInd = 0;            // WMO index: block number x 1000 + station number
  double Lat = 0;                     // degrees, north positive
  double Lon = 0;                     // degrees, east positive
  double GroundHeight = 0;            // m above mean sea level (0 07 030)
  double BarometerHeight = 0;         // m above mean sea level (0 07 031)
  double ReleaseHeight = 0;           // m, height of the release point (0 07 007)
  WigosId Wigos;                      // 3 01 150
  uint16_t Center = 0;                // originating centre, Section 1
  uint16_t SubCenter = 0;             // originating sub-centre, Section 1
  uint16_t RadiosondeType = 0;        // 0 02 011, 0 to 255 (255: missing)
  // Code tables 0 02 013, 0 02 014 and 0 02 003; all ones of their width (15, 127, 15) codes
  // missing. The defaults are the values of the 3 09 052 product.
  uint16_t SolarCorrection = 5;       // 0 02 013, 0 to 15
  uint16_t TrackingTechnique = 3;     // 0 02 014, 0 to 127
  uint16_t MeasuringEquipment = 3;    // 0 02 003, 0 to 15
};

struct HiResAscent {
  HiResStation Station;
  DateTime ObsTime = 0;      // nominal observation time: Section 1's typical time
  DateTime LaunchTime = 0;   // 3 01 113
  uint16_t UpdateSeq = 0;    // Section 1's update sequence number, 0 to 255
  std::string CloudGroup;    // Nh CL h CM CH, as for 3 09 052
  bool CloudGroupInvalid = true;
  // Every level from the surface up, one 3 03 056 replication each; at most kMaxHiResLevels.
  std::span<const TLevel> Levels;
};

// Octets of the message for a level count: 164 + 22 x levels.
size_t HiResMessageLength(size_t levelCount);

// Writes the message of `ascent` into `buffer` from its first byte and returns its length
// (HiResMessageLength of the level count); earlier contents of `buffer` do not matter and
// nothing is allocated. Raises VarselError (Range) when there are more than kMaxHiResLevels
// levels (naming the count), when `buffer` is too small, or when a value has no coded form
// (naming the element, the value and the level).
size_t WriteHiResMessage(const HiResAscent& ascent, std::span<uint8_t> buffer);

// The message octets; raises as WriteHiResMessage.
std::string BuildHiResMessage(const HiResAscent& ascent);

// The bulletin file's bytes, with the envelope of the 3 09 052 product: SOH, CR CR LF,
// `seqNum`, CR CR LF, `heading`, CR CR LF, the message, CR CR LF, ETX. One allocation: the
// message is written in place. Raises as WriteHiResMessage, and when `seqNum` or `heading` is
// empty.
std::string BuildHiResBulletin(const HiResAscent& ascent, const std::string& seqNum,
                               const std::string& heading);

// Builds the bulletin and writes it to `path` atomically (temporary file, then rename). On any
// error no file is written or replaced.
void EncodeHiResBufr(const HiResAscent& ascent, const std::string& seqNum,
                     const std::string& heading, const std::string& path);

}  // namespace varsel
