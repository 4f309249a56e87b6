// The operator's texts: the summary line, one finding's line, and numbers in them that no
// process locale changes (the test also runs under ru_RU.UTF-8, test_check_ru).
#include <gtest/gtest.h>

#include <clocale>
#include <vector>

#include "check/check.h"

namespace varsel {
namespace {

TEST(CheckTexts, SummaryLine) {
  CheckReport r;
  EXPECT_EQ(SummaryLine(r), "Проверка: замечаний нет");
  r.findings = {{Severity::Error, "hydrostatic", 500.0, 5570.0, 5570.0, 5530.0, "a"},
                {Severity::Warning, "completeness", 100.0, {}, {}, {}, "b"},
                {Severity::Error, "range", 250.0, {}, -84.3, {}, "c"}};
  EXPECT_EQ(SummaryLine(r), "Проверка: ошибок — 2, предупреждений — 1");
}

TEST(CheckTexts, NumbersFollowNoLocale) {
  std::setlocale(LC_ALL, "");  // ru_RU.UTF-8 under test_check_ru: a decimal comma from printf
  std::vector<TLevel> levels(3);
  const float p[] = {1000, 850, 700}, z[] = {100, 1450, 3010}, t[] = {10.4f, 2.1f, -5.3f};
  for (int i = 0; i < 3; ++i) {
    levels[i].Pressure = p[i];
    levels[i].Height = z[i];
    levels[i].Temperature = t[i];
    levels[i].DewPoint = t[i] - 2;
    levels[i].Sig = sfStandard;
  }
  levels[0].Sig |= sfSurface;
  levels[1].DewPoint = 3.6f;  // above the temperature
  AscentToCheck a;
  a.levels = levels;
  const CheckReport r = CheckAscent(a);
  ASSERT_FALSE(r.findings.empty());
  const Finding& f = r.findings.front();
  EXPECT_EQ(f.check, "dewpoint");
  EXPECT_EQ(FindingLine(f),
            "ошибка dewpoint 850 гПа: Точка росы 3,6 °C выше температуры 2,1 °C на 850 гПа");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace varsel
