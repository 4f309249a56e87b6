// The check reads the ascent as a product run does: a line of the ascent's files that does not
// read is an error of its own, naming the file, the line and its text, and the levels past it
// are read and checked all the same. Each case is a demo ascent with one letter put into one
// number of one of its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/load_ascent.h"
#include "station/settings.h"
#include "support/test_support.h"

namespace varsel::test {
namespace {

struct Demo {
  const char* folder;  // under the source folder
  uint8_t system;      // the demo stations' ARVK: 1 TAE-3 with surface layer, 3 profile
};

const Demo kTae3{"demo/ascents", 1};
const Demo kProfile{"demo-profile/ascents", 3};

// The demo ascent D0-05.30 of `demo` in a folder of its own.
std::string CopyAscent(const Demo& demo, const TempDir& dir) {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(VARSEL_SOURCE_DIR) / demo.folder;
  for (const auto& e : fs::directory_iterator(from)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("D0-05.30.")) fs::copy_file(e.path(), dir / name);
  }
  return dir / "D0-05.30.info";
}

LoadedAscent LoadCopy(const Demo& demo, const std::string& info) {
  auto rec = std::make_unique<SoundingRecord>();
  rec->AscentPath = info;
  rec->SoundingSystem = demo.system;
  rec->StationIndText = "26063";
  rec->StationInd = 26063;
  return LoadAscentForCheck(*rec);
}

CheckReport Check(const LoadedAscent& loaded) {
  auto rec = std::make_unique<SoundingRecord>();
  rec->StationIndText = "26063";
  return CheckAscent(AscentToCheckOf(*rec, Settings{}, loaded));
}

// Replaces `from` by `to` on the first line of `path` holding `lineHas`; the line's number.
int Damage(const std::string& path, const std::string& lineHas, const std::string& from,
           const std::string& to) {
  std::string bytes = ReadBytes(path);
  const size_t at = bytes.find(lineHas);
  EXPECT_NE(at, std::string::npos) << lineHas;
  const size_t end = bytes.find('\n', at);
  const size_t f = bytes.find(from, bytes.rfind('\n', at) + 1);
  EXPECT_LT(f, end) << from;
  bytes.replace(f, from.size(), to);
  WriteBytes(path, bytes);
  return static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(f), '\n')) + 1;
}

float TopPressure(const LoadedAscent& l) {
  float top = 2000;
  for (const TLevel& lv : l.levels) {
    if (Present(lv.Pressure)) top = std::min(top, lv.Pressure);
  }
  return top;
}

std::string Lines(const CheckReport& r) {
  std::string s;
  for (const Finding& f : r.findings) s += "  " + FindingLine(f) + "\n";
  return s;
}

TEST(UnreadLines, ALetterInANumberIsAnErrorAtItsLineAndTheCheckGoesOn) {
  struct Case {
    const char* name;
    const Demo& demo;
    const char* file;  // the extension of the damaged file
    const char* lineHas;
    const char* from;
    const char* to;
    const char* says;  // what the finding tells of the line (its text, or what did not read)
  };
  const Case cases[] = {
      {"TAE-3 temperature", kTae3, ".tae3", "531.48", "-29.1", "-2x.1", "«-2x.1»"},
      {"TAE-3 pressure near the ground", kTae3, ".tae3", "924.89", "924.89", "92a.89", "«92a.89»"},
      {"TAE-3 humidity", kTae3, ".tae3", "531.48", "55  265", "5S  265", "«5S»"},
      {"TAE-3 height near the top", kTae3, ".tae3", "23.236   30.81", "23.236", "23.2l6", "«23.2l6»"},
      {"surface layer temperature", kTae3, ".GROUND", " 50 946.9", "-1.3", "-1.x", "«-1.x»"},
      {"surface layer pressure", kTae3, ".GROUND", " 20 983.2", "983.2", "98x.2", "98x.2"},
      {"profile temperature", kProfile, ".prof.1", "507.78", "-38.8", "-3B.8", "-3B.8"},
      {"profile pressure", kProfile, ".prof.1", "317.52", "317.52", "3l7.52", "3l7.52"},
      {"TTAA group", kTae3, ".KN4", "85424", "85424", "85a24", "группа «85a24» части TTAA"},
      {"TTDD group", kTae3, ".KN4", "55312", "52364", "5236A", "группа «5236A» части TTDD"},
      {"TTCC group of the profile", kProfile, ".KN04", "TTCC", "26063", "2606O", "части TTCC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir sound, damaged;
    const LoadedAscent before = LoadCopy(c.demo, CopyAscent(c.demo, sound));
    ASSERT_EQ(Check(before).errors(), 0) << Lines(Check(before));

    const std::string info = CopyAscent(c.demo, damaged);
    const std::string file = damaged / (std::string("D0-05.30") + c.file);
    const int line = Damage(file, c.lineHas, c.from, c.to);
    const LoadedAscent after = LoadCopy(c.demo, info);
    const CheckReport r = Check(after);

    const std::string where = std::string("Файл D0-05.30") + c.file + ", строка " + std::to_string(line) + ": «";
    const auto read = std::find_if(r.findings.begin(), r.findings.end(),
                                   [](const Finding& f) { return f.check == "read"; });
    ASSERT_NE(read, r.findings.end()) << Lines(r);
    EXPECT_EQ(read->severity, Severity::Error);
    EXPECT_EQ(read->text.rfind(where, 0), 0u) << read->text;
    EXPECT_NE(read->text.find(c.to), std::string::npos) << read->text;  // the line as it stands
    EXPECT_NE(read->text.find(c.says), std::string::npos) << read->text;
    EXPECT_EQ(std::count_if(r.findings.begin(), r.findings.end(),
                            [](const Finding& f) { return f.check == "read"; }),
              1)
        << Lines(r);
    EXPECT_EQ(SummaryLine(r).rfind("Проверка: ошибок — ", 0), 0u) << SummaryLine(r);
    // Read on past the line: the ascent still reaches its top, less at most that one level.
    EXPECT_EQ(TopPressure(after), TopPressure(before));
    EXPECT_GE(after.levels.size() + 1, before.levels.size());
  }
}

// A file with rubbish on many lines names the first ones and counts the rest: one finding a
// line would bury everything else the check says.
TEST(UnreadLines, ManyBadLinesAreNamedUpToTenAndCounted) {
  TempDir dir;
  const std::string info = CopyAscent(kTae3, dir);
  const std::string table = dir / "D0-05.30.tae3";
  std::string bytes = ReadBytes(table);
  int damaged = 0;
  for (size_t at = bytes.find("  -"); at != std::string::npos && damaged < 13;
       at = bytes.find("  -", at + 200)) {
    bytes[at + 3] = 'x';
    ++damaged;
  }
  WriteBytes(table, bytes);
  const CheckReport r = Check(LoadCopy(kTae3, info));
  std::vector<std::string> read;
  for (const Finding& f : r.findings) {
    if (f.check == "read") read.push_back(f.text);
  }
  ASSERT_EQ(read.size(), 11u) << Lines(r);
  EXPECT_EQ(read.back(), "И ещё строк, которые не читаются: 3");
}

}  // namespace
}  // namespace varsel::test
