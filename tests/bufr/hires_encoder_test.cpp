// The high-resolution TEMP message (3 09 057), decoded by ecCodes (an independent decoder) and
// compared with the levels and the station it came from; the refusals; the WIGOS identifier.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "bufr/encoder.h"
#include "bufr/hires_encoder.h"
#include "bits.h"
#include "encoder_fixtures.h"
#include "expected_values.h"
#include "support/ascent_generator.h"
#include "support/bufr_decode.h"
#include "support/locale_guard.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/error.h"

namespace varsel {
namespace {

using test::DecodedBufr;

// Anadyr: far enough east that a sonde carried by the westerlies crosses the 180th meridian.
HiResStation Anadyr() {
  // The values differ from one another where the message holds a separate element: barometer 63.5
  // against ground 62.0, and four different instrument codes 88, 4, 8 and 7, so a mix-up between
  // those elements shows in ExpectHeaderAndStation. The WIGOS local identifier repeats the station
  // index, but is checked separately as text.
  HiResStation s;
  s.StationInd = 25563;
  s.Lat = 64.78;
  s.Lon = 177.57;
  s.GroundHeight = 62.0;
  s.BarometerHeight = 63.5;
  s.ReleaseHeight = 62.0;
  s.Wigos = ParseWigosId("0-20000-0-25563");
  s.Center = 4;
  s.SubCenter = 0;
  s.RadiosondeType = 88;
  s.SolarCorrection = 4;
  s.TrackingTechnique = 8;
  s.MeasuringEquipment = 7;
  return s;
}

// Levels is only a view. The caller's storage must outlive the returned ascent, and must be
// assigned to Levels again if it is reallocated.
HiResAscent AscentOf(const HiResStation& station, std::span<const TLevel> levels) {
  HiResAscent a;
  a.Station = station;
  a.ObsTime = test::Dec14(0);
  // The launch falls on the day before ObsTime, with another hour, minute and second as well. A
  // message that took the header time from the launch, or the launch time from the header, would
  // therefore fail on the typical* or the year-to-second keys.
  a.LaunchTime = test::Dec14(-30 * 60 + 17);  // 2026-12-13 23:30:17
  a.UpdateSeq = 1;
  a.CloudGroup = "71562";
  a.CloudGroupInvalid = false;
  a.Levels = levels;
  return a;
}

// Time comes first here, while MakeLevel has no argument for it and so it is set afterwards. The
// sonde's track is not set here either; wrap the result in Tracked for that.
TLevel Level(float time, float pressure, float height, float temperature, float dewPoint,
             float windDir, float windSpeed, uint32_t sig) {
  TLevel l = test::MakeLevel(pressure, height, temperature, dewPoint, windDir, windSpeed, sig);
  l.Time = time;
  return l;
}

// Takes a copy and returns it changed, so it can wrap a Level call inside a table. Range is in
// metres and both angles in degrees, as ExpectedDisplacement reads them.
TLevel Tracked(TLevel l, float range, float azimuth, float elevation) {
  l.Range = range;
  l.Azimuth = azimuth;
  l.Elevation = elevation;
  return l;
}

// Levels that each show one thing the message must carry. Index 7 crosses the 180th meridian;
// index 8 is the top of the wind sounding, so index 9's wind is coded missing.
std::vector<TLevel> LevelTable() {
  // The order is part of the tests: the date line test reads index 7, and the refusal rows change
  // levels by index and expect that level's number and height in the text. Inserting or moving a
  // row means updating both.
  return {
      // surface: time 0, the sonde at the station, a northerly wind written as 360
      Tracked(Level(0, 1002.3f, 62, -21.4f, -24.15f, 360, 4.0f,
                    sfSurface | sfSigTemp | sfSigHum | sfSigWindDir),
              0, 0, 90),
      // calm, a height with a decimal, a pressure with two
      Tracked(Level(1, 1001.65f, 67.5f, -21.45f, -24.2f, 0, 0, 0), 5, 12.5f, 80),
      // a standard level; the time ends in a half; the sonde south-west (both displacements
      // negative)
      Tracked(Level(45.5f, 1000.0f, 171.04f, -21.005f, -24.5f, 233.4f, 6.25f, sfStandard),
              420, 225, 60),
      // no track (the displacements are missing), no dew point, time missing
      Level(kMissing, 987.44f, 270.9f, -20.1f, kMissing, 240, 7.1f, sfSigTemp),
      // no pressure, height as the vertical coordinate
      Tracked(Level(610, kMissing, 3000, -35.5f, -41.0f, 262, 18.5f, sfFixedHeight), 4100, 78,
              40),
      // no height
      Tracked(Level(1203, 500.0f, kMissing, -44.9f, -52.25f, 268, 24.0f, sfStandard), 11900,
              80, 28),
      // no temperature, no dew point
      Tracked(Level(2010, 300.0f, 8795.5f, kMissing, kMissing, 271, 33.3f, sfStandard), 39000,
              82, 15),
      // tropopause and maximum wind, 160 km east at low elevation: across the 180th meridian
      Tracked(Level(2420, 248.17f, 10120.3f, -58.7f, kMissing, 275.5f, 48.9f,
                    sfTropopause | sfMaxWind),
              160000, 85, 6),
      // top of the wind sounding
      Tracked(Level(5000, 30.0f, 23870.04f, -52.3f, kMissing, 280, 21.7f, sfStandard | sfWindTop),
              171000, 86, 8),
      // above the wind top: its wind holds values but is coded missing
      Tracked(Level(6400, 10.05f, 31000.1f, -41.6f, kMissing, 285, 15.2f, sfSigTemp), 180000,
              87, 10),
  };
}

// Decoded value within half a coding step of the input (a hair more for the float input and
// the decoder's own arithmetic).
void ExpectWithinHalfStep(const std::optional<double>& got, std::optional<double> want,
                          double step, const char* what) {
  // An ASSERT leaves only this helper, so the caller goes on to the next element and one run
  // reports the mismatches of a level together. Presence is compared in both directions: a value
  // where a missing one is expected fails too.
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (want) {
    // Either neighbour is accepted for an input halfway between two codes. A time of 45.5 s with
    // step 1 may decode as 45 or 46: both are 0.5 away, and the limit is 0.5000005.
    EXPECT_NEAR(*got, *want, step / 2 * (1 + 1e-6)) << what;
  }
}

std::optional<double> IfPresent(float v, double scale = 1, double offset = 0) {
  // Missing is settled before any arithmetic, so the missing marker is never scaled into a
  // plausible number. Otherwise the input is turned into the message's unit: -21.4 °C with offset
  // 273.15 becomes 251.75 K, and 1002.3 hPa with scale 100 becomes 100230 Pa.
  if (!Present(v)) return std::nullopt;
  return static_cast<double>(v) * scale + offset;
}

void ExpectLevels(const DecodedBufr& d, const HiResStation& st, std::span<const TLevel> levels) {
  const std::vector<test::DecodedLevel> got = d.Levels();
  // The sizes must agree before the loop, since got is indexed with the positions of levels. For
  // an empty ascent this is the whole check.
  ASSERT_EQ(got.size(), levels.size());
  // Starting past the last index makes i <= windTop true throughout an ascent without a sfWindTop
  // mark, so its winds are expected as given.
  size_t windTop = levels.size();
  for (size_t i = 0; i < levels.size(); ++i) {
    const TLevel& l = levels[i];
    const test::DecodedLevel& g = got[i];
    SCOPED_TRACE("level index " + std::to_string(i));
    // Set before the wind is compared, so the marked level itself still keeps its wind. In
    // LevelTable windTop becomes 8: index 8 passes 8 <= 8, while index 9 fails 9 <= 8 and both its
    // wind elements must be missing.
    if (l.Sig & sfWindTop) windTop = i;
    // A negative time is expected as missing, whatever Present would say of it.
    ExpectWithinHalfStep(g.timePeriod, l.Time < 0 ? std::nullopt : IfPresent(l.Time), 1, "time");
    // The flags must be there even for a level without marks, which is expected to carry 0 and not
    // a missing value.
    ASSERT_TRUE(g.significance.has_value());
    // Flags are whole numbers, so they are compared exactly. The surface row of LevelTable gives
    // 131072 + 8192 + 4096 + 2048 = 145408, the last term coming from sfSigWindDir.
    EXPECT_EQ(*g.significance, test::ExpectedFlags(l.Sig));
    ExpectWithinHalfStep(g.pressure, IfPresent(l.Pressure, 100), 1, "pressure, Pa");
    ExpectWithinHalfStep(g.geopotentialHeight, IfPresent(l.Height), 0.1, "height");
    std::optional<double> dLat, dLon;
    // The station's latitude is enough, because the longitude result is already relative to the
    // station and does not fold at the 180th meridian.
    test::ExpectedDisplacement(st.Lat, l, dLat, dLon);
    ExpectWithinHalfStep(g.latitudeDisplacement, dLat, 1e-5, "latitude displacement");
    ExpectWithinHalfStep(g.longitudeDisplacement, dLon, 1e-5, "longitude displacement");
    ExpectWithinHalfStep(g.airTemperature, IfPresent(l.Temperature, 1, 273.15), 0.01,
                         "temperature");
    ExpectWithinHalfStep(g.dewpointTemperature, IfPresent(l.DewPoint, 1, 273.15), 0.01,
                         "dew point");
    // Direction and speed stand or fall together: if either is absent, both are expected missing.
    // A calm, 0 and 0, still counts as a present wind.
    const bool wind = i <= windTop && Present(l.WindDir) && Present(l.WindSpeed);
    ExpectWithinHalfStep(g.windDirection, wind ? IfPresent(l.WindDir) : std::nullopt, 1,
                         "wind direction");
    ExpectWithinHalfStep(g.windSpeed, wind ? IfPresent(l.WindSpeed) : std::nullopt, 0.1,
                         "wind speed");
  }
}

// Checks what occurs once per message: the section headers and lengths, the station part and the
// launch. The levels are left to ExpectLevels.
void ExpectHeaderAndStation(const DecodedBufr& d, const HiResAscent& a) {
  const DateParts obs = DecodeDateTime(a.ObsTime);
  const DateParts launch = DecodeDateTime(a.LaunchTime);
  const HiResStation& st = a.Station;
  const double n = static_cast<double>(a.Levels.size());
  // Here nullopt does not mean that a key may be absent: the element must be in the message with
  // its missing value. The lengths add up as 8 octets of Section 0, then 22, 9, 121 + 22n and 4,
  // which gives 164 + 22n; the ten levels of LevelTable make 384.
  const struct {
    const char* key;
    std::optional<double> want;
  } keys[] = {
      {"edition", 4},
      {"masterTableNumber", 0},
      {"bufrHeaderCentre", st.Center},
      {"bufrHeaderSubCentre", st.SubCenter},
      {"updateSequenceNumber", a.UpdateSeq},
      {"dataCategory", 2},
      {"internationalDataSubCategory", 4},
      {"dataSubCategory", 255},
      {"masterTablesVersionNumber", 31},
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
      {"unexpandedDescriptors", 309057},
      {"totalLength", 164 + 22 * n},
      {"section1Length", 22},
      {"section3Length", 9},
      {"section4Length", 121 + 22 * n},
      {"section5Length", 4},
      {"wigosIdentifierSeries", st.Wigos.Series},
      {"wigosIssuerOfIdentifier", st.Wigos.Issuer},
      {"wigosIssueNumber", st.Wigos.IssueNumber},
      {"blockNumber", st.StationInd / 1000},
      {"stationNumber", st.StationInd % 1000},
      {"radiosondeType", st.RadiosondeType},
      {"solarAndInfraredRadiationCorrection", st.SolarCorrection},
      {"trackingTechniqueOrStatusOfSystem", st.TrackingTechnique},
      {"measuringEquipmentType", st.MeasuringEquipment},
      // 3 01 128: nothing of it is known at the station
      {"radiosondeSerialNumber", std::nullopt},
      {"radiosondeAscensionNumber", std::nullopt},
      {"radiosondeReleaseNumber", std::nullopt},
      {"observerIdentification", std::nullopt},
      {"radiosondeCompleteness", std::nullopt},
      {"radiosondeConfiguration", std::nullopt},
      {"correctionAlgorithmsForHumidityMeasurements", std::nullopt},
      {"radiosondeGroundReceivingSystem", std::nullopt},
      {"radiosondeOperatingFrequency", std::nullopt},
      {"balloonManufacturer", std::nullopt},
      {"balloonType", std::nullopt},
      {"weightOfBalloon", std::nullopt},
      {"balloonShelterType", std::nullopt},
      {"typeOfGasUsedInBalloon", std::nullopt},
      {"amountOfGasUsedInBalloon", std::nullopt},
      {"balloonFlightTrainLength", std::nullopt},
      {"pressureSensorType", std::nullopt},
      {"temperatureSensorType", std::nullopt},
      {"humiditySensorType", std::nullopt},
      {"radome", std::nullopt},
      {"geopotentialHeightCalculation", std::nullopt},
      {"softwareVersionNumber", std::nullopt},
      {"reasonForTermination", std::nullopt},
      {"timeSignificance", 18},
      {"year", launch.year},
      {"month", launch.month},
      {"day", launch.day},
      {"hour", launch.hour},
      {"minute", launch.minute},
      {"second", launch.second},
      {"latitude", std::round(st.Lat * 1e5) / 1e5},
      {"longitude", std::round(st.Lon * 1e5) / 1e5},
      {"heightOfStationGroundAboveMeanSeaLevel", st.GroundHeight},
      {"heightOfBarometerAboveMeanSeaLevel", st.BarometerHeight},
      {"height", st.ReleaseHeight},
      {"stationElevationQualityMarkForMobileStations", std::nullopt},
      {"oceanographicWaterTemperature", std::nullopt},
      {"extendedDelayedDescriptorReplicationFactor", n},
      {"delayedDescriptorReplicationFactor", 0},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    // Exactly one occurrence is required, so Get without an index cannot be ambiguous, and an
    // element left out of the template is told apart from one coded missing.
    ASSERT_EQ(d.Count(k.key), 1u);
    const std::optional<double> got = d.Get(k.key);
    ASSERT_EQ(got.has_value(), k.want.has_value());
    if (k.want) {
      // The wanted values are already on the coding grid, the coordinates by rounding to five
      // decimals, so the tolerance covers only floating-point noise and not a coding step.
      EXPECT_NEAR(*got, *k.want, 1e-9);
    }
  }
  // Character elements are kept in texts, apart from the numeric values, and so cannot go through
  // the table above. The identifier is expected back without padding, though it is shorter than
  // the 16 characters allowed.
  ASSERT_EQ(d.texts.count("wigosLocalIdentifierCharacter"), 1u);
  EXPECT_EQ(d.texts.at("wigosLocalIdentifierCharacter"),
            std::vector<std::string>{st.Wigos.LocalId});
  EXPECT_FALSE(d.Get("shipOrMobileLandStationIdentifier").has_value());
}

// Returns the path it was given so that the call can be nested in the decoder's. The sequence
// number and heading are fixed here, and EccodesReadsEveryValueBack expects these same strings:
// change them together.
std::string Encode(const HiResAscent& a, const std::string& path) {
  EncodeHiResBufr(a, "042", "IUSD01 RUMA 140000", path);
  return path;
}

// Under the stations' desktop locale (decimal comma), as the window leaves the process.
TEST(HiResEncoder, EccodesReadsEveryValueBack) {
  VARSEL_UNDER_RUSSIAN_LOCALE();
  const std::vector<TLevel> table = LevelTable();
  const std::vector<TLevel> ascent = test::OneSecondAscent();
  // Guards the size the row name below promises, in case the generator's defaults change.
  ASSERT_EQ(ascent.size(), 7000u);
  const HiResStation anadyr = Anadyr();
  // The rows hold views of table and ascent, so both vectors must stay alive and unchanged through
  // the loop.
  const struct {
    const char* name;
    std::span<const TLevel> levels;
  } rows[] = {
      {"no levels", {}},
      {"level table", table},
      {"7000-level one-second ascent", ascent},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const HiResAscent a = AscentOf(anadyr, row.levels);
    // A new directory for each row, so a file written for an earlier row cannot be decoded in
    // place of this one.
    test::TempDir dir;
    const test::DecodedBulletin d =
        test::DecodeBulletinFile(Encode(a, dir / "hires.bin"));
    EXPECT_EQ(d.parts.seqNum, "042");
    EXPECT_EQ(d.parts.heading, "IUSD01 RUMA 140000");
    // The length function is checked against the real message here, while ExpectHeaderAndStation
    // checks the length the message states about itself; the two must agree.
    EXPECT_EQ(d.parts.message.size(), HiResMessageLength(row.levels.size()));
    EXPECT_EQ(d.bufr.diagnostics, "");
    ExpectHeaderAndStation(d.bufr, a);
    ExpectLevels(d.bufr, anadyr, row.levels);
  }
}

TEST(HiResEncoder, SondeCrossingTheDateLineIsASmallEastwardDisplacement) {
  const std::vector<TLevel> table = LevelTable();
  const HiResStation anadyr = Anadyr();
  const DecodedBufr d = test::DecodeBufrMessage(BuildHiResMessage(AscentOf(anadyr, table)));
  // The second argument counts from zero and picks the level 160 km away at azimuth 85. Its ground
  // distance is about 159.1 km, which at this latitude makes about 3.36 degrees of longitude.
  const std::optional<double> dLon = d.Get("longitudeDisplacement", 7);
  ASSERT_TRUE(dLon.has_value());
  // The sum must pass 180 and not be folded: 177.57 + 3.36 is about 180.93. Had the sonde's
  // longitude been folded to -179.07 before the subtraction, the displacement would be about
  // -356.64 and fail here.
  EXPECT_GT(anadyr.Lon + *dLon, 180.0);  // east of the meridian, as the station sees it
  EXPECT_LT(*dLon, 5.0);
}

// The station, launch, cloud and sea parts and every level value that both sequences hold are
// the same as in the 3 09 052 message of the same ascent; only pressure and height are finer.
TEST(HiResEncoder, SameValuesAsThe309052MessageOfTheSameAscent) {
  auto rec = test::ExampleStation();
  test::AddTrackedAscent(*rec);
  // Changed before the ascent takes its view, so both encoders see a calm at this level and must
  // code it alike.
  rec->Levels[7].WindDir = 0;  // calm
  rec->Levels[7].WindSpeed = 0;
  // Filled from the same record that the other encoder reads, so a difference can come only from
  // the encoders. SolarCorrection, TrackingTechnique and MeasuringEquipment are left at their
  // defaults, yet their keys are compared below: those defaults must match what the 3 09 052
  // message carries.
  HiResAscent a;
  a.Station.StationInd = rec->StationInd;
  a.Station.Lat = rec->StationLat;
  a.Station.Lon = rec->StationLon;
  a.Station.GroundHeight = rec->StationGroundHeight;
  a.Station.BarometerHeight = rec->StationBarometerHeight;
  a.Station.ReleaseHeight = rec->StationRSReleaseHeight;
  // Any valid identifier would do here, because the keys compared below do not include the WIGOS
  // ones.
  a.Station.Wigos = ParseWigosId("0-20000-0-12345");
  a.Station.Center = rec->Center;
  a.Station.SubCenter = rec->SubCenter;
  a.Station.RadiosondeType = rec->RadiosondeType;
  a.ObsTime = rec->ObsTime;
  a.LaunchTime = rec->LaunchTime;
  a.UpdateSeq = test::ExampleEnvelope().BufrUpdateSeq;
  a.CloudGroup = rec->CloudGroup;
  a.CloudGroupInvalid = rec->CloudGroupInvalid;
  // Only the first LevelCount entries belong to the ascent. The view points into rec, which must
  // outlive a.
  a.Levels = std::span<const TLevel>(rec->Levels.data(), rec->LevelCount);

  const DecodedBufr temp = test::DecodeBufrMessage(BuildBufrMessage(*rec, test::ExampleEnvelope()));
  const DecodedBufr hires = test::DecodeBufrMessage(BuildHiResMessage(a));
  EXPECT_EQ(hires.diagnostics, "");
  for (const char* key : {
           "bufrHeaderCentre", "bufrHeaderSubCentre", "updateSequenceNumber", "typicalYear",
           "typicalMonth", "typicalDay", "typicalHour", "typicalMinute", "typicalSecond",
           "blockNumber", "stationNumber", "shipOrMobileLandStationIdentifier", "radiosondeType",
           "solarAndInfraredRadiationCorrection", "trackingTechniqueOrStatusOfSystem",
           "measuringEquipmentType", "timeSignificance", "year", "month", "day", "hour",
           "minute", "second", "latitude", "longitude", "heightOfStationGroundAboveMeanSeaLevel",
           "heightOfBarometerAboveMeanSeaLevel", "height",
           "stationElevationQualityMarkForMobileStations",
           "verticalSignificanceSurfaceObservations", "cloudAmount", "heightOfBaseOfCloud",
           "cloudType", "oceanographicWaterTemperature",
           "extendedDelayedDescriptorReplicationFactor", "delayedDescriptorReplicationFactor",
           // per level
           "timePeriod", "extendedVerticalSoundingSignificance", "latitudeDisplacement",
           "longitudeDisplacement", "airTemperature", "dewpointTemperature", "windDirection",
           "windSpeed"}) {
    SCOPED_TRACE(key);
    // Without this, a misspelt key could not be told from an element that both messages lack.
    ASSERT_GT(temp.Count(key), 0u);
    // Compares the key's occurrences as a whole and without tolerance, so a per-level key covers
    // the entire ascent, missing values included. This works only for elements coded with the same
    // step in both sequences, which is why pressure and height are handled separately below.
    EXPECT_EQ(hires.values.at(key), temp.values.at(key));
  }
  const auto fine = hires.Levels();
  const auto coarse = temp.Levels();
  ASSERT_EQ(fine.size(), coarse.size());
  for (size_t i = 0; i < fine.size(); ++i) {
    SCOPED_TRACE("level index " + std::to_string(i));
    // The limit is half the coarser step: 100234.6 Pa is coded as 100235 in one message and 100230
    // in the other, exactly 5 apart. Both optionals are read without a test, so the example ascent
    // needs a pressure and a height at every level.
    EXPECT_NEAR(*fine[i].pressure, *coarse[i].pressure, 5.0);  // 1 Pa against 10 Pa
    EXPECT_NEAR(*fine[i].geopotentialHeight, *coarse[i].geopotentialHeight, 0.5);
  }
}

TEST(HiResEncoder, BulletinHasTheEnvelopeOfThe309052Product) {
  const std::vector<TLevel> table = LevelTable();
  const HiResAscent a = AscentOf(Anadyr(), table);
  // The 3 09 052 bulletin file of the example ascent, its message replaced by this one.
  auto rec = test::ExampleStation();
  // The heading comes first in the envelope, then the sequence number, while BuildHiResBulletin
  // takes them the other way round.
  const BufrEnvelope env{"IUSD01 RUMA 140000", "007", 0};
  std::string expected = BuildBulletinFile(*rec, env);
  const std::string temp = BuildBufrMessage(*rec, env);
  // Only the bytes around the message remain from the old file, so the station used for it does
  // not matter. Should the message not be found in it, find returns npos and replace throws, which
  // fails the test instead of comparing an unchanged file.
  expected.replace(expected.find(temp), temp.size(), BuildHiResMessage(a));
  EXPECT_EQ(BuildHiResBulletin(a, "007", "IUSD01 RUMA 140000"), expected);
  EXPECT_THROW(BuildHiResBulletin(a, "", "IUSD01 RUMA 140000"), VarselError);
  EXPECT_THROW(BuildHiResBulletin(a, "007", ""), VarselError);
}

// A refusal names the element, the value and the level (or the count), and no file is written.
TEST(HiResEncoder, RefusesWhatHasNoCodedForm) {
  VARSEL_UNDER_RUSSIAN_LOCALE();  // the values in the messages are written with "."
  using Levels = std::vector<TLevel>;
  // spoil gets the ascent and the level vector separately, since the ascent has only a view of the
  // levels. It is a plain function pointer, so the lambdas in the table cannot capture anything.
  struct Row {
    const char* name;
    void (*spoil)(HiResAscent&, Levels&);
    std::string text;
  };
  const std::string no = "Значение не кодируется в BUFR: ";
  // Levels are numbered from 1 in the texts, so l[2] is "уровень 3", and the height quoted is that
  // of the level itself. Several rows sit exactly on a limit: 2621.43 hPa is 262143 Pa, or 2^18 -
  // 1, the all-ones pattern that means missing, and block number 127 is likewise all ones in 7
  // bits. Coding them would silently turn a value into a missing one.
  const Row rows[] = {
      {"negative pressure", [](HiResAscent&, Levels& l) { l[2].Pressure = -5; },
       no + "давление = -5, уровень 3, высота 171.04"},
      {"pressure beyond 18 bits", [](HiResAscent&, Levels& l) { l[1].Pressure = 2621.43f; },
       no + "давление = 2621.43, уровень 2, высота 67.5"},
      {"height above 208 km", [](HiResAscent&, Levels& l) { l[9].Height = 210000; },
       no + "геопотенциальная высота = 210000, уровень 10, высота 210000"},
      {"temperature below 0 K", [](HiResAscent&, Levels& l) { l[5].Temperature = -300; },
       no + "температура = -300, уровень 6, высота не задана"},
      {"dew point below 0 K", [](HiResAscent&, Levels& l) { l[0].DewPoint = -274; },
       no + "точка росы = -274, уровень 1, высота 62"},
      {"wind direction 600", [](HiResAscent&, Levels& l) { l[4].WindDir = 600; },
       no + "направление ветра = 600, уровень 5, высота 3000"},
      {"wind speed 410 m/s", [](HiResAscent&, Levels& l) { l[4].WindSpeed = 410; },
       no + "скорость ветра = 410, уровень 5, высота 3000"},
      {"time beyond 24574 s", [](HiResAscent&, Levels& l) { l[9].Time = 30000; },
       no + "время от выпуска = 30000, уровень 10, высота 31000.1"},
      {"radiosonde type 256",
       [](HiResAscent& a, Levels&) { a.Station.RadiosondeType = 256; },
       no + "тип радиозонда = 256"},
      {"solar correction 16", [](HiResAscent& a, Levels&) { a.Station.SolarCorrection = 16; },
       no + "поправка на излучение (SolarCorrection) = 16"},
      {"tracking technique 128",
       [](HiResAscent& a, Levels&) { a.Station.TrackingTechnique = 128; },
       no + "способ слежения (TrackingTechnique) = 128"},
      {"measuring equipment 16",
       [](HiResAscent& a, Levels&) { a.Station.MeasuringEquipment = 16; },
       no + "тип измерительной аппаратуры (MeasuringEquipment) = 16"},
      {"update number 256", [](HiResAscent& a, Levels&) { a.UpdateSeq = 256; },
       no + "номер обновления сообщения = 256"},
      {"block number 127", [](HiResAscent& a, Levels&) { a.Station.StationInd = 127001; },
       no + "номер блока станции = 127, индекс станции 127001"},
      {"WIGOS local identifier of 17 characters",
       [](HiResAscent& a, Levels&) { a.Station.Wigos.LocalId = "ABCDEFGHIJKLMNOPQ"; },
       no + "локальный идентификатор WIGOS = «ABCDEFGHIJKLMNOPQ»"},
      {"30001 levels", [](HiResAscent&, Levels& l) { l.resize(30001, l.back()); },
       "Слишком много уровней для BUFR высокого разрешения: 30001 (допустимо не больше 30000)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh table for each row, so one row's spoiled value cannot cause the next row's refusal.
    Levels levels = LevelTable();
    HiResAscent a = AscentOf(Anadyr(), levels);
    row.spoil(a, levels);
    // The view is taken again after spoil: growing the vector to 30001 levels reallocates it and
    // leaves the earlier view pointing at freed memory with the old count.
    a.Levels = levels;
    test::TempDir dir;
    const std::string path = dir / "hires.bin";
    try {
      EncodeHiResBufr(a, "042", "IUSD01 RUMA 140000", path);
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
      // remaining rows still run.
      ADD_FAILURE() << "encoded";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Range);
      EXPECT_EQ(e.text(), row.text);
    }
    // The directory is new, so a file at this path could only have been left by the refused call.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(HiResEncoder, TakesThirtyThousandLevels) {
  // At 2 Hz: at one level a second, 30,000 levels would pass the 24,574 s that 0 04 086 holds.
  const std::vector<TLevel> levels =
      test::OneSecondAscent({.levels = 30000, .stepSeconds = 0.5, .topHeight = 33000});
  const std::string message = BuildHiResMessage(AscentOf(Anadyr(), levels));
  // That is 660164 octets. The length is asserted before the reads below, whose bit offsets depend
  // on it.
  ASSERT_EQ(message.size(), 164u + 22u * 30000);
  EXPECT_EQ(message.compare(message.size() - 4, 4, "7777"), 0);
  // 0 31 002 follows Sections 0, 1 and 3 (39 octets), Section 4's header and 922 bits of
  // station part.
  EXPECT_EQ(test::ReadBits(message, 8 * 39 + 32 + 922 - 16, 16), 30000u);
  // The last level's wind, just before the wind-shear factor, the fill and "7777": missing.
  EXPECT_EQ(test::ReadBits(message, 8 * (message.size() - 4) - 6 - 8 - 21, 21), 0x1FFFFFu);
}

TEST(WigosId, ParsesFourPartsInTheRangesOfTheirElements) {
  // The third row has the upper limit of each number and the full 16 characters. The last shows
  // that leading zeros are accepted and dropped from the numbers.
  const struct {
    const char* text;
    uint32_t series, issuer, issue;
    const char* local;
  } good[] = {
      {"0-20000-0-26063", 0, 20000, 0, "26063"},
      {"0-643-1-RUMA_26063.1", 0, 643, 1, "RUMA_26063.1"},
      {"14-65534-65534-ABCDEFGHIJKLMNOP", 14, 65534, 65534, "ABCDEFGHIJKLMNOP"},
      {"00-020000-0-0", 0, 20000, 0, "0"},
  };
  for (const auto& g : good) {
    SCOPED_TRACE(g.text);
    const WigosId id = ParseWigosId(g.text);
    EXPECT_EQ(id.Series, g.series);
    EXPECT_EQ(id.Issuer, g.issuer);
    EXPECT_EQ(id.IssueNumber, g.issue);
    EXPECT_EQ(id.LocalId, g.local);
  }
  // Formatting is the inverse of parsing for an identifier written without leading zeros.
  EXPECT_EQ(FormatWigosId(ParseWigosId("0-20000-0-26063")), "0-20000-0-26063");

  const std::string parts =
      "нужны четыре части через дефис: серия-эмитент-номер выпуска-локальный идентификатор, "
      "например 0-20000-0-26063";
  const std::string series = "серия (первая часть) должна быть числом от 0 до 14";
  const std::string issuer = "эмитент (вторая часть) должен быть числом от 0 до 65534";
  const std::string issue = "номер выпуска (третья часть) должен быть числом от 0 до 65534";
  const std::string local =
      "локальный идентификатор (четвёртая часть) должен содержать от 1 до 16 латинских букв, "
      "цифр или знаков без пробелов";
  // Each row pins which part gets the blame. "-20000-0-26063" still splits into four parts, the
  // first empty, so the series is at fault and not the count. Signs, inner spaces, the letter O
  // and a number too large for 32 bits must get the range text of their own part, and a trailing
  // carriage return is refused, not trimmed.
  const struct {
    std::string text;
    std::string why;
  } bad[] = {
      {"0-20000-0", parts},
      {"0-20000-0-26063-1", parts},
      {"0200000026063", parts},
      {"15-20000-0-26063", series},
      {"-20000-0-26063", series},
      {"0-65535-0-26063", issuer},
      {"0-+2000-0-26063", issuer},
      {"0-2O000-0-26063", issuer},
      {"0-99999999999-0-26063", issuer},
      {"0-20000-65535-26063", issue},
      {"0-20000- 0-26063", issue},
      {"0-20000-0-", local},
      {"0-20000-0-ABCDEFGHIJKLMNOPQ", local},
      {"0-20000-0-260 63", local},
      {"0-20000-0-26063\r", local},
      {"0-20000-0-" + Win1251("Анадырь"), local},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.text);
    try {
      ParseWigosId(b.text);
      ADD_FAILURE() << "accepted";
    } catch (const VarselError& e) {
      // A setting's refusal, with the key as its place: no retry of the ascent can help.
      EXPECT_EQ(e.kind(), ErrorKind::Setting);
      EXPECT_EQ(e.where(), "OSTREL.CNF [BUFR] WIGOSId");
      // The value is shown in UTF-8, whatever the configuration's Windows-1251 bytes were.
      EXPECT_EQ(e.text(), "Неверный идентификатор WIGOS в ключе [BUFR] WIGOSId: «" +
                              Cp1251ToUtf8(b.text) + "» — " + b.why);
    }
  }
  // An empty setting has a text of its own, saying that the identifier is not set; the general
  // text would show an empty value in quotes and complain about the number of parts.
  try {
    ParseWigosId("");
    ADD_FAILURE() << "accepted an empty identifier";
  } catch (const VarselError& e) {
    EXPECT_EQ(e.text(),
              "Не задан идентификатор станции WIGOS (ключ [BUFR] WIGOSId), например "
              "0-20000-0-26063");
  }
}

}  // namespace
}  // namespace varsel
