// The ascent file as the readers see it: line ends, Ctrl-Z, the look-ahead of the header
// scan, and read failures.
#include "sounding/reading_context.h"

#include <gtest/gtest.h>

#include "failing_stream.h"
#include "support/test_support.h"
#include "util/error.h"

namespace varsel {
namespace {

// Byte strings are written to temporary files, opened as AscentText and read back line by line, so
// the tests pin down where a line ends and where the text ends. Most reads go through this helper,
// which drains a file until AtEnd. The look-ahead and failure tests call ReadLine themselves,
// because there the state between two reads matters.
std::vector<std::string> AllLines(AscentText& f) {
  std::vector<std::string> lines;
  while (!f.AtEnd()) lines.push_back(f.ReadLine());
  return lines;
}

TEST(AscentText, LinesCtrlZAndCarriageReturns) {
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"CR LF lines", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"no final line feed", "ab\r\ncd", {"ab", "cd"}},
      {"CR inside a line is dropped", "ab\rcd\n", {"abcd"}},
      {"Ctrl-Z ends the text", "ab\r\n\x1a" "cd\r\n", {"ab"}},
      {"Ctrl-Z mid-line", "ab\x1a" "cd\r\n", {"ab"}},
      {"lone line feed", "\n", {""}},
      {"blank tail is still text", "ab\r\n  \r\n", {"ab", "  "}},
  };
  test::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row rewrites the same file, so the bytes have to be on disk before AscentText opens it.
    test::WriteBytes(dir / "a.txt", row.bytes);
    AscentText f(dir / "a.txt");
    EXPECT_EQ(AllLines(f), row.lines);
  }
}

TEST(AscentText, OnlyBlanksLeftLooksAheadWithoutConsuming) {
  test::TempDir dir;
  // Far more blank bytes than one buffer holds, then a word: the look-ahead must come back.
  std::string bytes = "head\r\n" + std::string(200000, ' ') + "\r\n\tword\r\n";
  test::WriteBytes(dir / "a.txt", bytes);
  AscentText f(dir / "a.txt");
  EXPECT_FALSE(f.OnlyBlanksLeft());
  EXPECT_EQ(f.ReadLine(), "head");
  EXPECT_FALSE(f.OnlyBlanksLeft());
  // The full count of 200000 proves that the look-ahead just before gave back the blanks it had
  // scanned.
  EXPECT_EQ(f.ReadLine().size(), 200000u);
  EXPECT_EQ(f.ReadLine(), "\tword");
  EXPECT_TRUE(f.OnlyBlanksLeft());
  EXPECT_TRUE(f.AtEnd());

  test::WriteBytes(dir / "b.txt", "x\r\n \t\r\n\x1aword");
  AscentText g(dir / "b.txt");
  g.ReadLine();
  EXPECT_TRUE(g.OnlyBlanksLeft()) << "what follows Ctrl-Z is not text";
  // A blank line is still unread here, so OnlyBlanksLeft is true while AtEnd is not: the first
  // does not imply the second.
  EXPECT_FALSE(g.AtEnd());
}

TEST(AscentText, OpenAndReadFailuresRaiseInputOutputErrors) {
  test::TempDir dir;
  try {
    AscentText f(dir / "missing.tae3");
    FAIL();
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
    EXPECT_NE(e.text().find(dir / "missing.tae3"), std::string::npos);
  }
  AscentText f(test::OpenFailingStream("line one\r\nline two\r\n", 12), "share/a.tae3");
  // The first line takes 10 bytes with its CR LF and comes back whole; the failure surfaces on the
  // next ReadLine, not on opening.
  EXPECT_EQ(f.ReadLine(), "line one");
  try {
    f.ReadLine();
    FAIL();
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
    EXPECT_EQ(e.text(), "Ошибка чтения файла share/a.tae3");
  }
}

}  // namespace
}  // namespace varsel
