// The preview's table of levels: which levels it lists, which cells a finding flags, and the
// cells' texts with a decimal comma whatever the process locale.
#include <gtest/gtest.h>

#include "check/level_table.h"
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
    EXPECT_EQ(LevelCellText(ground, kLevelFf), "12,2") << locale;  // 12.25 to even
    EXPECT_EQ(LevelCellText(p.levels[4], kLevelKind), "стандартный, макс. ветер") << locale;
    TLevel none;
    EXPECT_EQ(LevelCellText(none, kLevelT), "") << locale;
  }
}

}  // namespace
}  // namespace varsel
