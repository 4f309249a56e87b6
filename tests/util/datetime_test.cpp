// Date-time values: the station's day count, field splitting and rounding.
#include "util/datetime.h"

#include <gtest/gtest.h>

namespace varsel {
namespace {

TEST(DateTime, EncodeDecode) {
  DateTime d;
  ASSERT_TRUE(TryEncodeDate(1899, 12, 30, d));
  EXPECT_EQ(d, 0);
  ASSERT_TRUE(TryEncodeDate(2026, 12, 14, d));
  EXPECT_EQ(d, 46370);
  // Days are counted from 1899-12-30, so 46370 is 2026-12-14, and the fraction is the part of the
  // day already gone: 0.25 of 24 hours gives hour 6.
  DateParts p = DecodeDateTime(46370 + 0.25);
  EXPECT_EQ(p.year, 2026);
  EXPECT_EQ(p.month, 12);
  EXPECT_EQ(p.day, 14);
  EXPECT_EQ(p.hour, 6);
  EXPECT_EQ(p.dayOfWeek, 2);  // Monday
  EXPECT_FALSE(TryEncodeDate(2026, 2, 29, d));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, d));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, d));
  DateTime t;
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, t));
}

TEST(DateTime, AlmostAMinuteNeverShowsSecond60) {
  // 05:59:59.9999 rounds to the millisecond first: 06:00:00.000.
  DateParts p = DecodeDateTime(46370 + (5 * 3600 + 59 * 60 + 59.9999) / 86400.0);
  EXPECT_EQ(p.hour, 6);
  EXPECT_EQ(p.minute, 0);
  EXPECT_EQ(p.second, 0);
}

TEST(DateTime, RoundsHalfToEven) {
  // An exact half goes to the even neighbour: 2.5 falls to 2, 3.5 rises to 4, and -2.5 gives -2.
  // The last value is just past the half, so it rounds up to 3.
  EXPECT_EQ(RoundHalfEvenInt(2.5), 2);
  EXPECT_EQ(RoundHalfEvenInt(3.5), 4);
  EXPECT_EQ(RoundHalfEvenInt(-2.5), -2);
  EXPECT_EQ(RoundHalfEvenInt(2.5000001), 3);
}

}  // namespace
}  // namespace varsel
