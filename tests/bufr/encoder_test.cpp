// The BUFR TEMP encoder: the octets of the message, the coded value of each element read back
// at its bit offset, the refusals, and the bulletin file.
#include "bufr/encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "bits.h"
#include "encoder_fixtures.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/fileio.h"

namespace varsel {
namespace {

using test::ExampleEnvelope;
using test::ExampleStation;
using test::ReadBits;

// Bit offsets in the message: Section 4's data start after Sections 0, 1, 3 and its own
// 4 header octets; the station part is 338 bits and every level 168.
constexpr size_t kData = (8 + 23 + 9 + 4) * 8;
// Bit 690, which is two bits into an octet. A level is exactly 21 octets long, so every level
// starts at that same two-bit shift.
constexpr size_t kLevels = kData + 338;
constexpr size_t kLevelBits = 168;

struct At {
  size_t offset;  // from the start of a level (or of the station part)
  int width;
};
// The fields lie end to end, each offset being the sum of the widths before it: 15 + 18 = 33 for
// pressure, 33 + 14 = 47 for height, and so on until the wind speed ends at 156 + 12 = 168, the
// length of a level. Changing one width moves every offset after it.
constexpr At kTime{0, 15}, kSig{15, 18}, kPressure{33, 14}, kHeight{47, 17}, kDLat{64, 25},
    kDLon{89, 26}, kTemp{115, 16}, kDew{131, 16}, kDir{147, 9}, kSpeed{156, 12};

// `level` counts from 0, while the error texts further down count from 1. The pressure of level 2
// starts at bit 690 + 336 + 33 = 1059. A field past the end of the message makes ReadBits throw
// through at() instead of returning stray bits.
uint64_t LevelField(const std::string& msg, int level, At at) {
  return ReadBits(msg, kLevels + kLevelBits * level + at.offset, at.width);
}
uint64_t StationField(const std::string& msg, size_t offset, int width) {
  return ReadBits(msg, kData + offset, width);
}

// The loop variable is unsigned, so an octet such as 0xC9 splits into 12 and 9; as a signed char
// it would be negative and index in front of the digits. The space goes before every octet but the
// first, to match a literal that has none at its end.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// The record has no levels, so the message is the bare frame: 8 + 23 + 9 + 48 + 4 = 92 octets, the
// 00 00 5C of Section 0. Section 4's 48 octets (00 00 30) are 4 of header and 44 of data, made up
// of 338 station bits, an 8-bit zero count and 6 fill bits. Comparing as hex text lets a failure
// show which octets differ.
TEST(BufrMessage, WorkedExampleComesOutOctetForOctet) {
  auto rec = ExampleStation();
  const std::string expected =
      // Section 0
      "42 55 46 52 00 00 5C 04 "
      // Section 1
      "00 00 17 00 00 04 00 00 00 00 02 04 FF 0D 00 07 EA 0C 0E 0C 00 00 16 "
      // Section 3
      "00 00 09 00 00 01 80 C9 34 "
      // Section 4
      "00 00 30 00 18 AC FF FF FF FF FF FF FF FF FF AD 28 33 93 F5 61 CB 78 06 76 0D 82 44 98 "
      "D0 15 7C 0A C3 01 1F BC 77 0F 0F B4 67 FF FF C0 00 00 00 "
      // Section 5
      "37 37 37 37";
  const std::string msg = BuildBufrMessage(*rec, ExampleEnvelope());
  EXPECT_EQ(msg.size(), 92u);
  EXPECT_EQ(Hex(msg), expected);
}

// The octet-aligned frame around the levels for several level counts: lengths, the two
// replication factors, the zero fill before "7777"; and a buffer full of stale bytes gives
// the same message as a fresh one.
TEST(BufrMessage, FrameHoldsForEveryLevelCount) {
  for (int count : {0, 1, 2, 7, 2000}) {
    SCOPED_TRACE(count);
    auto rec = ExampleStation();
    // AddLongAscent sets LevelCount itself, and a count of 0 leaves the record without levels. The
    // largest count fills the record to its limit and gives 21 * 2000 + 92 = 42,092 octets.
    test::AddLongAscent(*rec, count);
    const std::string msg = BuildBufrMessage(*rec, ExampleEnvelope());
    const size_t total = 21u * count + 92;
    ASSERT_EQ(msg.size(), total);
    EXPECT_EQ(BufrMessageLength(count), total);
    EXPECT_EQ(msg.substr(0, 4), "BUFR");
    EXPECT_EQ(ReadBits(msg, 32, 24), total);
    EXPECT_EQ(ReadBits(msg, (8 + 23 + 9) * 8, 24), 21u * count + 48);  // Section 4 length
    EXPECT_EQ(StationField(msg, 322, 16), static_cast<uint64_t>(count));
    const size_t afterLevels = kLevels + kLevelBits * count;
    EXPECT_EQ(ReadBits(msg, afterLevels, 8), 0u);  // no wind-shear levels
    EXPECT_EQ(ReadBits(msg, afterLevels + 8, 6), 0u);  // fill up to the octet
    // Six fill bits do for any level count: 690 + 14 = 704 is a multiple of 8, and each level adds
    // whole octets.
    EXPECT_EQ((afterLevels + 14) % 8, 0u);
    EXPECT_EQ(msg.substr(total - 4), "7777");

    // The buffer is ten octets longer than needed, so the returned length must be that of the
    // message and not of the buffer. It holds all ones, so a bit the encoder skipped, such as one
    // of the zero fill bits, would show up in the comparison.
    std::vector<uint8_t> stale(total + 10, 0xFF);
    ASSERT_EQ(WriteBufrMessage(*rec, ExampleEnvelope(), stale), total);
    EXPECT_EQ(std::string(stale.begin(), stale.begin() + total), msg);
  }
}

// Each row sets both times because they go to different places, the observation time to Section 1
// and the launch time to the station part. 59.4 s is cut to 59, but 11:29:59.9999 has to carry and
// read 11:30:00, and 12:00 less 0.0002 s reads 12:00:00. Times are held as fractions of a day,
// where a whole second can come out a hair short, and plain truncation would then lose that
// second.
TEST(BufrMessage, DateFieldsDropMillisecondsWithoutReachingSecond60) {
  struct Row {
    const char* name;
    double launchSeconds, obsSeconds;
    int launchHour, launchMinute, launchSecond;
    int obsHour, obsMinute, obsSecond;
  };
  const std::vector<Row> rows = {
      {"whole seconds", 11 * 3600 + 30 * 60 + 7, 12 * 3600, 11, 30, 7, 12, 0, 0},
      {"milliseconds dropped", 11 * 3600 + 29 * 60 + 59.4, 12 * 3600 + 0.6, 11, 29, 59, 12, 0, 0},
      {"59.9999 s is the next minute", 11 * 3600 + 29 * 60 + 59.9999, 12 * 3600 - 0.0002, 11, 30,
       0, 12, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto rec = ExampleStation();
    rec->LaunchTime = test::Dec14(row.launchSeconds);
    rec->ObsTime = test::Dec14(row.obsSeconds);
    const std::string msg = BuildBufrMessage(*rec, ExampleEnvelope());
    // Octet offsets within Section 1, after the 8 octets of Section 0: the year takes two octets
    // at 15, and the hour, minute and second one each from 19.
    EXPECT_EQ(ReadBits(msg, (8 + 15) * 8, 16), 2026u);
    EXPECT_EQ(ReadBits(msg, (8 + 19) * 8, 8), static_cast<uint64_t>(row.obsHour));
    EXPECT_EQ(ReadBits(msg, (8 + 20) * 8, 8), static_cast<uint64_t>(row.obsMinute));
    EXPECT_EQ(ReadBits(msg, (8 + 21) * 8, 8), static_cast<uint64_t>(row.obsSecond));
    // The station part packs the date by bits: the 12-bit year starts at 117, and the ten bits of
    // month and day after it, not read here, put the hour at 139.
    EXPECT_EQ(StationField(msg, 117, 12), 2026u);
    EXPECT_EQ(StationField(msg, 139, 5), static_cast<uint64_t>(row.launchHour));
    EXPECT_EQ(StationField(msg, 144, 6), static_cast<uint64_t>(row.launchMinute));
    EXPECT_EQ(StationField(msg, 150, 6), static_cast<uint64_t>(row.launchSecond));
  }
}

// The digits are amount, low cloud, base, middle cloud and high cloud. 71562 gives amount 7, then
// 30 + 1 = 31 for low, 20 + 6 = 26 for middle and 10 + 2 = 12 for high cloud; a slash gives 62, 61
// or 60 in those places and 2047 for the base. In the valid groups the vertical significance is 62
// for amount 0 and 5 for amount 9, otherwise 7, 8 or 0 for the first of low, middle and high cloud
// that is present, and 63 if none is.
TEST(BufrMessage, CloudGroupCodes) {
  struct Row {
    const char* group;
    bool invalid;
    std::vector<uint64_t> expected;  // vertical significance, amount, base, CL, CM, CH
  };
  const std::vector<Row> rows = {
      {"00000", false, {62, 0, 2047, 30, 20, 10}},
      {"9////", false, {5, 9, 2047, 62, 61, 60}},
      {"9/3//", false, {5, 9, 65, 62, 61, 60}},
      {"71562", false, {7, 7, 120, 31, 26, 12}},
      {"50/2/", false, {8, 5, 2047, 30, 22, 60}},
      {"30001", false, {0, 3, 42, 30, 20, 11}},
      {"30/0/", false, {63, 3, 2047, 30, 20, 60}},
      {"8999/", false, {7, 8, 315, 39, 29, 60}},
      {"0////", true, {63, 15, 2047, 63, 63, 63}},
      {"7156", true, {63, 15, 2047, 63, 63, 63}},
      {"71562", true, {63, 15, 2047, 63, 63, 63}},
      // Flagged valid but not a cloud group at all: coded as not observed, never as garbage.
      {"7A562", false, {63, 15, 2047, 63, 63, 63}},
      {"", false, {63, 15, 2047, 63, 63, 63}},
  };
  // The widths follow the order of `expected` and make 39 bits, so reading from bit 262 ends at
  // 301, where the second vertical significance begins.
  const int widths[] = {6, 4, 11, 6, 6, 6};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.group) + (row.invalid ? " invalid" : ""));
    auto rec = ExampleStation();
    rec->CloudGroup = row.group;
    rec->CloudGroupInvalid = row.invalid;
    const std::string msg = BuildBufrMessage(*rec, ExampleEnvelope());
    std::vector<uint64_t> got;
    size_t offset = 262;
    for (int w : widths) {
      got.push_back(StationField(msg, offset, w));
      offset += w;
    }
    EXPECT_EQ(got, row.expected);
    EXPECT_EQ(StationField(msg, 301, 6), 63u);  // the second vertical significance
  }
}

