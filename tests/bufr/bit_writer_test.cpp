// The bit writer: field placement across octet boundaries, indifference to stale buffer
// contents, and refusal of writes that would overrun the buffer or corrupt earlier bits.
#include "bufr/bit_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "bits.h"
#include "bufr/encoder_parts.h"
#include "util/error.h"

namespace varsel {
namespace {

using test::NaiveBits;

struct Field {
  int bits;
  uint32_t value;
};

// Writes the fields (run-time widths) into a buffer pre-filled with `fill`, then flushes.
std::vector<uint8_t> Write(const std::vector<Field>& fields, uint8_t fill, int32_t& bytePos,
                           int32_t& bitPos, size_t size = 64) {
  std::vector<uint8_t> buf(size, fill);
  BitWriter w(buf);
  for (const Field& f : fields) w.Put(f.bits, f.value);
  w.Flush();
  bytePos = static_cast<int32_t>(w.BitCount() / 8);
  bitPos = static_cast<int32_t>(w.BitCount() % 8);
  return buf;
}

TEST(BitWriter, PlacesFieldsAsWmoExamplesShow) {
  struct Row {
    const char* name;
    std::vector<Field> fields;
    std::vector<uint8_t> expected;  // the bytes up to and including the current one
    int32_t bytePos, bitPos;
  };
  const std::vector<Row> rows = {
      {"BUFR as 32 bits at a boundary", {{32, 0x42554652}}, {0x42, 0x55, 0x46, 0x52}, 4, 0},
      {"2 bits then 6 bits fill one octet", {{2, 3}, {6, 9}}, {0xC9}, 1, 0},
      {"8 bits at bit 3 split over two octets", {{3, 5}, {8, 0xFF}}, {0xBF, 0xE0}, 1, 3},
      {"25 bits of 9000000: three octets and one bit", {{25, 9000000}}, {0x44, 0xAA, 0x20, 0x00},
       3, 1},
      {"first byte exactly fills the current octet", {{3, 5}, {13, 0x1ABC}}, {0xBA, 0xBC}, 2, 0},
      {"narrow field inside an octet", {{1, 1}, {4, 0xF}}, {0xF8}, 0, 5},
      {"multi-byte field short of the octet end", {{1, 1}, {10, 0x3FF}}, {0xFF, 0xE0}, 1, 3},
      {"three-byte field shifted left", {{2, 1}, {20, 0xABCDE}}, {0x6A, 0xF3, 0x78}, 2, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0xA5}}) {
      SCOPED_TRACE(static_cast<int>(fill));
      int32_t bytePos, bitPos;
      std::vector<uint8_t> buf = Write(row.fields, fill, bytePos, bitPos);
      EXPECT_EQ(bytePos, row.bytePos);
      EXPECT_EQ(bitPos, row.bitPos);
      EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + row.expected.size()),
                row.expected);
    }
  }
}

// Every start offset, every width from 1 to 32 and several bit patterns, each after a prefix
// that leaves the position at that offset: the result must equal a bit-by-bit writer's, and
// a buffer full of stale bytes must give the same octets as a zeroed one.
TEST(BitWriter, MatchesBitByBitWriterAtEveryOffsetAndWidth) {
  const std::array<uint32_t, 5> patterns = {0xFFFFFFFFu, 0x80000001u, 0xA5A5A5A5u, 0x12345678u,
                                            0u};
  for (int offset = 0; offset < 8; ++offset) {
    for (int width = 1; width <= 32; ++width) {
      for (uint32_t pattern : patterns) {
        const uint32_t value = width == 32 ? pattern : pattern & ((1u << width) - 1);
        NaiveBits expected;
        std::vector<Field> fields;
        if (offset > 0) {
          fields.push_back({offset, (1u << offset) - 1});  // ones before the field
          expected.Put(offset, (1u << offset) - 1);
        }
        fields.push_back({width, value});
        expected.Put(width, value);
        fields.push_back({7, 0x55});  // and a field after it, written over whatever is there
        expected.Put(7, 0x55);
        for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x5A}}) {
          int32_t bytePos, bitPos;
          std::vector<uint8_t> buf = Write(fields, fill, bytePos, bitPos);
          const size_t used = (expected.bits + 7) / 8;
          ASSERT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + used), expected.bytes)
              << "offset " << offset << " width " << width << " value " << value << " fill "
              << int{fill};
          ASSERT_EQ(bytePos * 8 + bitPos, static_cast<int32_t>(expected.bits));
        }
      }
    }
  }
}

