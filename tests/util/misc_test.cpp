// Text utilities: file names, positions, padding and line reading as the station's files need.
#include "util/misc.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/error.h"

namespace varsel {
namespace {

TEST(BaseFileName, Table) {
  struct Row {
    const char* name;
    const char* path;
    const char* want;
  } rows[] = {
      {"windows path", "D:\\DATA\\14.12.2026-06.00.info", "14.12.2026-06.00"},
      {"linux path", "/data/ascents/14.12.2026-06.00.info", "14.12.2026-06.00"},
      {"several dots", "a.b.c", "a.b"},
      {"no extension", "ascent", "ascent"},
      {"only extension", ".info", ""},
      {"dot in folder", "D:\\DIR.X\\file", "file"},
      {"drive colon", "D:file.txt", "file"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A backslash, a slash and a drive colon each end the folder part. Then only the last dot of
    // what is left is cut, so "D:\DIR.X\file" keeps "file" although its folder has a dot.
    EXPECT_EQ(BaseFileName(r.path), r.want);
  }
}

TEST(LastPos, FindsLastOccurrenceOrLengthPlusOne) {
  // Positions count from 1. A miss gives length + 1, so 4 means found in "a.b.c" but not found in
  // "abc"; a caller must compare with the length.
  EXPECT_EQ(LastPos(".", "a.b.c"), 4u);
  EXPECT_EQ(LastPos(".", "abc"), 4u);
  EXPECT_EQ(LastPos(".", ""), 1u);
  EXPECT_EQ(LastPos("aa", "aaa"), 2u);  // overlapping occurrences count
  EXPECT_EQ(LastCharPos('.', "14.12.2026"), 6u);
  // Unlike LastPos, LastCharPos answers a miss with 0.
  EXPECT_EQ(LastCharPos('.', "2026"), 0u);
}

TEST(ZeroPadInt, Table) {
  struct Row {
    unsigned long long v;
    unsigned w;
    const char* want;
  } rows[] = {{7, 3, "007"}, {42, 3, "042"}, {999, 3, "999"}, {1000, 3, "///"},
              {0, 3, "000"}, {5, 0, ""},     {16, 2, "16"},   {5, 2, "05"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.v) + "/" + std::to_string(r.w));
    // A number wider than the field is never cut: 1000 in width 3 becomes three slashes, so the
    // width always holds.
    EXPECT_EQ(ZeroPadInt(r.v, r.w), r.want);
  }
}

TEST(Paths, ChangeFileExtAndParts) {
  EXPECT_EQ(ChangeFileExt("/d/14.12.2026-05.30.info", ".KN4"), "/d/14.12.2026-05.30.KN4");
  // The dot belongs to the folder, so the extension is added to the name instead of replacing
  // "x/name".
  EXPECT_EQ(ChangeFileExt("/d.x/name", ".tae3"), "/d.x/name.tae3");
  EXPECT_EQ(FileNamePart("C:\\SEND\\a.bin"), "a.bin");
  EXPECT_EQ(FolderPart("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
}

}  // namespace
}  // namespace varsel