// The surface is the most significant bit of the 18. Wind direction and wind speed share the flag
// 0x800, and maximum wind sets it besides its own 0x4000. The combined mark 0x1E1 adds up as
// 0x20000 + 0x2000 + 0x1000 + 0x800 = 0x23800. Even with every input bit set the code is 0x3F812,
// short of the all-ones 0x3FFFF that would read as missing.
TEST(BufrMessage, SignificanceFlags) {
  struct Row {
    const char* name;
    uint32_t sig;
    uint64_t expected;
  };
  const std::vector<Row> rows = {
      {"none", 0, 0},
      {"surface", sfSurface, 0x20000},
      {"standard", sfStandard, 0x10000},
      {"tropopause", sfTropopause, 0x8000},
      {"maximum wind is also a significant wind", sfMaxWind, 0x4800},
      {"significant temperature", sfSigTemp, 0x2000},
      {"significant humidity", sfSigHum, 0x1000},
      {"significant wind by direction", sfSigWindDir, 0x800},
      {"significant wind by speed", sfSigWindSpeed, 0x800},
      {"wind top", sfWindTop, 0x10},
      {"fixed height", sfFixedHeight, 0x2},
      {"surface with temperature, humidity and wind", 0x1E1, 0x23800},
      {"bits that have no flag", 0x8 | 0x200 | 0x4000 | 0x80000000u, 0},
      {"every bit", 0xFFFFFFFFu, 0x3F812},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto rec = ExampleStation();
    rec->LevelCount = 1;
    rec->Levels[0] = test::MakeLevel(850, 1500, 10, 5, 270, 10, row.sig);
    EXPECT_EQ(LevelField(BuildBufrMessage(*rec, ExampleEnvelope()), 0, kSig), row.expected);
  }
}

