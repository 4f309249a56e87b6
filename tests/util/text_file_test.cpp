// The one line reader of the station's text files: line ends, Ctrl-Z, the look-ahead of the
// TAE-3 header scan, and open and read failures.
#include "util/text_file.h"

#include <gtest/gtest.h>

#include <memory>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/failing_stream.h"
#include "support/test_support.h"
#include "util/error.h"

namespace varsel {
namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::vector<std::string> Lines(const std::string& bytes) {
  test::TempDir dir;
  test::WriteBytes(dir / "f.txt", bytes);
  TextFile f(dir / "f.txt");
  std::vector<std::string> out;
  while (!f.AtEnd()) out.push_back(f.ReadLine());
  // The same bytes handed over in memory read the same.
  TextFile m(TextFile::InMemory{}, bytes, "f.txt");
  std::vector<std::string> fromMemory;
  while (!m.AtEnd()) fromMemory.push_back(m.ReadLine());
  EXPECT_EQ(fromMemory, out);
  return out;
}

TEST(TextFile, LineEndsCtrlZAndControlCharacters) {
  using V = std::vector<std::string>;
  struct Row {
    const char* name;
    std::string bytes;
    V want;
  } rows[] = {
      {"CR LF", "ab\r\ncd\r\n", V{"ab", "cd"}},
      {"CR inside a line is dropped", "ab\rcd\n", V{"abcd"}},
      {"no final line feed", "x\nlast", V{"x", "last"}},
      {"lone LF", "\n", V{""}},
      {"Ctrl-Z ends the text", std::string("ab\ncd\x1A" "ef\n", 9), V{"ab", "cd"}},
      {"Ctrl-Z at a line start", "ab\r\n\x1a" "cd\r\n", V{"ab"}},
      {"Ctrl-Z mid-line", "ab\x1a" "cd\r\n", V{"ab"}},
      {"blank tail is still text", "ab\r\n  \r\n", V{"ab", "  "}},
      {"empty file", "", V{}},
      {"binary bytes pass through", std::string("\x00\xFF\x80", 3), V{std::string("\x00\xFF\x80", 3)}},
      // The file is read 64 KiB at a time: line ends and CRs on both sides of that edge.
      {"CRs alone across the buffer's edge", Repeat("ab\r", 30000) + "\nc\r\nd",
       V{Repeat("ab", 30000), "c", "d"}},
      {"CR LF split by the buffer's edge", std::string(65535, 'a') + "\r\nb\n",
       V{std::string(65535, 'a'), "b"}},
      {"Ctrl-Z after a CR run", Repeat("\rx", 40000) + "\x1a\n", V{std::string(40000, 'x')}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Lines(r.bytes), r.want);
  }
}

TEST(TextFile, MissingFileRaisesInputOutputErrorNamingIt) {
  try {
    TextFile f("/nonexistent/folder/x.KN4");
    FAIL();
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
    EXPECT_NE(e.text().find("/nonexistent/folder/x.KN4"), std::string::npos);
  }
}

TEST(TextFile, OnlyBlanksLeftLooksAheadWithoutConsuming) {
  test::TempDir dir;
  // Far more blank bytes than one buffer holds, then a word: the look-ahead must come back.
  std::string bytes = "head\r\n" + std::string(200000, ' ') + "\r\n\tword\r\n";
  test::WriteBytes(dir / "a.txt", bytes);
  TextFile f(dir / "a.txt");
  EXPECT_FALSE(f.OnlyBlanksLeft());
  EXPECT_EQ(f.ReadLine(), "head");
  EXPECT_FALSE(f.OnlyBlanksLeft());
  EXPECT_EQ(f.ReadLine().size(), 200000u);
  EXPECT_EQ(f.ReadLine(), "\tword");
  EXPECT_TRUE(f.OnlyBlanksLeft());
  EXPECT_TRUE(f.AtEnd());

  test::WriteBytes(dir / "b.txt", "x\r\n \t\r\n\x1aword");
  TextFile g(dir / "b.txt");
  g.ReadLine();
  EXPECT_TRUE(g.OnlyBlanksLeft()) << "what follows Ctrl-Z is not text";
  EXPECT_FALSE(g.AtEnd());
}

TEST(TextFile, OnlyBlanksLeftKeepsItsAnswerWhileReadingCatchesUp) {
  // Asked once per line over a long blank run (the header scans do so), the answer must stay
  // right as reading passes the byte that was found, and again after the last text.
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "in memory" : "file");
    std::string bytes;
    for (int i = 0; i < 30000; ++i) bytes += " \r\n";
    bytes += "x\r\n \r\ny\r\n \r\n";
    test::TempDir dir;
    test::WriteBytes(dir / "t.tae3", bytes);
    std::unique_ptr<TextFile> f = inMemory
        ? std::make_unique<TextFile>(TextFile::InMemory{}, bytes, "t.tae3")
        : std::make_unique<TextFile>(dir / "t.tae3");
    std::vector<std::string> texts;
    int blanksLeftAnswers = 0;
    for (;;) {
      if (f->OnlyBlanksLeft()) {
        ++blanksLeftAnswers;
        if (blanksLeftAnswers == 1) {
          EXPECT_EQ(texts, (std::vector<std::string>{"x", "y"}));
        }
        if (f->AtEnd()) break;
      }
      std::string line = f->ReadLine();
      if (line.find_first_not_of(' ') != std::string::npos) texts.push_back(line);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "y"}));
  }
}

TEST(TextFile, FifoAndFolderAreRefusedNotWaitedOn) {
#ifndef _WIN32
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.tae3").c_str(), 0600), 0);
  for (const std::string& path : {dir / "pipe.tae3", dir.path()}) {
    SCOPED_TRACE(path);
    try {
      TextFile f(path);
      FAIL() << "opened";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
      EXPECT_EQ(e.text(), "Не удалось открыть файл " + path + ": это не обычный файл");
    }
  }
#endif
}

TEST(TextFile, OpenAndReadFailuresRaiseInputOutputErrors) {
  test::TempDir dir;
  try {
    TextFile f(dir / "missing.tae3");
    FAIL();
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
    EXPECT_EQ(e.errorCode(), ErrorCode::FileMissing);
    EXPECT_EQ(e.text(), "Не удалось открыть файл " + (dir / "missing.tae3") +
                            ": нет такого файла или папки");
  }
  TextFile f(test::OpenFailingStream("line one\r\nline two\r\n", 12), "share/a.tae3");
  EXPECT_EQ(f.ReadLine(), "line one");
  try {
    f.ReadLine();
    FAIL();
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
    // The system's reason in Russian, and the code a retry is decided by.
    EXPECT_EQ(e.text(), "Ошибка чтения файла share/a.tae3: ошибка ввода-вывода устройства");
    EXPECT_EQ(e.errorCode(), ErrorCode::ReadError);
  }
}

}  // namespace
}  // namespace varsel
