// The preview's table of levels: which levels it lists, which cells a finding flags, and the
// cells' texts with a decimal comma whatever the process locale.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "check/level_table.h"
#include "check/load_ascent.h"
#include "support/locale_guard.h"

namespace varsel {
namespace {

TLevel Level(float p, float h, float t, float td, uint32_t sig) {
  TLevel l;
  l.Pressure = p;
  l.Height = h;
  l.Temperature = t;
  l.DewPoint = td;
  l.WindDir = 270;
  l.WindSpeed = 12.25f;
  l.Sig = sig;
  return l;
}

TEST(LevelTable, ListsTheReportedLevelsAndFlagsTheFindingsCells) {
  AscentPreview p;
  p.levels = {Level(1012.3f, 74, 1.2f, -0.04f, sfSurface),
              Level(1004.0f, 140, 0.9f, -1.0f, 0),  // neither standard nor significant
              Level(925.0f, 780, -3.5f, -5.0f, sfStandard),
              Level(903.6f, 960, -4.1f, -6.2f, 0),  // only a finding names it
              Level(850.0f, 1480, -6.0f, -9.0f, sfStandard | sfMaxWind)};
  Finding height{Severity::Error, "hydrostatic", 850.0, 1480.0, 1480.0, 1420.0, "высота 850"};
  Finding dew{Severity::Warning, "dewpoint", 903.6, std::nullopt, -6.2, std::nullopt, "точка росы"};
  p.report.findings = {height, dew};

  const LevelTable t = MakeLevelTable(p);
  EXPECT_EQ(t.rows, (std::vector<size_t>{0, 2, 3, 4}));
  ASSERT_EQ(t.flags.size(), 2u);
  const auto h = t.flags.find({3, kLevelH});
  ASSERT_NE(h, t.flags.end());
  EXPECT_TRUE(h->second.error);
  EXPECT_EQ(h->second.findings, std::vector<size_t>{0});
  const auto d = t.flags.find({2, kLevelTd});
  ASSERT_NE(d, t.flags.end());
  EXPECT_FALSE(d->second.error);
  EXPECT_EQ(t.RowOf(p.levels, 903.6), 2);
  EXPECT_EQ(t.RowOf(p.levels, 1004.0), -1);

  for (const char* locale : {"C", test::kRussianLocale}) {
    test::ScopedGlobalLocale guard(locale);
    const TLevel& ground = p.levels[0];
    EXPECT_EQ(LevelCellText(ground, kLevelP), "1012,3") << locale;
    EXPECT_EQ(LevelCellText(ground, kLevelH), "74") << locale;
    EXPECT_EQ(LevelCellText(ground, kLevelTd), "0,0") << locale;  // not "-0,0"
    EXPECT_EQ(LevelCellText(p.levels[2], kLevelT), "-3,5") << locale;
    EXPECT_EQ(LevelCellText(ground, kLevelFf), "12,3") << locale;  // 12.25 as typed, half up
    EXPECT_EQ(LevelCellText(p.levels[4], kLevelKind), "стандартный, макс. ветер") << locale;
    TLevel none;
    EXPECT_EQ(LevelCellText(none, kLevelT), "") << locale;
  }
}

// A level is named by what its marks say, in full for the tooltip and short for the cell.
TEST(LevelTable, KindsFollowTheMarks) {
  const uint32_t wind = sfSigWindDir | sfSigWindSpeed;
  struct Case {
    const char* name;
    uint32_t sig;
    const char* full;
    const char* brief;
    bool listed;  // a row of its own without a finding
  };
  const Case cases[] = {
      {"TAE-3 line without marks", wind | sfUnmarked, "обычный уровень", "обычный", false},
      {"level of no kind", 0, "обычный уровень", "обычный", false},
      {"fixed height only", sfFixedHeight, "обычный уровень", "обычный", false},
      {"profile's wind marks", wind, "особый ветер", "особ. ветер", true},
      {"TAE-3 U", sfSigHum, "особая влажность", "особ. U", true},
      {"TAE-3 surface", sfSurface | sfSigTemp | sfSigHum | wind,
       "у земли, особая T, особая влажность, особый ветер", "земля, особ. T, особ. U, особ. ветер", true},
      {"standard, tropopause, maximum wind", sfStandard | sfTropopause | sfMaxWind | sfWindTop,
       "стандартный, тропопауза, макс. ветер", "станд., тропоп., макс. ветер", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TLevel l = Level(700, 3000, -10, -12, c.sig);
    EXPECT_EQ(LevelKindText(l, LevelLabel::Full), c.full);
    EXPECT_EQ(LevelCellText(l, kLevelKind), c.full);
    EXPECT_EQ(LevelKindText(l, LevelLabel::Short), c.brief);
    AscentPreview p;
    p.levels = {l};
    EXPECT_EQ(MakeLevelTable(p).rows.size(), c.listed ? 1u : 0u);
  }
}

// On the demo ascent the TAE-3 marks "U" at exactly the levels that TTBB and TTDD list as
// significant winds (section 21212, from the surface at 1008 hPa to 12.3 hPa); read with the
// parts file, those read as significant wind, the unmarked lines as plain levels.
TEST(LevelTable, DemoAscentsSignificantWindsAsThePartsListThem) {
  auto rec = std::make_unique<SoundingRecord>();
  rec->AscentPath = std::string(VARSEL_SOURCE_DIR) + "/demo/ascents/D0-05.30.info";
  rec->SoundingSystem = 1;
  rec->StationInd = 26063;
  rec->StationIndText = "26063";
  const LoadedAscent loaded = LoadAscentForCheck(*rec);
  AscentPreview p;
  p.levels = loaded.levels;
  const LevelTable t = MakeLevelTable(p);
  std::vector<int> wind;
  int humidity = 0, plain = 0;
  for (size_t row : t.rows) {
    const TLevel& l = p.levels[row];
    const std::string kinds = LevelKindText(l, LevelLabel::Full);
    if (kinds.find("особый ветер") != std::string::npos) wind.push_back(static_cast<int>(std::lround(l.Pressure * 10)));
    humidity += kinds.find("особая влажность") != std::string::npos;
    plain += kinds == "обычный уровень";
  }
  EXPECT_EQ(wind, (std::vector<int>{10084, 7894, 5983, 4474, 3307, 2451, 1735, 1235, 888, 631, 454,
                                    323, 232, 171, 123}));
  EXPECT_EQ(humidity, 1);  // the surface only: the other "U" levels are the winds'
  EXPECT_EQ(plain, 0);
  size_t unmarked = 0;
  for (const TLevel& l : p.levels) {
    if (LevelKindText(l, LevelLabel::Full) == "обычный уровень") ++unmarked;
  }
  EXPECT_GT(unmarked, 200u);  // most lines of the table carry no mark

  // Without the parts file the marks are all there is.
  std::vector<TLevel> alone = loaded.levels;
  for (TLevel& l : alone) {
    if (std::fabs(l.Pressure - 789.44f) < 0.005f) {
      EXPECT_EQ(LevelKindText(l, LevelLabel::Full), "особый ветер");
      l.Sig = sfSigHum;
      MarkLevelsOfTempParts(alone, "");
      EXPECT_EQ(LevelKindText(l, LevelLabel::Full), "особая влажность");
    }
  }
}

}  // namespace
}  // namespace varsel