// Each element's coded value, rounding half to even in double from the stored single value.
TEST(BufrMessage, LevelElementCodes) {
  // The stored 588.5499878 times 10 is 5885.49988 in double and rounds to 5885; in single
  // precision the product would become 5885.5 and round to the even 5886. For temperature, 273.15
  // is added before rounding: -0.125 gives 27302.5 and so 27302, whereas rounding -12.5 first
  // would end at 27303. All ones is kept for missing, so the largest codes are one lower, 0x7FFE
  // for time and 16382 for pressure.
  struct Row {
    const char* name;
    std::function<void(TLevel&)> change;
    At field;
    uint64_t expected;
  };
  const std::vector<Row> rows = {
      {"time 0 on the surface", [](TLevel& l) { l.Time = 0; }, kTime, 8192},
      {"time missing", [](TLevel& l) { l.Time = kMissing; }, kTime, 0x7FFF},
      {"time just below 0 counts as missing", [](TLevel& l) { l.Time = -0.25f; }, kTime, 0x7FFF},
      {"time 122.5 s rounds to even", [](TLevel& l) { l.Time = 122.5f; }, kTime, 8192 + 122},
      {"time 123.5 s rounds to even", [](TLevel& l) { l.Time = 123.5f; }, kTime, 8192 + 124},
      {"time at the top of its field", [](TLevel& l) { l.Time = 24574; }, kTime, 0x7FFE},
      {"pressure 1000 hPa", [](TLevel& l) { l.Pressure = 1000; }, kPressure, 10000},
      {"pressure read as 588.55 (stored 588.5499878)", [](TLevel& l) { l.Pressure = 588.55f; },
       kPressure, 5885},
      {"pressure 0", [](TLevel& l) { l.Pressure = 0; }, kPressure, 0},
      {"pressure at the top of its field", [](TLevel& l) { l.Pressure = 1638.2f; }, kPressure,
       16382},
      {"height 0", [](TLevel& l) { l.Height = 0; }, kHeight, 1000},
      {"height missing", [](TLevel& l) { l.Height = kMissing; }, kHeight, 0x1FFFF},
      {"height 100.5 rounds to even", [](TLevel& l) { l.Height = 100.5f; }, kHeight, 1100},
      {"height below sea level", [](TLevel& l) { l.Height = -35; }, kHeight, 965},
      {"temperature -50", [](TLevel& l) { l.Temperature = -50; }, kTemp, 22315},
      {"temperature -0.125 rounds to even", [](TLevel& l) { l.Temperature = -0.125f; }, kTemp,
       27302},
      {"temperature missing", [](TLevel& l) { l.Temperature = kMissing; }, kTemp, 0xFFFF},
      {"dew point -13.3", [](TLevel& l) { l.DewPoint = -13.3f; }, kDew, 25985},
      {"dew point missing", [](TLevel& l) { l.DewPoint = kMissing; }, kDew, 0xFFFF},
      {"northerly wind direction", [](TLevel& l) { l.WindDir = 360; }, kDir, 360},
      {"wind speed 5.0", [](TLevel& l) { l.WindSpeed = 5; }, kSpeed, 50},
      {"calm direction", [](TLevel& l) { l.WindDir = 0, l.WindSpeed = 0; }, kDir, 0},
      {"calm speed", [](TLevel& l) { l.WindDir = 0, l.WindSpeed = 0; }, kSpeed, 0},
      {"wind speed 2.25 rounds to even", [](TLevel& l) { l.WindSpeed = 2.25f; }, kSpeed, 22},
      {"direction missing: direction", [](TLevel& l) { l.WindDir = kMissing; }, kDir, 0x1FF},
      {"direction missing: speed too", [](TLevel& l) { l.WindDir = kMissing; }, kSpeed, 0xFFF},
      {"speed missing: direction too", [](TLevel& l) { l.WindSpeed = kMissing; }, kDir, 0x1FF},
      {"no track: latitude displacement", [](TLevel& l) { l.Range = kMissing; }, kDLat,
       0x1FFFFFF},
      {"no track: longitude displacement", [](TLevel& l) { l.Elevation = kMissing; }, kDLon,
       0x3FFFFFF},
      {"zero range: no displacement", [](TLevel& l) { l.Range = 0; }, kDLat, 9000000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto rec = ExampleStation();
    // The starting level has a wind and a complete track, so a missing code can only come from the
    // row's own change. Values that belong together go together: without a direction the speed is
    // dropped too, and a displacement needs both range and elevation.
    TLevel level = test::MakeLevel(850, 1500, 10, 5, 270, 10, sfStandard);
    level.Time = 300;
    level.Range = 3000;
    level.Azimuth = 90;
    level.Elevation = 45;
    row.change(level);
    rec->LevelCount = 1;
    rec->Levels[0] = level;
    EXPECT_EQ(LevelField(BuildBufrMessage(*rec, ExampleEnvelope()), 0, row.field), row.expected);
  }
}

// The level marked sfWindTop is the last one whose wind is coded. Those above it get all ones
// although the record holds usable winds there, so the blank codes come from the mark and not from
// the data. The -1 equals no index, which leaves that row without a wind top.
TEST(BufrMessage, WindStopsAfterTheWindTopLevel) {
  struct Row {
    const char* name;
    int windTop;  // -1: none
    std::vector<bool> windCoded;
  };
  const std::vector<Row> rows = {
      {"no wind top: every wind", -1, {true, true, true, true, true}},
      {"wind top in the middle", 2, {true, true, true, false, false}},
      {"wind top on the last level", 4, {true, true, true, true, true}},
      {"wind top on the surface", 0, {true, false, false, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto rec = ExampleStation();
    rec->LevelCount = 5;
    for (int i = 0; i < 5; ++i) {
      // Direction and speed grow with the index, so a wind taken from a neighbouring level would
      // give a different code: level 2 must read 92 and 120.
      rec->Levels[i] = test::MakeLevel(1000.0f - 100 * i, 100.0f + 1000 * i, 10, 5, 90.0f + i,
                                       10.0f + i, i == row.windTop ? uint32_t{sfWindTop} : 0u);
    }
    const std::string msg = BuildBufrMessage(*rec, ExampleEnvelope());
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      if (row.windCoded[i]) {
        EXPECT_EQ(LevelField(msg, i, kDir), static_cast<uint64_t>(90 + i));
        EXPECT_EQ(LevelField(msg, i, kSpeed), static_cast<uint64_t>(100 + 10 * i));
      } else {
        EXPECT_EQ(LevelField(msg, i, kDir), 0x1FFu);
        EXPECT_EQ(LevelField(msg, i, kSpeed), 0xFFFu);
      }
      // The rest of the level is untouched by the wind limit.
      EXPECT_EQ(LevelField(msg, i, kTemp), 28315u);
    }
  }
}

// Destination on the sphere by the usual atan2 form, independent of the encoder's formula.
GeoPoint Reference(double lat, double lon, double km, double az) {
  const double d2r = std::numbers::pi / 180;
  // Dividing by the radius turns the distance into an angle at the centre of the sphere.
  // SondePosition has to use the same 6,371 km, since over 100 km even a slightly different radius
  // would exceed the tolerance of 1e-9 degree.
  const double phi1 = lat * d2r, l1 = lon * d2r, th = az * d2r, dl = km / 6371.0;
  const double phi2 = std::asin(std::sin(phi1) * std::cos(dl) +
                                std::cos(phi1) * std::sin(dl) * std::cos(th));
  // atan2 keeps the quadrant, so westward azimuths give a negative change of longitude without a
  // case of their own.
  double l2 = l1 + std::atan2(std::sin(th) * std::sin(dl) * std::cos(phi1),
                              std::cos(dl) - std::sin(phi1) * std::sin(phi2));
  // Folds the longitude into -180 to 180, so that 181 becomes -179.
  double lonDeg = std::remainder(l2 / d2r, 360.0);
  return {phi2 / d2r, lonDeg};
}

TEST(SondePosition, DestinationOnTheSphere) {
  struct Row {
    const char* name;
    double lat, lon, km, azimuth;
  };
  // About 111.19 km, the arc of one degree on this sphere, so the first two rows move by one
  // degree of latitude and one of longitude.
  const double oneDegreeKm = 6371.0 * std::numbers::pi / 180;
  const std::vector<Row> rows = {
      {"one degree north", 45.5, 10.25, oneDegreeKm, 0},
      {"east along the equator", 0, 10, oneDegreeKm, 90},
      {"south", 45.5, 10.25, 50, 180},
      {"west", 45.5, 10.25, 50, 270},
      {"north-east", 55.75, 37.6, 80, 45},
      {"south-west, southern hemisphere", -23.5, -46.6, 120, 225},
      {"no distance", 45.5, 10.25, 0, 123},
      {"eastward across the 180th meridian", 64.7, 179.9, 40, 90},
      {"westward across the 180th meridian", -17.8, -179.95, 30, 280},
      {"high latitude", 78.9, 11.9, 150, 300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const GeoPoint got = SondePosition(row.lat, row.lon, row.km, row.azimuth);
    const GeoPoint want = Reference(row.lat, row.lon, row.km, row.azimuth);
    // 1e-9 degree is about a tenth of a millimetre on the ground, so this compares the formulas
    // themselves, far below the 1e-5 degree steps of the coded fields.
    EXPECT_NEAR(got.Lat, want.Lat, 1e-9);
    EXPECT_NEAR(got.Lon, want.Lon, 1e-9);
    EXPECT_GE(got.Lon, -180.0);
    EXPECT_LE(got.Lon, 180.0);
  }
}

TEST(BufrMessage, DisplacementsFollowRangeElevationAndAzimuthInDegrees) {
  struct Row {
    const char* name;
    double stationLat, stationLon;
    float range, elevation, azimuth;
  };
  const std::vector<Row> rows = {
      {"north-east, low elevation", 45.5, 10.25, 30000, 12.5f, 45},
      {"west, steep", 55.75, 37.6, 8000, 70, 270},
      {"south of a southern station", -23.5, -46.6, 60000, 8, 170},
      {"eastward across the 180th meridian", 64.7, 179.95, 50000, 10, 95},
      {"westward across the 180th meridian", -17.8, -179.95, 40000, 15, 275},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto rec = ExampleStation();
    rec->StationLat = row.stationLat;
    rec->StationLon = row.stationLon;
    TLevel level = test::MakeLevel(500, 5500, -20, -25, 270, 20, 0);
    level.Range = row.range;
    level.Elevation = row.elevation;
    level.Azimuth = row.azimuth;
    rec->LevelCount = 1;
    rec->Levels[0] = level;
    // The slant range is in metres and is projected onto the ground by the cosine of the
    // elevation: 30,000 m at 12.5 degrees is 29.29 km.
    const double km = row.range / 1000.0 * std::cos(row.elevation * std::numbers::pi / 180);
    const GeoPoint want = Reference(row.stationLat, row.stationLon, km, row.azimuth);
    const double dLat = want.Lat - row.stationLat;
    // Across the 180th meridian the plain difference is off by a full turn: from 179.95 to about
    // -179.02 it is -358.97, and the remainder gives the 1.03 degrees really travelled.
    const double dLon = std::remainder(want.Lon - row.stationLon, 360.0);  // the short way
    const std::string msg = BuildBufrMessage(*rec, ExampleEnvelope());
    // The codes count steps of 1e-5 degree from -90 for latitude and from -180 for longitude, so
    // 9000000 and 18000000 stand for no displacement. Rounding accounts for half a step, and the
    // rest of the tolerance is for floating-point error.
    EXPECT_NEAR(static_cast<double>(LevelField(msg, 0, kDLat)) - 9000000, dLat * 1e5, 0.5001);
    EXPECT_NEAR(static_cast<double>(LevelField(msg, 0, kDLon)) - 18000000, dLon * 1e5, 0.5001);
  }
}

// Only a VarselError is turned into text; an exception of another type passes through and fails
// the test in GoogleTest. Without an error `kind` keeps the caller's value, so callers start it at
// a kind they do not expect.
std::string ErrorText(const std::function<void()>& f, ErrorKind* kind = nullptr) {
  try {
    f();
  } catch (const VarselError& e) {
    if (kind) *kind = e.kind();
    return e.what();
  }
  return "(no error)";
}

// Values with no coded form are refused with the element, the level and the value; the file
// is not written, and an earlier file of that name stays as it was.
TEST(EncodeBufr, RefusesValuesWithNoCodedForm) {
  // The changes index levels from 0 and the texts count from 1, so Levels[3] is reported as level
  // 4. A code of all ones is out of bounds where it would read as missing: 1638.3 hPa would be
  // 16383, a wind speed of 409.5 would be 4095 and a time of 24575 s would be 32767. A pressure of
  // -0.04 would round to code 0 and is refused all the same. The block number is the station index
  // divided by 1000, so 127001 gives 127, all ones in 7 bits.
  struct Row {
    const char* name;
    std::function<void(SoundingRecord&, BufrEnvelope&)> change;
    const char* text;
  };
  const std::vector<Row> rows = {
      {"missing pressure", [](SoundingRecord& r, BufrEnvelope&) { r.Levels[3].Pressure = kMissing; },
       "Значение не кодируется в BUFR: давление = -9999, уровень 4, высота 979"},
      {"negative pressure", [](SoundingRecord& r, BufrEnvelope&) { r.Levels[1].Pressure = -0.04f; },
       "Значение не кодируется в BUFR: давление = -0.04, уровень 2, высота 297"},
      {"pressure that would read as missing",
       [](SoundingRecord& r, BufrEnvelope&) { r.Levels[0].Pressure = 1638.3f; },
       "Значение не кодируется в BUFR: давление = 1638.3, уровень 1, высота 150"},
      {"pressure on a level without a height",
       [](SoundingRecord& r, BufrEnvelope&) { r.Levels[13].Pressure = -1; },
       "Значение не кодируется в BUFR: давление = -1, уровень 14, высота не задана"},
      {"height below -1000 m", [](SoundingRecord& r, BufrEnvelope&) { r.Levels[2].Height = -1001; },
       "Значение не кодируется в BUFR: геопотенциальная высота = -1001, уровень 3, высота -1001"},
      {"time past the field", [](SoundingRecord& r, BufrEnvelope&) { r.Levels[5].Time = 24575; },
       "Значение не кодируется в BUFR: время от выпуска = 24575, уровень 6, высота 1708"},
      {"temperature below absolute zero",
       [](SoundingRecord& r, BufrEnvelope&) { r.Levels[4].Temperature = -273.16f; },
       "Значение не кодируется в BUFR: температура = -273.16, уровень 5, высота 1245"},
      {"negative wind speed", [](SoundingRecord& r, BufrEnvelope&) { r.Levels[6].WindSpeed = -1; },
       "Значение не кодируется в BUFR: скорость ветра = -1, уровень 7, высота 2579"},
      {"wind speed that would read as missing",
       [](SoundingRecord& r, BufrEnvelope&) { r.Levels[7].WindSpeed = 409.5f; },
       "Значение не кодируется в BUFR: скорость ветра = 409.5, уровень 8, высота 3345"},
      {"wind direction past its field", [](SoundingRecord& r, BufrEnvelope&) { r.Levels[8].WindDir = 511; },
       "Значение не кодируется в BUFR: направление ветра = 511, уровень 9, высота 4778"},
      {"block number 127", [](SoundingRecord& r, BufrEnvelope&) { r.StationInd = 127001; },
       "Значение не кодируется в BUFR: номер блока станции = 127, индекс станции 127001"},
      {"block number above 127", [](SoundingRecord& r, BufrEnvelope&) { r.StationInd = 200345; },
       "Значение не кодируется в BUFR: номер блока станции = 200, индекс станции 200345"},
      {"radiosonde type above 255", [](SoundingRecord& r, BufrEnvelope&) { r.RadiosondeType = 256; },
       "Значение не кодируется в BUFR: тип радиозонда = 256"},
      {"update sequence above 255", [](SoundingRecord&, BufrEnvelope& e) { e.BufrUpdateSeq = 256; },
       "Значение не кодируется в BUFR: номер обновления сообщения = 256"},
      {"station ground far below sea level",
       [](SoundingRecord& r, BufrEnvelope&) { r.StationGroundHeight = -400.1; },
       "Значение не кодируется в BUFR: высота станции над уровнем моря = -400.1"},
      {"release point below -1000 m", [](SoundingRecord& r, BufrEnvelope&) { r.StationRSReleaseHeight = -1001; },
       "Значение не кодируется в BUFR: высота точки выпуска = -1001"},
      {"latitude outside the field", [](SoundingRecord& r, BufrEnvelope&) { r.StationLat = -90.5; },
       "Значение не кодируется в BUFR: широта станции = -90.5"},
      {"more levels than the record holds", [](SoundingRecord& r, BufrEnvelope&) { r.LevelCount = 3118; },
       "Число уровней 3118 больше допустимого (2000)"},
      {"empty sequence number", [](SoundingRecord&, BufrEnvelope& e) { e.BufrSeqNum.clear(); },
       "Не задан порядковый номер бюллетеня BUFR"},
      {"empty heading", [](SoundingRecord&, BufrEnvelope& e) { e.BufrHeading.clear(); },
       "Не задан заголовок бюллетеня BUFR"},
  };
  test::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto rec = ExampleStation();
    // Gives fourteen levels, so the indices up to 13 used by the rows exist. The last one has no
    // height, which the row expecting a text without a height relies on.
    test::AddTableAscent(*rec);
    const std::string path = dir / "A_IUSD01XXXX141200_12345.bin";
    // Written anew for each row, so that every refusal is checked against a file known to be
    // intact.
    test::WriteBytes(path, "earlier bulletin");
    BufrEnvelope env = ExampleEnvelope();
    // Applied last, so that the row's value is not overwritten by the fixtures.
    row.change(*rec, env);
    ScriptedDialogs dialogs;
    ErrorKind kind = ErrorKind::Header;
    EXPECT_EQ(ErrorText([&] { EncodeBufr(*rec, env, path, dialogs); }, &kind), row.text);
    EXPECT_EQ(kind, ErrorKind::Range);
    // A refusal is reported by the exception alone; it is the size limit, tested further down,
    // that goes through a dialog.
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(test::ReadBytes(path), "earlier bulletin");
    EXPECT_EQ(ListFolder(dir.path()).size(), 1u);  // no temporary file left behind
  }
}

// These values sit at the very edge of what is accepted: block 126, because 127 is refused as all
// ones, with station number 999; 255 in the two 8-bit fields; and a ground height of -400 m, which
// is code 0. The rows above show the next values, such as 256 and -400.1, being refused.
TEST(EncodeBufr, AcceptsTheLargestValuesThatStillHaveACode) {
  auto rec = ExampleStation();
  rec->StationInd = 126999;
  rec->RadiosondeType = 255;  // "missing" in the radiosonde code table: allowed as such
  BufrEnvelope env = ExampleEnvelope();
  env.BufrUpdateSeq = 255;
  rec->StationGroundHeight = -400;
  const std::string msg = BuildBufrMessage(*rec, env);
  EXPECT_EQ(StationField(msg, 0, 7), 126u);
  EXPECT_EQ(StationField(msg, 7, 10), 999u);
  EXPECT_EQ(StationField(msg, 89, 8), 255u);
  EXPECT_EQ(ReadBits(msg, (8 + 8) * 8, 8), 255u);
  EXPECT_EQ(StationField(msg, 207, 17), 0u);
}

// Section 4 takes 48 octets plus 21 a level. With 3,118 levels it is 65,526 and passes this limit,
// to fail on the record's capacity in the refusal test above; with 3,119 it is 65,547, and the
// result is a dialog and a false return instead of an exception. The record holds 2000 levels, so
// the encoder has to judge LevelCount before it reads any of them.
TEST(EncodeBufr, SizeLimitShowsItsMessageAndTouchesNoFile) {
  test::TempDir dir;
  auto rec = ExampleStation();
  const std::string path = dir / "A_IUSD01XXXX141200_12345.bin";
  test::WriteBytes(path, "earlier bulletin");
  rec->LevelCount = 3119;  // Section 4 would be 65,546 octets
  ScriptedDialogs dialogs;
  EXPECT_FALSE(EncodeBufr(*rec, ExampleEnvelope(), path, dialogs));
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Превышен предел размера сообщения BUFR!"});
  EXPECT_EQ(test::ReadBytes(path), "earlier bulletin");
  EXPECT_EQ(BufrSection4Length(3118), 65526u);
  EXPECT_EQ(BufrSection4Length(3119), 65547u);
}

TEST(EncodeBufr, WritesTheBulletinAndReplacesAnEarlierFile) {
  test::TempDir dir;
  auto rec = ExampleStation();
  test::AddTableAscent(*rec);
  const std::string path = dir / "A_IUSD01XXXX141200_12345.bin";
  // The new file is 421 octets, 386 of message for fourteen levels and 35 of framing. If the old
  // contents were overwritten in place without being cut, their tail would remain and the
  // comparison below would fail.
  test::WriteBytes(path, std::string(100000, 'x'));  // longer than the new file
  ScriptedDialogs dialogs;
  ASSERT_TRUE(EncodeBufr(*rec, ExampleEnvelope(), path, dialogs));
  EXPECT_TRUE(dialogs.shown().empty());
  const std::string file = test::ReadBytes(path);
  const std::string msg = BuildBufrMessage(*rec, ExampleEnvelope());
  // The framing is spelled out from literals, so that it is not checked against the code that
  // makes it. The message in the middle comes from BuildBufrMessage, whose octets the earlier
  // tests cover.
  const std::string expected = std::string("\x01\r\r\n") + "042" + "\r\r\n" +
                               "IUSD01 XXXX 141200" + "\r\r\n" + msg + "\r\r\n\x03";
  EXPECT_EQ(file, expected);
  EXPECT_EQ(file, BuildBulletinFile(*rec, ExampleEnvelope()));
  EXPECT_EQ(file.substr(0, 7), "\x01\r\r\n042");
  EXPECT_EQ(file.substr(file.size() - 4), "\r\r\n\x03");
  EXPECT_EQ(ListFolder(dir.path()).size(), 1u);
}

TEST(EncodeBufr, UnwritableFileIsAnInputOutputError) {
  test::TempDir dir;
  auto rec = ExampleStation();
  // The parent folder does not exist, and the encoder has to report the failed write instead of
  // creating the folder or returning false.
  const std::string path = dir / "no such folder/A_IUSD01XXXX141200_12345.bin";
  ScriptedDialogs dialogs;
  ErrorKind kind = ErrorKind::Header;
  const std::string text =
      ErrorText([&] { EncodeBufr(*rec, ExampleEnvelope(), path, dialogs); }, &kind);
  EXPECT_EQ(kind, ErrorKind::InputOutput);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // Whatever follows the path in the message is left open, and a failure prints the whole text.
  EXPECT_EQ(text.rfind("Не удалось записать файл " + path, 0), 0u) << text;
}

}  // namespace
}  // namespace varsel
