// Windows-1251 <-> UTF-8 must be lossless for every defined byte.
#include "util/cp1251.h"

#include <gtest/gtest.h>

namespace varsel {
namespace {

TEST(Cp1251, RoundTripsEveryDefinedByte) {
  for (int b = 0; b < 256; ++b) {
    if (b == 0x98) continue;  // undefined in Windows-1251
    std::string one(1, static_cast<char>(b));
    SCOPED_TRACE(b);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one)), one);
  }
}

TEST(Cp1251, KnownTexts) {
  EXPECT_EQ(Win1251("СЛОЙ"), "\xD1\xCB\xCE\xC9");
  EXPECT_EQ(Win1251("ёЁ№"), "\xB8\xA8\xB9");
  EXPECT_EQ(Cp1251ToUtf8("\xC2\xD1\xC2"), "ВСВ");
  EXPECT_EQ(Utf8ToCp1251("日"), "?");          // no Windows-1251 code
  EXPECT_EQ(Utf8ToCp1251("a\xC3"), "a?");      // truncated sequence
}

}  // namespace
}  // namespace varsel
