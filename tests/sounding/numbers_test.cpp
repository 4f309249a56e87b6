// Number fields of the ascent files: what converts, what is refused, and the texts shown.
#include "sounding/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <string>

#include "util/error.h"

namespace varsel {
namespace {

// Pins down how number fields turn into values and which texts are refused. ParseDecimal and
// ParseInteger allow blanks around the number and throw VarselError on bad text, while
// StrictDecimal and StrictSingle refuse blanks and report failure by returning false. For the
// strict pair std::from_chars is the yardstick, and results must agree with it to the last bit.
// ToSingle and IsFixedHeight are checked on values at the edges of their ranges.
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

// std::from_chars by itself would accept "inf" and "nan" and would stop quietly at the comma of
// "12,5", so these rows hold the parser to refusing names of non-finite values and unread
// remainders.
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

// The short way for fields of up to 15 digits must give the very double from_chars gives,
// bit for bit, wherever the point stands: digit strings from a fixed pseudo-random sequence,
// of every length up to 18, with the point at every place.
TEST(StrictDecimal, SameDoubleAsFromCharsWhereverThePointStands) {
  uint64_t state = 0x9E3779B97F4A7C15u;
  int compared = 0;
  for (int round = 0; round < 4000; ++round) {
    // A linear congruential step; the unsigned arithmetic wraps modulo 2^64, so the same texts
    // come up on every platform.
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The top five bits give 0 to 31, the remainder 0 to 17, and so a length of 1 to 18.
    const size_t length = 1 + (state >> 59) % 18;
    std::string digits = std::to_string(state >> 4).substr(0, length);
    for (size_t point = 0; point <= digits.size(); ++point) {
      for (const char* sign : {"", "-"}) {
        // For the digits 123 the point runs from ".123" to "123.", so both bare ends are covered.
        const std::string body = digits.substr(0, point) + "." + digits.substr(point);
        const std::string text = sign + body;
        double expected = 0;
        std::from_chars(body.data(), body.data() + body.size(), expected);
        if (*sign == '-') expected = -expected;
        double value = 0;
        ASSERT_TRUE(StrictDecimal(text, value)) << text;
        // Bits are compared because == would let -0.0 pass for 0.0.
        ASSERT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected)) << text;
        ++compared;
      }
    }
  }
  // Guards against a loop that compares next to nothing; with about ten point places and two signs
  // a round, some 77,000 comparisons are expected.
  EXPECT_GT(compared, 40000);
}

// Level fields skip the division: every text of up to 5 digits with the point at every
// place, and pseudo-random ones of 6 and 7 digits, must still round to the float that
// from_chars' double rounds to.
TEST(StrictSingle, SameFloatAsFromCharsRoundedToSingle) {
  // A point index greater than the number of digits stands for a text without a point.
  auto check = [](const std::string& digits, size_t point) {
    const std::string body = point > digits.size()
                                 ? digits
                                 : digits.substr(0, point) + "." + digits.substr(point);
    double expected = 0;
    std::from_chars(body.data(), body.data() + body.size(), expected);
    for (bool negative : {false, true}) {
      const std::string text = (negative ? "-" : "") + body;
      float value = 0;
      ASSERT_TRUE(StrictSingle(text, value)) << text;
      const float want = static_cast<float>(negative ? -expected : expected);
      ASSERT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(want)) << text;
    }
  };
  for (int length = 1; length <= 5; ++length) {
    int limit = 1;
    for (int d = 0; d < length; ++d) limit *= 10;
    for (int m = 0; m < limit; ++m) {
      std::string digits = std::to_string(m);
      // Leading zeros are padded back, so 7 at length 3 is tested as "007"; otherwise short
      // numbers would just repeat the shorter lengths.
      digits.insert(0, static_cast<size_t>(length) - digits.size(), '0');
      for (size_t point = 0; point <= digits.size() + 1; ++point) check(digits, point);
    }
  }
  uint64_t state = 12345;
  for (int round = 0; round < 200000; ++round) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Gives 1000000 to 9999999, always seven digits; dropping the first leaves six, which may
    // begin with zeros.
    const std::string digits = std::to_string(1000000 + (state >> 33) % 9000000);
    check(round % 2 ? digits : digits.substr(1), (state >> 20) % 9);
  }
}

// Both overflow and underflow are refused: "1e-400" must not turn into 0 unnoticed. Negative zero
// is a valid text and has to keep its sign.
TEST(StrictDecimal, BlanksAndOutOfRangeAreRefused) {
  double value = 0;
  for (const char* text : {" 1", "1 ", "1e400", "-1e400", "1e-400", "", "+", "1,5"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(StrictDecimal(text, value));
  }
  ASSERT_TRUE(StrictDecimal("-0.0", value));
  EXPECT_TRUE(std::signbit(value));
  float single = 0;
  for (const char* text : {"1e39", "-1e39", "1.2.3", ".", "-", "12345678.9 ", "\t1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(StrictSingle(text, single));
  }
  ASSERT_TRUE(StrictSingle("-0.0", single));
  EXPECT_TRUE(std::signbit(single));
  ASSERT_TRUE(StrictSingle("12345678.9", single));
  // Between 2^23 and 2^24 neighbouring floats lie 1 apart, so 12345678.9 rounds to 12345679.
  EXPECT_EQ(single, 12345679.0f);
}

// 2147483647 is the largest 32-bit int and the text one above it must be refused, not wrapped.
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

// The largest float is about 3.4e38, so 1e39 is a valid double but has no finite single value.
TEST(ToSingle, ValuesBeyondSinglePrecisionAreRefused) {
  EXPECT_FLOAT_EQ(ToSingle(1013.25, "1013.25"), 1013.25f);
  EXPECT_THROW(ToSingle(1e39, "1e39"), VarselError);
  EXPECT_THROW(ToSingle(-1e39, "-1e39"), VarselError);
}

// The rows fit steps of 500 up to 3000 and of 1000 above: 3500 fails and 4000 passes. Heights are
// rounded to whole metres first, so 499.6 counts as 500. 1e30 is far beyond any integer type and
// must give a plain false.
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
