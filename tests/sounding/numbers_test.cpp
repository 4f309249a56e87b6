// Number fields of the ascent files: what converts, what is refused, and the texts shown.
#include "sounding/numbers.h"

#include <gtest/gtest.h>

#include "util/error.h"

namespace varsel {
namespace {

TEST(ParseDecimal, AcceptedForms) {
  struct Row {
    const char* text;
    double value;
  };
  const Row rows[] = {{" 850.00 ", 850.0}, {"-56.4", -56.4}, {"+3", 3.0},   {".5", 0.5},
                      {"5.", 5.0},         {"1e3", 1000.0},  {"2.5E-1", 0.25}, {"\t7\t", 7.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_DOUBLE_EQ(ParseDecimal(row.text), row.value);
  }
}

TEST(ParseDecimal, RefusedFormsRaiseConversionErrors) {
  const char* rows[] = {"", "   ", "12,5", "1.2.3", "inf", "nan", "0x10", "-", ".", "1e",
                        "1e400", "5 6", "//.5", "1-"};
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    try {
      ParseDecimal(text);
      ADD_FAILURE() << "converted";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Conversion);
    }
  }
}

TEST(ParseInteger, AcceptedAndRefused) {
  EXPECT_EQ(ParseInteger(" 26063 "), 26063);
  EXPECT_EQ(ParseInteger("-5"), -5);
  EXPECT_EQ(ParseInteger("+12"), 12);
  EXPECT_EQ(ParseInteger("2147483647"), 2147483647);
  for (const char* text : {"", "12.0", "1 2", "2147483648", "99999999999999999999", "+", "$1A",
                           "26063 СТ"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseInteger(text), VarselError);
  }
}

TEST(ParseInteger, MessageQuotesTheTextInUtf8) {
  try {
    ParseInteger("\xD1\xD2");  // "СТ" in Windows-1251
    FAIL();
  } catch (const VarselError& e) {
    EXPECT_EQ(e.text(), "«СТ» не является целым числом");
  }
}

TEST(ToSingle, ValuesBeyondSinglePrecisionAreRefused) {
  EXPECT_FLOAT_EQ(ToSingle(1013.25, "1013.25"), 1013.25f);
  EXPECT_THROW(ToSingle(1e39, "1e39"), VarselError);
  EXPECT_THROW(ToSingle(-1e39, "-1e39"), VarselError);
}

TEST(IsFixedHeight, WholeStepsOnly) {
  struct Row {
    float height;
    bool fixed;
  };
  const Row rows[] = {{0, true},       {500, true},     {2500, true},    {3000, true},
                      {3500, false},   {4000, true},    {499.6f, true},  {2999.7f, true},
                      {-500, true},    {750, false},    {-9999.0f, false}, {1e30f, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.height);
    EXPECT_EQ(IsFixedHeight(row.height), row.fixed);
  }
}

}  // namespace
}  // namespace varsel
