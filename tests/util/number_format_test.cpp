// The faces' number texts: rounding, sign, decimal sign and the locale they must not follow.
#include "util/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/locale_guard.h"

namespace varsel {
namespace {

// Drives FormatFixed and FormatTrimmed through tables of a value, a number of decimals and the
// exact text wanted. The table is a plain function so that two tests can run it, first in the
// locale the process already has and then under a Russian one, and the same texts must come out
// both times. The checks do not stop at a failure, so one run reports each wrong row.
void ExpectFixedTable() {
  struct Row {
    const char* name;
    double v;
    int decimals;
    DecimalSign sign;
    const char* want;
  } rows[] = {
      {"negative temperature", -4.1, 1, DecimalSign::Comma, "-4,1"},
      {"pressure", 229.5, 1, DecimalSign::Comma, "229,5"},
      {"point for files", 229.5, 1, DecimalSign::Point, "229.5"},
      {"whole number", 12, 0, DecimalSign::Comma, "12"},
      {"padded decimals", 7, 2, DecimalSign::Comma, "7,00"},
      {"zero", 0, 1, DecimalSign::Comma, "0,0"},
      {"negative zero", -0.0, 1, DecimalSign::Comma, "0,0"},
      {"small negative rounds to zero", -0.04, 1, DecimalSign::Comma, "0,0"},
      {"small negative whole", -0.4, 0, DecimalSign::Comma, "0"},
      {"half away from zero", 2.5, 0, DecimalSign::Comma, "3"},
      {"negative half away from zero", -2.5, 0, DecimalSign::Comma, "-3"},
      {"half as written, not as stored", 0.125, 2, DecimalSign::Comma, "0,13"},
      {"1.005 as written", 1.005, 2, DecimalSign::Comma, "1,01"},
      {"negative half to one", -0.05, 1, DecimalSign::Comma, "-0,1"},
      {"carry into the whole part", 9.96, 1, DecimalSign::Comma, "10,0"},
      {"carry adds a digit", -99.95, 1, DecimalSign::Comma, "-100,0"},
      {"carry from zero decimals", 999.5, 0, DecimalSign::Comma, "1000"},
      {"latitude", 55.75, 4, DecimalSign::Comma, "55,7500"},
      {"below one", 0.4, 1, DecimalSign::Comma, "0,4"},
      {"tiny", 1e-7, 3, DecimalSign::Comma, "0,000"},
      {"large", 1e20, 0, DecimalSign::Point, "100000000000000000000"},
      {"decimals capped", 0.5, 40, DecimalSign::Point, "0.500000000000000"},
      {"negative decimals as none", 12.7, -1, DecimalSign::Comma, "13"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Rows such as 1.005 depend on rounding the shortest decimal form: the stored double lies just
    // below 1.005, so rounding it directly would give 1,00 and not 1,01.
    EXPECT_EQ(FormatFixed(r.v, r.decimals, r.sign), r.want);
  }
  // A float is rounded as it reads in its own shortest form: the file's 229.45 stays 229.45.
  EXPECT_EQ(FormatFixed(229.45f, 1), "229,5");
  // -76.25 is exact in binary, so this is a true tie: half to even would give -76,2.
  EXPECT_EQ(FormatFixed(-76.25f, 1), "-76,3");
  EXPECT_EQ(FormatFixed(-0.04f, 1), "0,0");
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(FormatFixed(bad, 1), "");
    EXPECT_EQ(FormatTrimmed(bad, 1), "");
  }
  EXPECT_EQ(FormatFixed(std::numeric_limits<float>::quiet_NaN(), 1), "");

  // Zeros are trimmed after rounding: 731.996 becomes 732.00, then 732, with no sign left
  // dangling. Zeros of the whole part stay, so 100 with no decimals is still 100.
  struct Trimmed {
    double v;
    int decimals;
    DecimalSign sign;
    const char* want;
  } trimmed[] = {
      {0.1, 1, DecimalSign::Comma, "0,1"},      {0.4, 1, DecimalSign::Comma, "0,4"},
      {2, 1, DecimalSign::Comma, "2"},          {12.25, 2, DecimalSign::Comma, "12,25"},
      {12.20, 2, DecimalSign::Point, "12.2"},   {-0.001, 2, DecimalSign::Point, "0"},
      {-3.004, 2, DecimalSign::Point, "-3"},    {731.996, 2, DecimalSign::Point, "732"},
      {-12.345, 2, DecimalSign::Point, "-12.35"}, {100, 0, DecimalSign::Comma, "100"},
  };
  for (const Trimmed& r : trimmed) {
    // These rows have no name, so the value itself marks a failure.
    SCOPED_TRACE(r.v);
    EXPECT_EQ(FormatTrimmed(r.v, r.decimals, r.sign), r.want);
  }
}

TEST(NumberFormat, Table) { ExpectFixedTable(); }

// A Qt window leaves the process in the desktop's locale, whose decimal sign printf would take.
TEST(NumberFormat, TableUnderRussianLocale) {
  // Must come before the table, or the rows would run in the old locale.
  VARSEL_UNDER_RUSSIAN_LOCALE();
  ExpectFixedTable();
}

}  // namespace
}  // namespace varsel
