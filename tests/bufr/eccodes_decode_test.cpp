// Messages written by the encoder, decoded by ecCodes (an independent decoder) and compared
// element by element with the sounding record they came from.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "bufr/encoder.h"
#include "encoder_fixtures.h"
#include "expected_values.h"
#include "support/bufr_decode.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"

namespace varsel {
namespace {

using test::DecodedBufr;

double R(double x) { return std::nearbyint(x); }  // half to even

// An empty optional stands for a missing value, and presence must agree before the numbers are
// compared. A tolerance of 0 demands an exact match.
void ExpectNear(const std::optional<double>& got, const std::optional<double>& want,
                double tolerance, const char* what) {
  // A mismatch here leaves only this helper, before the empty side could be dereferenced; the
  // caller goes on to its next element.
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (want) {
    EXPECT_NEAR(*got, *want, tolerance) << what;
  }
}

// Gives the conditional expressions below an optional branch, since a bare double and std::nullopt
// have no common type.
std::optional<double> Value(double v) { return v; }

// Two times are checked apart: the "typical" keys carry the observation time, while the plain year
// to second keys carry the launch time. Coordinates and heights are rounded to their coded step
// first, so the 1e-9 tolerance only absorbs floating-point noise.
void ExpectHeaderAndStation(const DecodedBufr& d, const SoundingRecord& rec) {
  const DateParts obs = DecodeDateTime(rec.ObsTime);
  const DateParts launch = DecodeDateTime(rec.LaunchTime);
  // Drives the expected lengths. Each level adds 21 octets, and an empty ascent gives 8 + 23 + 9 +
  // 48 + 4 = 92 for the five sections and the 8-octet indicator; 2000 levels give 42092.
  const uint32_t n = rec.LevelCount;
  const struct {
    const char* key;
    std::optional<double> want;
  } keys[] = {
      {"edition", 4},
      {"masterTableNumber", 0},
      {"bufrHeaderCentre", rec.Center},
      {"bufrHeaderSubCentre", rec.SubCenter},
      {"updateSequenceNumber", test::ExampleEnvelope().BufrUpdateSeq},
      {"dataCategory", 2},
      {"internationalDataSubCategory", 4},
      {"dataSubCategory", 255},
      {"masterTablesVersionNumber", 13},
      {"localTablesVersionNumber", 0},
      {"typicalYear", obs.year},
      {"typicalMonth", obs.month},
      {"typicalDay", obs.day},
      {"typicalHour", obs.hour},
      {"typicalMinute", obs.minute},
      {"typicalSecond", obs.second},
      {"numberOfSubsets", 1},
      {"observedData", 1},
      {"compressedData", 0},
      {"unexpandedDescriptors", 309052},
      {"totalLength", 21.0 * n + 92},
      {"section1Length", 23},
      {"section3Length", 9},
      {"section4Length", 21.0 * n + 48},
      {"section5Length", 4},
      {"extendedDelayedDescriptorReplicationFactor", n},
      {"delayedDescriptorReplicationFactor", 0},
      {"blockNumber", rec.StationInd / 1000},
      {"stationNumber", rec.StationInd % 1000},
      {"radiosondeType", rec.RadiosondeType},
      {"solarAndInfraredRadiationCorrection", 5},
      {"trackingTechniqueOrStatusOfSystem", 3},
      {"measuringEquipmentType", 3},
      {"timeSignificance", 18},
      {"year", launch.year},
      {"month", launch.month},
      {"day", launch.day},
      {"hour", launch.hour},
      {"minute", launch.minute},
      {"second", launch.second},
      {"latitude", R(rec.StationLat * 1e5) / 1e5},
      {"longitude", R(rec.StationLon * 1e5) / 1e5},
      {"heightOfStationGroundAboveMeanSeaLevel", R(rec.StationGroundHeight * 10) / 10},
      {"heightOfBarometerAboveMeanSeaLevel", R(rec.StationBarometerHeight * 10) / 10},
      {"height", R(rec.StationRSReleaseHeight)},
      {"stationElevationQualityMarkForMobileStations", std::nullopt},
      {"oceanographicWaterTemperature", std::nullopt},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    ExpectNear(d.Get(k.key), k.want, 1e-9, k.key);
  }
  EXPECT_FALSE(d.Get("shipOrMobileLandStationIdentifier").has_value());
  EXPECT_EQ(d.Count("cloudType"), 3u);
}

// Recomputes each level's expected values from the record, in the units and steps of the message.
// The size assertion comes first because the loop indexes the decoded levels by the record's
// count.
void ExpectLevels(const DecodedBufr& d, const SoundingRecord& rec) {
  const std::vector<test::DecodedLevel> levels = d.Levels();
  ASSERT_EQ(levels.size(), rec.LevelCount);
  // Starts past the last index, so an ascent with no wind-top flag keeps its winds at every level.
  int windTop = rec.LevelCount;
  for (int i = 0; i < rec.LevelCount; ++i) {
    const TLevel& l = rec.Levels[i];
    const test::DecodedLevel& got = levels[i];
    SCOPED_TRACE("level index " + std::to_string(i));
    // Must run before the wind check below, in the same pass, so that the flagged level still
    // counts as having wind. In the 40-level tracked ascent the top is index 37, and levels 38 and
    // 39 must decode without wind although the record holds values.
    if (l.Sig & sfWindTop) windTop = i;
    // A negative time in the record means no time, while 0 is a real value at launch.
    ExpectNear(got.timePeriod, l.Time < 0 ? std::nullopt : Value(R(l.Time)), 0, "time");
    ExpectNear(got.significance, test::ExpectedFlags(l.Sig), 0, "significance");
    // From hPa to whole tens of Pa, then to Pa: 1012.4 becomes 10124, then 101240.
    ExpectNear(got.pressure, R(l.Pressure * 10.0) * 10, 1e-9, "pressure");
    ExpectNear(got.geopotentialHeight, Present(l.Height) ? Value(R(l.Height)) : std::nullopt, 0,
               "height");
    std::optional<double> dLat, dLon;
    test::ExpectedDisplacement(rec.StationLat, l, dLat, dLon);
    // Coded to 0.00001 degree.
    if (dLat) dLat = R(*dLat * 1e5) / 1e5;
    if (dLon) dLon = R(*dLon * 1e5) / 1e5;
    // Slightly more than one coding step, so the two displacement calculations may round to
    // neighbouring codes.
    ExpectNear(got.latitudeDisplacement, dLat, 1.0001e-5, "latitude displacement");
    ExpectNear(got.longitudeDisplacement, dLon, 1.0001e-5, "longitude displacement");
    // The offset is added before rounding, so a tie is settled on the hundredths of a kelvin: -3.5
    // °C gives 26965, that is 269.65 K.
    auto kelvin = [](float c) {
      return Present(c) ? Value(R(c * 100.0 + 27315) / 100) : std::nullopt;
    };
    ExpectNear(got.airTemperature, kelvin(l.Temperature), 1e-9, "temperature");
    ExpectNear(got.dewpointTemperature, kelvin(l.DewPoint), 1e-9, "dew point");
    // Direction and speed stand or fall together: if either is missing, both are expected missing.
    const bool wind = i <= windTop && Present(l.WindDir) && Present(l.WindSpeed);
    ExpectNear(got.windDirection, wind ? Value(R(l.WindDir)) : std::nullopt, 0, "wind direction");
    // Rounded to 0.1 m/s: 12.25 in the table ascent becomes 122.5, then 122, so 12.2 is expected.
    ExpectNear(got.windSpeed, wind ? Value(R(l.WindSpeed * 10.0) / 10) : std::nullopt, 1e-9,
               "wind speed");
  }
}

// Goes through a real file, so the envelope is covered as well as the message. A failed encode is
// recorded but does not stop the decode that follows.
test::DecodedBulletin EncodeAndDecode(SoundingRecord& rec) {
  test::TempDir dir;
  const std::string path = dir / "A_IUSD01XXXX141200_12345.bin";
  ScriptedDialogs dialogs;
  EXPECT_TRUE(EncodeBufr(rec, test::ExampleEnvelope(), path, dialogs));
  return test::DecodeBulletinFile(path);
}

TEST(EccodesDecodes, EveryKindOfAscent) {
  struct Row {
    const char* name;
    void (*fill)(SoundingRecord&);
  };
  const Row rows[] = {
      {"no levels", [](SoundingRecord& r) { r.LevelCount = 0; }},
      {"one level",
       [](SoundingRecord& r) {
         r.LevelCount = 1;
         // The time is then set to 0 explicitly, because MakeLevel leaves it at the record's
         // default.
         r.Levels[0] = test::MakeLevel(1012.4f, 150, -3.5f, -6.25f, 360, 4.0f, sfSurface);
         r.Levels[0].Time = 0;
       }},
      {"table ascent without time and track", test::AddTableAscent},
      {"tracked ascent with a wind top below the last level", test::AddTrackedAscent},
      {"2000 levels", [](SoundingRecord& r) { test::AddLongAscent(r, 2000); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh station for each row, so no levels or flags carry over from the previous ascent.
    auto rec = test::ExampleStation();
    row.fill(*rec);
    const test::DecodedBulletin d = EncodeAndDecode(*rec);
    EXPECT_EQ(d.parts.seqNum, "042");
    EXPECT_EQ(d.parts.heading, "IUSD01 XXXX 141200");
    EXPECT_EQ(d.bufr.diagnostics, "");
    ExpectHeaderAndStation(d.bufr, *rec);
    ExpectLevels(d.bufr, *rec);
  }
}

// Expected values are literals here, so a mistake shared by the encoder and the formulas above
// would still show. The cloud group 71562 yields amount 7, then types 30 + 1, 20 + 6 and 10 + 2
// from its second, fourth and fifth digits.
TEST(EccodesDecodes, WorkedExampleValues) {
  auto rec = test::ExampleStation();
  const DecodedBufr d = test::DecodeBufrMessage(BuildBufrMessage(*rec, test::ExampleEnvelope()));
  EXPECT_EQ(d.diagnostics, "");
  const struct {
    const char* key;
    // Zero-based occurrence of a key that repeats in the message, such as the three cloud types.
    size_t rank;
    std::optional<double> want;
  } keys[] = {
      {"blockNumber", 0, 12},
      {"stationNumber", 0, 345},
      {"radiosondeType", 0, 90},
      {"typicalHour", 0, 12},
      {"hour", 0, 11},
      {"minute", 0, 30},
      {"latitude", 0, 45.5},
      {"longitude", 0, 10.25},
      {"heightOfStationGroundAboveMeanSeaLevel", 0, 150},
      {"heightOfBarometerAboveMeanSeaLevel", 0, 151},
      {"height", 0, 150},
      {"verticalSignificanceSurfaceObservations", 0, 7},
      {"verticalSignificanceSurfaceObservations", 1, std::nullopt},
      {"cloudAmount", 0, 7},
      {"heightOfBaseOfCloud", 0, 800},  // h = 5
      {"cloudType", 0, 31},
      {"cloudType", 1, 26},
      {"cloudType", 2, 12},
      {"extendedDelayedDescriptorReplicationFactor", 0, 0},
  };
  for (const auto& k : keys) {
    ExpectNear(d.Get(k.key, k.rank), k.want, 1e-9, k.key);
  }
}

// The intact bulletin must split first, so that each later throw can be put down to the damage.
// The cases lose the first octet, the last octet, and one in between that leaves both ends in
// place.
TEST(EccodesDecodes, BrokenEnvelopeIsReported) {
  auto rec = test::ExampleStation();
  const std::string good = BuildBulletinFile(*rec, test::ExampleEnvelope());
  EXPECT_NO_THROW(test::SplitBulletin(good));
  EXPECT_THROW(test::SplitBulletin(good.substr(1)), std::runtime_error);
  EXPECT_THROW(test::SplitBulletin(good.substr(0, good.size() - 1)), std::runtime_error);
  std::string cut = good;
  cut.erase(30, 1);  // one octet fewer than the message's length field says
  EXPECT_THROW(test::SplitBulletin(cut), std::runtime_error);
}

}  // namespace
}  // namespace varsel
