// The sounding record: the one in-memory model of the station and of the ascent being sent.
// Plain data: the start-up reading fills the station, the ascent choice the ascent, the
// readers the loaded levels; the BUFR encoder reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "util/datetime.h"

namespace varsel {

inline constexpr float kMissing = -9999.0f;
inline constexpr int kMaxLevels = 2000;

// Significance bits of TLevel::Sig.
enum Sig : uint32_t {
  sfSurface = 0x1,
  sfStandard = 0x2,
  sfTropopause = 0x4,
  sfMaxWind = 0x10,
  sfSigTemp = 0x20,
  sfSigHum = 0x40,
  sfSigWindDir = 0x80,
  sfSigWindSpeed = 0x100,
  sfWindTop = 0x8000,
  sfFixedHeight = 0x10000,
  // A TAE-3 line without any mark: a plain level of the ascent. It keeps the wind bits, as
  // its BUFR coding always had them; what is shown of it reads this bit.
  sfUnmarked = 0x20000,
};

inline constexpr std::array<int, 16> StandardLevels = {1000, 925, 850, 700, 500, 400, 300, 250,
                                                       200,  150, 100, 70,  50,  30,  20,  10};

// One level; single-precision fields as the station's tools store them, -9999.0 when missing.
struct TLevel {
  float Time = kMissing;       // s since launch; 0 on the surface level
  float Range = kMissing;      // slant range, m
  float Height = kMissing;     // geopotential height, gpm
  float Pressure = kMissing;   // hPa
  float Azimuth = kMissing;    // degrees clockwise from north
  float Elevation = kMissing;  // degrees
  float WindDir = kMissing;    // degrees; 0 calm, 360 north
  float WindSpeed = kMissing;  // m/s
  float Temperature = kMissing;  // degrees Celsius
  float Humidity = kMissing;     // %
  float DewPoint = kMissing;     // degrees Celsius
  uint32_t Sig = 0;
};

inline bool Present(float v) { return v > kMissing; }

struct SoundingRecord {
  // Station and configuration values (start-up).
  double StationLat = 0;
  double StationLon = 0;
  double StationBarometerHeight = 0;
  double StationGroundHeight = 0;
  double StationRSReleaseHeight = 0;
  uint32_t StationInd = 0;
  std::string StationIndText;  // at most 5 characters
  uint16_t Center = 0;
  uint16_t SubCenter = 0;
  bool ShortName = true;
  std::string CCCC;
  uint8_t SoundingSystem = 0;  // 0..7
  // The station's sonde system (code tables 0 02 013, 0 02 014, 0 02 003), in every BUFR
  // product; [BUFR] SolarCorrection, TrackingTechnique, MeasuringEquipment.
  uint16_t SolarCorrection = 5;     // 0..15
  uint16_t TrackingTechnique = 3;   // 0..127
  uint16_t MeasuringEquipment = 3;  // 0..15

  // Ascent values (ascent choice).
  std::string AscentPath;  // native path of the .info file
  DateTime LaunchTime = 0;
  DateTime ObsTime = 0;
  DateTime LayerTime = 0;

  // Loaded data (readers).
  uint16_t RadiosondeType = 0;  // the chosen WMO type, or the profile's own when none was chosen
  std::string CloudGroup;
  bool CloudGroupInvalid = true;
  uint16_t LevelCount = 0;
  std::array<TLevel, kMaxLevels> Levels{};
};

}  // namespace varsel
