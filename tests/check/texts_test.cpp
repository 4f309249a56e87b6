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
            "ошибка, точка росы, 850 гПа: Точка росы 3,6 °C выше температуры 2,1 °C на 850 гПа");
  std::setlocale(LC_ALL, "C");
}

// The operator reads every check by a Russian name: no id of a check shows in a finding's line,
// whichever check it is; an id the check does not know is shown as it is rather than lost.
TEST(CheckTexts, FindingLinesNameTheCheckInRussian) {
  ASSERT_FALSE(CheckIds().empty());
  for (std::string_view id : CheckIds()) {
    SCOPED_TRACE(std::string(id));
    const std::string_view name = CheckName(id);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos) << name;
    const Finding f{Severity::Warning, std::string(id), 500.0, {}, {}, {}, "текст"};
    const std::string line = FindingLine(f);
    EXPECT_EQ(line, "предупреждение, " + std::string(name) + ", 500 гПа: текст");
  }
  const Finding byHeight{Severity::Error, "hydrostatic", {}, 5570.0, {}, {}, "текст"};
  EXPECT_EQ(FindingLine(byHeight), "ошибка, гидростатика, 5570 м: текст");
  EXPECT_EQ(CheckName("future_check"), "future_check");
}

}  // namespace
}  // namespace varsel