// The widths fixed at compile time, as the encoders write, give the same octets as the
// run-time widths above for the same fields.
TEST(BitWriter, CompileTimeWidthsWriteTheSameOctets) {
  std::vector<uint8_t> fixed(16, 0xEE);
  BitWriter w(fixed);
  w.Put<3>(5);
  w.Put<25>(9000000);
  w.Put<32>(0x42554652);
  w.Put<7>(0x55);
  w.Put<17>(0x1FFFF);
  w.Put<12>(0xABC);
  w.Put<1>(1);
  w.Put<31>(0x7FFFFFFE);
  EXPECT_EQ(w.Flush(), size_t{16});
  int32_t bytePos, bitPos;
  const std::vector<uint8_t> runtime =
      Write({{3, 5}, {25, 9000000}, {32, 0x42554652}, {7, 0x55}, {17, 0x1FFFF}, {12, 0xABC},
             {1, 1}, {31, 0x7FFFFFFE}},
            0x11, bytePos, bitPos, 16);
  EXPECT_EQ(fixed, runtime);
  EXPECT_EQ(bytePos, 16);
  EXPECT_EQ(bitPos, 0);
}

TEST(BitWriter, RefusesWritesThatWouldOverrunOrCorrupt) {
  struct Row {
    const char* name;
    size_t bufferSize;
    std::vector<Field> before;  // written first, accepted
    Field refused;
  };
  const std::vector<Row> rows = {
      {"32 bits with only 3 octets left", 4, {{8, 1}}, {32, 0x01020304}},
      {"spill into the octet past the end", 1, {{3, 0}}, {8, 0xFF}},
      {"position already at the end", 4, {{32, 1}}, {1, 1}},
      {"one-octet value wider than its 4 bits", 4, {}, {4, 0x1F}},
      {"value above a 12-bit width would hit earlier bits", 4, {{4, 0}}, {12, 0x1FFF}},
      {"zero width", 4, {}, {0, 0}},
      {"wider than 32 bits", 8, {}, {33, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> buf(row.bufferSize, 0xEE);
    BitWriter w(buf);
    for (const Field& f : row.before) w.Put(f.bits, f.value);
    const uint64_t at = w.BitCount();
    w.Flush();
    const std::vector<uint8_t> flushed = buf;
    try {
      w.Put(row.refused.bits, row.refused.value);
      ADD_FAILURE() << "no error";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Range);
    }
    // Nothing is written and the position stays where it was.
    EXPECT_EQ(w.BitCount(), at);
    w.Flush();
    EXPECT_EQ(buf, flushed);
  }
}

TEST(BitWriter, RangeErrorNamesThePosition) {
  std::vector<uint8_t> buf(4);
  BitWriter w(buf);
  w.Put<8>(1);
  try {
    w.Put<32>(0x01020304);
    FAIL() << "no error";
  } catch (const VarselError& e) {
    EXPECT_STREQ(e.what(),
                 "Битовое поле BUFR не помещается в буфер сообщения или значение шире поля "
                 "(байт 1, бит 0, 32 бит в 4 байтах)");
  }
}

TEST(BitWriter, FillsTheLastOctetOfTheBufferExactly) {
  std::vector<uint8_t> buf(2, 0x77);
  BitWriter w(buf);
  w.Put(3, 0);
  w.Put(13, 0x1FFF);
  EXPECT_EQ(w.Flush(), size_t{2});
  EXPECT_EQ(buf, (std::vector<uint8_t>{0x1F, 0xFF}));
  EXPECT_EQ(w.BitCount(), uint64_t{16});
}

TEST(PutMissingWind, WritesTwentyOneOnesWhereverItStarts) {
  for (int offset = 0; offset < 8; ++offset) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> buf(8, 0x00);
    BitWriter w(buf);
    if (offset > 0) w.Put(offset, 0);
    bufr_parts::PutMissingWind(w);
    w.Flush();
    NaiveBits expected;
    expected.Put(offset, 0);
    expected.Put(9, 0x1FF);
    expected.Put(12, 0xFFF);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + expected.bytes.size()),
              expected.bytes);
    EXPECT_EQ(w.BitCount(), uint64_t(offset + 21));
  }
}

}  // namespace
}  // namespace varsel
