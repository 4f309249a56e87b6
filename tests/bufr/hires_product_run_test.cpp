// The high-resolution product run end to end: a generated one-second ascent written as a
// profile, read without the 2,000-level cap, encoded in 3 09 057 and read back by ecCodes; the
// refusals that leave no file, returned as the product's failure; BUFR-ABCD of the same ascent
// reduced to 2,000 levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bufr/product_run.h"
#include "support/ascent_generator.h"
#include "support/bufr_decode.h"
#include "support/fixed_clock.h"
#include "support/profile_writer.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"

namespace varsel {
namespace {

using test::At;

// A profile station (system 3) with the given one-second ascent in its folder.
struct HiResRun {
  test::TempDir dir;
  std::unique_ptr<SoundingRecord> rec = std::make_unique<SoundingRecord>();
  ScriptedDialogs dialogs;
  FixedClock clock{At(2026, 12, 14, 6, 3, 7)};
  BufrRequest request;
  BufrProduct product;

  explicit HiResRun(const std::vector<TLevel>& levels) {
    rec->StationInd = 26063;
    rec->StationIndText = "26063";
    rec->StationLat = 59.95;
    rec->StationLon = 30.70;
    rec->StationBarometerHeight = 78;
    rec->StationGroundHeight = 78;
    rec->StationRSReleaseHeight = 78;
    rec->Center = 4;
    rec->SoundingSystem = 3;
    rec->AscentPath = dir / "14.12.2026-05.30.info";
    rec->LaunchTime = At(2026, 12, 14, 5, 30, 0);
    rec->ObsTime = At(2026, 12, 14, 6, 0, 0);
    request.kind = BufrKind::HiRes;
    request.WigosId = "0-20000-0-26063";
    request.envelope.BufrHeading = "IUSD01 RUMS 140600";
    request.envelope.BufrSeqNum = "017";
    test::WriteBytes(dir / "14.12.2026-05.30.prof", test::ProfileText(levels));
  }
  bool Make() {
    product = MakeBufrProduct(request, *rec, dialogs, clock);
    return product.ready;
  }
  std::string File() const { return dir / "A_IUSD01RUMS140600_26063_HR.bin"; }
};

std::vector<TLevel> Ascent(int levels) {
  test::AscentShape shape;
  shape.levels = levels;
  shape.stationHeight = 78;
  shape.topHeight = std::min(78 + levels * 5.0, 30000.0);
  // The profile's time column ends at 9999.9 s: a longer table comes at shorter steps.
  if (levels > 9000) shape.stepSeconds = 0.3;
  return test::OneSecondAscent(shape);
}

TEST(HiResProductRun, EveryLevelOfAOneSecondAscentReachesTheMessage) {
  const std::vector<TLevel> levels = Ascent(3000);
  HiResRun run(levels);
  run.rec->LevelCount = 7;  // the 2,000-level record is not this product's storage
  ASSERT_TRUE(run.Make()) << ::testing::PrintToString(run.dialogs.Texts());
  EXPECT_EQ(run.dialogs.Texts(), std::vector<std::string>{});
  EXPECT_EQ(run.product.levelCount, 3000);
  EXPECT_EQ(run.rec->LevelCount, 7);

  const test::DecodedBulletin b = test::DecodeBulletinFile(run.File());
  EXPECT_EQ(b.bufr.diagnostics, "");
  EXPECT_EQ(b.parts.seqNum, "017");
  EXPECT_EQ(b.bufr.Get("extendedDelayedDescriptorReplicationFactor"), 3000);
  EXPECT_EQ(b.bufr.texts.at("wigosLocalIdentifierCharacter").at(0), "26063");
  const auto decoded = b.bufr.Levels();
  ASSERT_EQ(decoded.size(), levels.size());
  // Within half a coding step of what the profile holds: 1 Pa, 0.1 gpm, 0.01 K, 1 degree,
  // 0.1 m/s.
  for (size_t i = 0; i < levels.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(i));
    const TLevel& in = levels[i];
    const test::DecodedLevel& out = decoded[i];
    EXPECT_NEAR(*out.timePeriod, in.Time, 0.5);
    EXPECT_NEAR(*out.pressure, in.Pressure * 100.0, 0.5 + 1e-3 * in.Pressure);
    EXPECT_NEAR(*out.geopotentialHeight, in.Height, 0.05);
    EXPECT_NEAR(*out.airTemperature, in.Temperature + 273.15, 0.005 + 1e-5);
    if (Present(in.DewPoint)) {
      EXPECT_NEAR(*out.dewpointTemperature, in.DewPoint + 273.15, 0.005 + 1e-4);
    } else {
      EXPECT_FALSE(out.dewpointTemperature);
    }
    if (Present(in.WindSpeed)) {
      EXPECT_NEAR(*out.windDirection, in.WindDir, 0.5);
      EXPECT_NEAR(*out.windSpeed, in.WindSpeed, 0.05 + 1e-4);
    } else {
      EXPECT_FALSE(out.windSpeed);
    }
  }
}

TEST(HiResProductRun, TheSameAscentInBufrAbcdIsReducedTo2000Levels) {
  const std::vector<TLevel> levels = Ascent(2500);
  HiResRun run(levels);
  run.request.kind = BufrKind::ABCD;
  run.request.RadiosondeType = 88;
  ASSERT_TRUE(run.Make());
  EXPECT_EQ(run.product.levelCount, 2000);
  EXPECT_EQ(run.product.ascentLevelCount, 2500u);
  EXPECT_EQ(run.rec->LevelCount, 2000);
  // Nothing shown: the reduction's line comes back with the product.
  EXPECT_EQ(run.dialogs.Texts(), std::vector<std::string>{});
  EXPECT_TRUE(run.product.notice.starts_with(
      "Уровней 2500: в BUFR-ABCD взяты все стандартные и особые и каждый "))
      << run.product.notice;
  EXPECT_TRUE(run.product.notice.ends_with(", всего 2000")) << run.product.notice;
  // The top of the ascent is there, not the 2,000th line (pressure coded to 10 Pa).
  const auto decoded = test::DecodeBulletinFile(run.product.path).bufr.Levels();
  ASSERT_EQ(decoded.size(), 2000u);
  EXPECT_NEAR(*decoded.back().pressure, levels.back().Pressure * 100.0, 5.01);
  EXPECT_NEAR(*decoded.front().pressure, levels.front().Pressure * 100.0, 5.01);
}

// With the default heading the high-resolution bulletin has BUFR-ABCD's heading: the two
// files still have names of their own, so neither run takes the other's file for its own
// (no question, nothing replaced), in either order and in both forms of the name.
TEST(HiResProductRun, BufrAbcdOfTheSameHeadingIsNeverTakenForIt) {
  for (bool shortName : {true, false}) {
    for (bool hiResFirst : {false, true}) {
      SCOPED_TRACE(std::string(shortName ? "short" : "long") + (hiResFirst ? ", ВР first" : ""));
      HiResRun run(Ascent(2500));
      run.rec->ShortName = shortName;
      run.rec->CCCC = "RUMS";
      run.request.RadiosondeType = 88;
      std::map<BufrKind, std::string> files;
      for (BufrKind kind : hiResFirst ? std::vector{BufrKind::HiRes, BufrKind::ABCD}
                                      : std::vector{BufrKind::ABCD, BufrKind::HiRes}) {
        run.request.kind = kind;
        ASSERT_TRUE(run.Make());
        files[kind] = run.product.path;
      }
      EXPECT_EQ(run.dialogs.Texts(), std::vector<std::string>{});
      ASSERT_NE(files[BufrKind::ABCD], files[BufrKind::HiRes]);
      EXPECT_TRUE(files[BufrKind::HiRes].ends_with("_26063_HR.bin")) << files[BufrKind::HiRes];
      EXPECT_TRUE(files[BufrKind::ABCD].ends_with("_26063.bin")) << files[BufrKind::ABCD];
      EXPECT_EQ(test::DecodeBulletinFile(files[BufrKind::ABCD]).bufr.Levels().size(), 2000u);
      EXPECT_EQ(test::DecodeBulletinFile(files[BufrKind::HiRes]).bufr.Levels().size(), 2500u);
    }
  }
}

TEST(HiResProductRun, RefusalsLeaveNoFile) {
  struct Row {
    const char* name;
    int levels;
    std::string wigos;
    std::string expected;  // in the failure's line, "kind: text [place]"
    ErrorKind kind;
  } rows[] = {
      {"no WIGOS identifier", 10, "",
       "Ошибка настройки: Не задан идентификатор станции WIGOS (ключ [BUFR] WIGOSId)",
       ErrorKind::Setting},
      {"a WIGOS identifier of three parts", 10, "0-20000-26063", "[OSTREL.CNF [BUFR] WIGOSId]",
       ErrorKind::Setting},
      {"more levels than one message carries", 30001, "0-20000-0-26063",
       "30001 уровней: больше допустимых 30000", ErrorKind::Range},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HiResRun run(Ascent(r.levels));
    run.request.WigosId = r.wigos;
    EXPECT_FALSE(run.Make());
    EXPECT_EQ(run.dialogs.Texts(), std::vector<std::string>{});  // the run shows nothing
    ASSERT_TRUE(run.product.failure);
    EXPECT_EQ(run.product.failure->kind(), r.kind);
    const std::string line = ErrorLine(*run.product.failure);
    EXPECT_NE(line.find(r.expected), std::string::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(run.File()));
  }
}

TEST(HiResProductRun, AValueWithNoCodedFormNamesTheElementAndTheLevel) {
  std::vector<TLevel> levels = Ascent(50);
  levels[20].Temperature = -300;  // below absolute zero
  HiResRun run(levels);
  EXPECT_FALSE(run.Make());
  EXPECT_EQ(run.dialogs.Texts(), std::vector<std::string>{});
  ASSERT_TRUE(run.product.failure);
  const std::string line = ErrorLine(*run.product.failure);
  EXPECT_NE(line.find("температура = -300"), std::string::npos) << line;
  EXPECT_NE(line.find("уровень 21"), std::string::npos) << line;
  EXPECT_FALSE(std::filesystem::exists(run.File()));
}

}  // namespace
}  // namespace varsel
