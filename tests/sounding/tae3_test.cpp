// TAE-3 readers: header faults, the cloud line, the level-line rules of both layouts, the
// operator's answers to a bad line, the level cap, and the full ascents.
#include "sounding/tae3.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>

#include "ascent_files.h"
#include "support/failing_stream.h"
#include "support/scripted_dialogs.h"
#include "util/error.h"

namespace varsel {
namespace {

using test::Cp1251Lines;
using test::StationRecord;

enum class Layout { Narrow, Wide };

// The cloud group must stay at index 2, because the CloudLine test replaces that entry. The
// station line has no colon here while the wide one has, so the index starts in a different column
// in the two layouts.
const std::vector<std::string> kNarrowHead = {
    "ТАБЛИЦА ТАЭ-3. ВЫПУСК 14.12.2026 05:30", "СИНОПТИЧЕСКИЙ ИНДЕКС СТАНЦИИ 26063",
    "ОБЛАЧНОСТЬ: 38262", "", "ТР       H      P     T    U  dd   ff    D"};
const std::vector<std::string> kWideHead = {
    "ТАБЛИЦА ТАЭ-3 (АРВК). ВЫПУСК 15.12.2026 05:30", "СИНОПТИЧЕСКИЙ ИНДЕКС СТАНЦИИ: 26063",
    "ОБЛАЧНОСТЬ: 9////", "", "ОТМЕТКИ       H       P       T    U   dd   ff      D"};
// A surface level that every rule table starts with, so that the tested line is not the
// surface unless a row says so.
const std::string kNarrowSurface = "    0.0741004.10  -3.4 93 210    3  1.0";
// Its speed of 0 counts as a calm wind, so after this line the last wind level is already 0. A
// tested line without wind must leave it there.
const std::string kWideSurface = "        0.074  997.60   -1.2  100    0    0    0.0";

// Pads a UTF-8 text to `width` characters (the file counts Windows-1251 bytes, one a letter).
std::string PadRight(const std::string& utf8, size_t width) {
  // Counts characters by skipping UTF-8 continuation bytes, whose top bits are 10. "ТР" is four
  // bytes but two characters, so with a width of 3 it gets one blank. Text longer than the width
  // is left uncut, and the comparison keeps the unsigned subtraction from wrapping.
  size_t chars = 0;
  for (unsigned char c : utf8) chars += (c & 0xC0) != 0x80;
  return utf8 + std::string(chars < width ? width - chars : 0, ' ');
}

// The columns are marks 3, height 6, pressure 7 and temperature 6 characters wide, with the
// remainder appended as given: humidity 3, direction 4, speed 5 and depression 5. A full pressure
// such as 1004.10 touches the height before it, so the fields can be told apart only by position.
// The marks are padded separately, because a printf width counts bytes and would come out short
// for Cyrillic.
std::string Narrow(const char* marks, const char* h, const char* p, const char* t,
                   const char* rem) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%6s%7s%6s%s", h, p, t, rem);
  return PadRight(marks, 3) + buf;
}

// The same for the wide table: marks 7, height 6, pressure 8 and temperature 7 characters, then a
// remainder of 5+5+5+7 = 22. A 23rd character lies beyond the depression column, and one test puts
// a digit there.
std::string Wide(const char* marks, const char* h, const char* p, const char* t,
                 const char* rem) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%6s%8s%7s%s", h, p, t, rem);
  return PadRight(marks, 7) + buf;
}

struct ReaderRun {
  bool result = false;
  std::unique_ptr<SoundingRecord> rec = StationRecord();
  ReadOptions options;
  ScriptedDialogs dialogs;
  // Index of the last level that had a wind, or -1 for none. It is copied out because the reading
  // context does not outlive Read().
  int lastWind = -1;
};

void ReadInto(ReaderRun& run, Layout layout, ReadingContext& ctx) {
  run.result = layout == Layout::Narrow ? ReadTae3Narrow(ctx, run.options, *run.rec, run.dialogs)
                                        : ReadTae3Wide(ctx, run.options, *run.rec, run.dialogs);
  // Not reached when the reader throws, so lastWind then stays at -1.
  run.lastWind = ctx.LastWindLevel;
}

// Reads `bytes` as a table of `layout`, with the operator's answers queued.
std::unique_ptr<ReaderRun> Read(Layout layout, const std::string& bytes,
                          std::vector<Answer> answers = {}, bool bufrAB = false) {
  auto run = std::make_unique<ReaderRun>();
  run->options.stopAt100hPa = bufrAB;
  for (Answer a : answers) run->dialogs.Queue(a);
  test::TempDir dir;
  test::WriteBytes(dir / "t.tae3", bytes);
  ReadingContext ctx;
  ctx.Open(dir / "t.tae3");
  ReadInto(*run, layout, ctx);
  return run;
}

std::unique_ptr<ReaderRun> ReadLines(Layout layout, const std::vector<std::string>& levelLines,
                               std::vector<Answer> answers = {}, bool bufrAB = false) {
  std::vector<std::string> lines = layout == Layout::Narrow ? kNarrowHead : kWideHead;
  lines.insert(lines.end(), levelLines.begin(), levelLines.end());
  return Read(layout, Cp1251Lines(lines), std::move(answers), bufrAB);
}

// No answers are queued, so this suits files that raise an error or load without a question.
std::unique_ptr<ReaderRun> ReadFixture(Layout layout, const std::string& name) {
  return Read(layout, test::ReadBytes(test::Fixture("sounding/data/" + name)));
}

constexpr float M = kMissing;

// ---------------------------------------------------------------------------------------------
// Header

TEST(Tae3Header, FaultsRaiseErrorsNamingTheAscent) {
  // The header errors begin with the path of the ascent. The conversion error does not; it quotes
  // the text it could not read. Words after the index are a fault, although blanks around it are
  // accepted.
  struct Row {
    const char* name;
    Layout layout;
    const char* fixture;
    ErrorKind kind;
    std::string text;
  };
  const Row rows[] = {
      {"no station line", Layout::Narrow, "tae3/narrow-no-station-line.tae3", ErrorKind::Header,
       "/st/asc.info:Ошибка заголовка!"},
      {"no column heading", Layout::Wide, "tae3/wide-no-column-heading.tae3", ErrorKind::Header,
       "/st/asc.info:Ошибка заголовка!"},
      {"another station", Layout::Narrow, "tae3/narrow-other-station.tae3", ErrorKind::Header,
       "/st/asc.info:Не та станция!"},
      {"index followed by words", Layout::Wide, "tae3/wide-station-index-with-words.tae3",
       ErrorKind::Conversion, "«26063 ВОЕЙКОВО» не является целым числом"},
      // A table of the other layout: the index column or the heading text does not fit.
      {"wide table, narrow reader", Layout::Narrow, "full/wide.tae3", ErrorKind::Header,
       "/st/asc.info:Ошибка заголовка!"},
      {"narrow table, wide reader", Layout::Wide, "full/narrow.tae3", ErrorKind::Header,
       "/st/asc.info:Не та станция!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      // The result is dropped, because the rows here are expected to throw.
      ReadFixture(row.layout, row.fixture);
      ADD_FAILURE() << "no error";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), row.kind);
      EXPECT_EQ(e.text(), row.text);
    }
  }
}

TEST(Tae3Header, IndexWithBlanksAroundItIsAccepted) {
  auto run = ReadFixture(Layout::Wide, "tae3/wide-station-index-in-blanks.tae3");
  EXPECT_TRUE(run->result);
  EXPECT_EQ(run->rec->LevelCount, 3);
}

// The group begins after the first ": " and is at most five characters long. With no ": " in the
// line one character is dropped instead, so "Х9//// ОБЛАЧНОСТЬ" still gives 9////. An invalid
// group is stored and flagged, and reading goes on.
TEST(Tae3Header, CloudLine) {
  struct Row {
    const char* name;
    std::string cloudLine;
    std::string group;  // UTF-8
    bool invalid;
  };
  const Row rows[] = {
      {"label and group", "ОБЛАЧНОСТЬ: 38262", "38262", false},
      {"only the first five characters", "ОБЛАЧНОСТЬ: 9////  (НЕБО НЕ ВИДНО)", "9////", false},
      {"first \": \" counts", "ОБЛ: 8//// ТИП: 1", "8////", true},
      {"no \": \" drops one character", "Х9//// ОБЛАЧНОСТЬ", "9////", false},
      {"short group", "ОБЛАЧНОСТЬ: 382", "382", true},
      {"empty line", "", "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> lines = kNarrowHead;
    lines[2] = row.cloudLine;
    // One level follows the header, so a count of 1 shows that reading went past the cloud line
    // even when it was empty or invalid.
    lines.push_back(kNarrowSurface);
    auto run = Read(Layout::Narrow, Cp1251Lines(lines));
    // The record holds Windows-1251 text, so the expected group is converted before the
    // comparison.
    EXPECT_EQ(run->rec->CloudGroup, Utf8ToCp1251(row.group));
    EXPECT_EQ(run->rec->CloudGroupInvalid, row.invalid);
    EXPECT_EQ(run->rec->LevelCount, 1);
  }
}

TEST(Tae3Header, InputErrorInTheHeaderPassesThrough) {
  const std::string bytes = Cp1251Lines(kWideHead);
  ReaderRun run;
  ReadingContext ctx;
  // The context takes a ready stream here instead of opening a path. The failure after 20 bytes
  // falls inside the first header line.
  ctx.File.emplace(test::OpenFailingStream(bytes, 20), "share/t.tae3");
  try {
    ReadInto(run, Layout::Wide, ctx);
    FAIL();
  } catch (const VarselError& e) {
    // In the header an input error goes up to the caller and no dialog is shown. Among the level
    // lines the same error ends reading with a message and a true result, as
    // InputErrorAmongTheLevelsEndsReading checks.
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
  }
  EXPECT_TRUE(run.dialogs.shown().empty());
}

// ---------------------------------------------------------------------------------------------
// Level lines

struct Expect {
  float height, pressure, temperature, humidity, windDir, windSpeed, dewPoint;
  uint32_t sig;
};

struct LineRow {
  const char* name;
  std::string line;
  // False means that the line is dropped without a dialog; the expected values are then unused.
  bool stored;
  Expect e;
  int lastWind;  // after reading the surface line and this one
};

// Each row is read as the second line after a surface level. The tested level is therefore index
// 1, and lastWind is 1 when it had a wind and 0 when the surface remains the last one that did.
void CheckLineRows(Layout layout, const std::vector<LineRow>& rows) {
  for (const LineRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = ReadLines(layout, {layout == Layout::Narrow ? kNarrowSurface : kWideSurface,
                                  row.line});
    // The streamed text is evaluated only when the check fails, so the index 0 is used only when
    // there is a dialog to show.
    EXPECT_TRUE(run->dialogs.shown().empty()) << run->dialogs.Texts()[0];
    ASSERT_EQ(run->rec->LevelCount, row.stored ? 2 : 1);
    EXPECT_EQ(run->lastWind, row.lastWind);
    if (!row.stored) continue;
    const TLevel& lv = run->rec->Levels[1];
    EXPECT_FLOAT_EQ(lv.Height, row.e.height);
    EXPECT_FLOAT_EQ(lv.Pressure, row.e.pressure);
    EXPECT_FLOAT_EQ(lv.Temperature, row.e.temperature);
    EXPECT_FLOAT_EQ(lv.Humidity, row.e.humidity);
    EXPECT_FLOAT_EQ(lv.WindDir, row.e.windDir);
    EXPECT_FLOAT_EQ(lv.WindSpeed, row.e.windSpeed);
    EXPECT_FLOAT_EQ(lv.DewPoint, row.e.dewPoint);
    EXPECT_EQ(lv.Sig, row.e.sig) << std::hex << lv.Sig;
    // These tables have no time, range or angle columns, so the four fields must hold the missing
    // value itself.
    EXPECT_EQ(lv.Time, M);
    EXPECT_EQ(lv.Range, M);
    EXPECT_EQ(lv.Azimuth, M);
    EXPECT_EQ(lv.Elevation, M);
  }
}

TEST(Tae3NarrowLine, FieldsWindAndMarks) {
  // An unmarked line: a plain level, coded with the wind bits.
  const uint32_t W = sfSigWindDir | sfSigWindSpeed | sfUnmarked;
  // This layout forgives blanks. An empty remainder means calm, and a blank direction with speed 1
  // is calm too, while with speed 3 the wind is missing. Standard levels are recognised by their
  // pressure, with no mark needed. A line without pressure is dropped.
  CheckLineRows(
      Layout::Narrow,
      {
          {"standard level 850", Narrow("", "1.394", "850.00", "-5.9", " 82 209    9  2.6"), true,
           {1394, 850, -5.9f, 82, 209, 9, -8.5f, sfStandard}, 1},
          {"humidity 100 shifts the later fields",
           Narrow("", "0.653", "920.50", "-1.0", " 100 209   11  0.0"), true,
           {653, 920.5f, -1.0f, 100, 209, 11, -1.0f, W}, 1},
          {"direction 0 with speed 5 is north",
           Narrow("", "0.653", "920.50", "-1.0", " 82   0    5  2.0"), true,
           {653, 920.5f, -1, 82, 360, 5, -3, W}, 1},
          {"speed 0 is calm whatever the direction",
           Narrow("", "0.653", "920.50", "-1.0", " 82 270    0  2.0"), true,
           {653, 920.5f, -1, 82, 0, 0, -3, W}, 1},
          {"no direction, speed 1: calm", Narrow("", "0.653", "920.50", "-1.0", " 82        1  2.0"),
           true, {653, 920.5f, -1, 82, 0, 0, -3, W}, 1},
          {"no direction, speed 3: no wind",
           Narrow("", "0.653", "920.50", "-1.0", " 82        3  2.0"), true,
           {653, 920.5f, -1, 82, M, M, -3, W}, 0},
          {"empty remainder: calm, and the wind top", Narrow("", "0.653", "920.50", "-1.0", ""),
           true, {653, 920.5f, -1, M, 0, 0, M, W}, 1},
          {"no depression, no dew point", Narrow("", "0.653", "920.50", "-1.0", " 82 209    9"),
           true, {653, 920.5f, -1, 82, 209, 9, M, W}, 1},
          {"no temperature, no dew point", Narrow("", "0.653", "920.50", "", " 82 209    9  2.0"),
           true, {653, 920.5f, M, 82, 209, 9, M, W}, 1},
          {"marks U and T", Narrow("UT", "0.653", "920.50", "-1.0", " 82 209    9  2.0"), true,
           {653, 920.5f, -1, 82, 209, 9, -3, sfSigHum | sfSigTemp}, 1},
          {"mark ТР is the tropopause", Narrow("ТР", "9.445", "271.43", "-56.2", " 23 270   44 11.3"),
           true, {9445, 271.43f, -56.2f, 23, 270, 44, -67.5f, sfTropopause}, 1},
          {"wide-layout mark НГ means nothing here",
           Narrow("НГ", "9.445", "271.43", "-56.2", " 23 270   44 11.3"), true,
           {9445, 271.43f, -56.2f, 23, 270, 44, -67.5f, W}, 1},
          {"fixed height 2500 m", Narrow("", "2.500", "748.10", "-12.0", " 75 230   15  4.0"), true,
           {2500, 748.1f, -12, 75, 230, 15, -16, sfFixedHeight}, 1},
          {"3500 m is not a fixed height", Narrow("", "3.500", "660.10", "-18.0", " 65 240   19  5.0"),
           true, {3500, 660.1f, -18, 65, 240, 19, -23, W}, 1},
          {"no pressure: dropped", Narrow("", "0.653", "", "-1.0", " 82 209    9  2.0"), false, {},
           0},
          {"blank line: dropped", "", false, {}, 0},
      });
}

TEST(Tae3WideLine, FieldsWindAndMarks) {
  // An unmarked line: a plain level, coded with the wind bits.
  const uint32_t W = sfSigWindDir | sfSigWindSpeed | sfUnmarked;
  // The wide rules differ in several places. A standard level needs the mark ИП, so 850.00 without
  // it stays unmarked. A blank direction means no wind, even at speed 1. Slashes in the
  // temperature or depression give a missing value, where the narrow reader treats the line as
  // bad. A line without pressure is kept if it has a remainder and its height is not below -500 m.
  // At pressure 100000 a height of 600 m becomes 500 - 600 = -100.
  CheckLineRows(
      Layout::Wide,
      {
          {"mark ИП is a standard level", Wide("ИП", "1.394", "850.00", "-5.9", "   82  209    9    2.6"),
           true, {1394, 850, -5.9f, 82, 209, 9, -8.5f, sfStandard}, 1},
          {"850 without ИП is not marked", Wide("", "1.394", "850.00", "-5.9", "   82  209    9    2.6"),
           true, {1394, 850, -5.9f, 82, 209, 9, -8.5f, W}, 1},
          {"direction 0 with speed 5 is north",
           Wide("", "0.653", "920.50", "-1.0", "   82    0    5    2.0"), true,
           {653, 920.5f, -1, 82, 360, 5, -3, W}, 1},
          {"speed 0 is calm", Wide("", "0.653", "920.50", "-1.0", "   82  270    0    2.0"), true,
           {653, 920.5f, -1, 82, 0, 0, -3, W}, 1},
          {"speed above 300: no wind", Wide("", "0.653", "920.50", "-1.0", "   82  270  350    2.0"),
           true, {653, 920.5f, -1, 82, M, M, -3, W}, 0},
          {"digit in the 23rd character vetoes the speed",
           Wide("", "0.653", "920.50", "-1.0", "   82  270   12    2.05"), true,
           {653, 920.5f, -1, 82, M, M, -3, W}, 0},
          {"a letter there does not", Wide("", "0.653", "920.50", "-1.0", "   82  270   12    2.0 a"),
           true, {653, 920.5f, -1, 82, 270, 12, -3, W}, 1},
          {"no direction, speed 1: no calm rule in this layout",
           Wide("", "0.653", "920.50", "-1.0", "   82         1    2.0"), true,
           {653, 920.5f, -1, 82, M, M, -3, W}, 0},
          {"slash in the direction: no wind", Wide("", "0.653", "920.50", "-1.0", "   82  ///   12    2.0"),
           true, {653, 920.5f, -1, 82, M, M, -3, W}, 0},
          {"slash in the temperature: missing", Wide("", "0.653", "920.50", " ///./", "   82  209    9    2.0"),
           true, {653, 920.5f, M, 82, 209, 9, M, W}, 1},
          {"slash in the depression: no dew point",
           Wide("", "0.653", "920.50", "-1.0", "   82  209    9   //./"), true,
           {653, 920.5f, -1, 82, 209, 9, M, W}, 1},
          {"marks НГ and UT", Wide("НГ UT", "10.081", "246.78", "-58.4", "   25  269   46   10.4"), true,
           {10081, 246.78f, -58.4f, 25, 269, 46, -68.8f, sfTropopause | sfSigHum | sfSigTemp}, 1},
          {"narrow-layout mark ТР means nothing here",
           Wide("ТР", "10.081", "246.78", "-58.4", "   25  269   46   10.4"), true,
           {10081, 246.78f, -58.4f, 25, 269, 46, -68.8f, W}, 1},
          {"empty remainder: stored without wind", Wide("", "0.653", "920.50", "-1.0", ""), true,
           {653, 920.5f, -1, M, M, M, M, W}, 0},
          {"no pressure but a height and data: stored",
           Wide("", "0.653", "", "-1.0", "   82  209    9    2.0"), true,
           {653, M, -1, 82, 209, 9, -3, W}, 1},
          {"no pressure, empty remainder: dropped", Wide("", "0.653", "", "-1.0", ""), false, {}, 0},
          {"no pressure, height below -500 m: dropped",
           Wide("", "-0.600", "", "-1.0", "   82  209    9    2.0"), false, {}, 0},
          {"pressure 100000 above 500 m: height becomes 500 minus height",
           Wide("", "0.600", "100000", "-1.0", "   82  209    9    2.0"), true,
           {-100, 100000, -1, 82, 209, 9, -3, W}, 1},
          {"blank line: dropped", "", false, {}, 0},
      });
}

// The surface is not tied to index 0. The first line that qualifies takes the role, and lines
// before it stay ordinary levels.
TEST(Tae3Line, SurfaceLevel) {
  // Narrow: the first line with a temperature above -99 is the surface, remainder or not.
  auto narrow = ReadLines(Layout::Narrow, {Narrow("", "0.074", "1004.10", "", ""),
                                           Narrow("T", "0.080", "1003.40", "-3.4", "")});
  ASSERT_EQ(narrow->rec->LevelCount, 2);
  EXPECT_EQ(narrow->rec->Levels[0].Sig, sfSigWindDir | sfSigWindSpeed | sfUnmarked);
  // The tested line gets the surface bits and keeps its own T mark as well.
  EXPECT_EQ(narrow->rec->Levels[1].Sig, 0x1E1u | sfSigTemp);

  // Wide: only a line with a remainder can be the surface; its missing wind becomes calm
  // without becoming the wind top.
  auto wide = ReadLines(Layout::Wide, {Wide("", "0.074", "997.60", "-1.2", ""),
                                       Wide("", "0.500", "950.00", "-1.5", "   93  ///   //    1.0"),
                                       Wide("", "0.600", "940.00", "-1.9", "   90  ///   //    1.0")});
  ASSERT_EQ(wide->rec->LevelCount, 3);
  const TLevel& surface = wide->rec->Levels[1];
  // The surface bits are added to the fixed-height flag that 500 m earns by itself.
  EXPECT_EQ(surface.Sig, 0x1E1u | sfFixedHeight);
  EXPECT_EQ(surface.WindDir, 0);
  EXPECT_EQ(surface.WindSpeed, 0);
  // Once a surface has been found, a later line with missing wind is not turned into calm.
  EXPECT_EQ(wide->rec->Levels[2].Sig, sfSigWindDir | sfSigWindSpeed | sfUnmarked);
  EXPECT_EQ(wide->rec->Levels[2].WindSpeed, M);
  // None of the three lines carried a wind of its own. The calm filled in for the surface does not
  // count, so the index stays at -1.
  EXPECT_EQ(wide->lastWind, -1);
}

// The search runs down the list of standard pressures. Neither 850.10 nor 849.90 equals 850 to
// 0.01 hPa, so that level is passed over and must not block 700. The second 700.00 is not marked
// again, and 500.004 rounds to 500.
TEST(Tae3NarrowLine, StandardLevelsMarkEachOnceInOrder) {
  auto run = ReadLines(Layout::Narrow,
                       {kNarrowSurface, Narrow("", "0.800", "925.00", "-1.0", ""),
                        Narrow("", "1.300", "850.10", "-5.0", ""),
                        Narrow("", "1.400", "849.90", "-5.5", ""),
                        Narrow("", "1.500", "840.00", "-6.0", ""),
                        Narrow("", "2.900", "700.00", "-14.0", ""),
                        Narrow("", "2.901", "700.00", "-14.0", ""),
                        Narrow("", "5.600", "500.004", "-30.0", "")});
  ASSERT_EQ(run->rec->LevelCount, 8);
  const bool expected[] = {false, true, false, false, false, true, false, true};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // Only the standard bit is compared, so other flags these lines earn do not matter.
    EXPECT_EQ((run->rec->Levels[i].Sig & sfStandard) != 0, expected[i]);
  }
}

// ---------------------------------------------------------------------------------------------
// Bad lines and the operator's answers

TEST(Tae3ReadError, OperatorAnswers) {
  struct Row {
    const char* name;
    Layout layout;
    Answer answer;
    bool result;
    int levels;
  };
  const Row rows[] = {
      {"narrow, Yes goes on", Layout::Narrow, Answer::Yes, true, 3},
      {"narrow, No stops", Layout::Narrow, Answer::No, true, 1},
      {"narrow, Cancel cancels", Layout::Narrow, Answer::Cancel, false, 1},
      {"wide, Yes goes on", Layout::Wide, Answer::Yes, true, 3},
      {"wide, No stops", Layout::Wide, Answer::No, true, 1},
      {"wide, Cancel cancels", Layout::Wide, Answer::Cancel, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool narrow = row.layout == Layout::Narrow;
    // The bad line has a letter in its pressure, which no layout forgives.
    const std::string bad = narrow ? Narrow("", "0.500", "95O.00", "-1.0", " 82 209    9  2.0")
                                   : Wide("", "0.500", "95O.00", "-1.0", "   82  209    9    2.0");
    const std::string good = narrow ? Narrow("", "0.600", "940.00", "-1.5", " 82 209    9  2.0")
                                    : Wide("", "0.600", "940.00", "-1.5", "   82  209    9    2.0");
    // Good lines follow the bad one because a bad last line would end the table without a
    // question.
    auto run = ReadLines(row.layout, {narrow ? kNarrowSurface : kWideSurface, bad, good, good},
                         {row.answer});
    EXPECT_EQ(run->result, row.result);
    EXPECT_EQ(run->rec->LevelCount, row.levels);
    const auto& shown = run->dialogs.shown();
    // The message that quotes the line comes first, then the question.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, ScriptedDialogs::Kind::Message);
    EXPECT_EQ(shown[0].text, "!Ошибка чтения ТАЭ-3!\r" + bad);
    EXPECT_EQ(shown[1].kind, ScriptedDialogs::Kind::Question);
    EXPECT_EQ(shown[1].text, "Продолжить ввод?\rДа-продолжить\rНет-прекратить\rОтмена-отменить");
    EXPECT_EQ(shown[1].caption, "Ошибка чтения");
    EXPECT_EQ(shown[1].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(shown[1].icon, Icon::Question);
  }
}

// The narrow reader rejects slashes in columns where the wide one stores a missing value. The wide
// reader still rejects them in height and pressure. A remainder cut off after part of its columns
// is bad in both layouts, although an empty one is accepted.
TEST(Tae3ReadError, WhatMakesALineBad) {
  struct Row {
    const char* name;
    Layout layout;
    std::string line;
  };
  const Row rows[] = {
      {"narrow, slash in the temperature", Layout::Narrow, Narrow("", "0.5", "950.0", "///./", "")},
      {"narrow, slash in the humidity", Layout::Narrow, Narrow("", "0.5", "950.0", "-1.0", " // 209    9  2.0")},
      {"narrow, slash in the direction", Layout::Narrow, Narrow("", "0.5", "950.0", "-1.0", " 82 ///    9  2.0")},
      {"narrow, slash in the depression", Layout::Narrow, Narrow("", "0.5", "950.0", "-1.0", " 82 209    9 //./")},
      {"narrow, remainder of three characters", Layout::Narrow, Narrow("", "0.5", "950.0", "-1.0", " 82")},
      {"wide, remainder of four characters", Layout::Wide, Wide("", "0.5", "950.0", "-1.0", "   8")},
      {"wide, slash in the height", Layout::Wide, Wide("", "/.///", "950.0", "-1.0", "   82  209    9    2.0")},
      {"wide, slash in the pressure", Layout::Wide, Wide("", "0.5", "///.//", "-1.0", "   82  209    9    2.0")},
      {"wide, decimal direction", Layout::Wide, Wide("", "0.5", "950.0", "-1.0", "   82 209.5   9    2.0")},
      {"wide, pressure beyond single precision", Layout::Wide, Wide("", "0.5", "1e39", "-1.0", "")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool narrow = row.layout == Layout::Narrow;
    // The surface line is repeated at the end so that the tested line is not the last one. After
    // Yes it is stored too, which makes the count 2 in all rows.
    auto run = ReadLines(row.layout, {narrow ? kNarrowSurface : kWideSurface, row.line,
                                      narrow ? kNarrowSurface : kWideSurface},
                         {Answer::Yes});
    EXPECT_EQ(run->rec->LevelCount, 2);
    ASSERT_EQ(run->dialogs.shown().size(), 2u);
    EXPECT_EQ(run->dialogs.shown()[0].text, "!Ошибка чтения ТАЭ-3!\r" + row.line);
  }
}

TEST(Tae3ReadError, WindOfAFailedLineIsNotTheWindTop) {
  // The bad line's wind passes before its depression fails; the next line takes its slot and
  // has no wind, so the wind top must stay on the surface level.
  auto run = ReadLines(Layout::Wide,
                       {kWideSurface, Wide("", "0.5", "950.0", "-1.0", "   82  209    9    2.x"),
                        Wide("", "0.6", "940.0", "-1.5", "   82  ///   //    2.0")},
                       {Answer::Yes});
  ASSERT_EQ(run->rec->LevelCount, 2);
  EXPECT_EQ(run->rec->Levels[1].WindSpeed, M);
  // If the last wind level were moved as soon as the wind columns had been read, it would be 1
  // here and point at a level without wind.
  EXPECT_EQ(run->lastWind, 0);
}

// A footer is forgiven only as the very last line; with a blank line after it the operator is
// asked. A table without levels gives false in the narrow layout and true in the wide one.
TEST(Tae3ReadError, LastLinesAndEmptyTables) {
  struct Row {
    const char* name;
    Layout layout;
    const char* fixture;
    bool result;
    int levels;
    std::vector<std::string> shown;
  };
  const Row rows[] = {
      {"footer as the last line ends quietly", Layout::Narrow, "tae3/narrow-footer.tae3", true, 3, {}},
      {"footer before a blank line is asked about", Layout::Narrow,
       "tae3/narrow-footer-then-blank-line.tae3", true, 3,
       {"!Ошибка чтения ТАЭ-3!\rКОНЕЦ ТАБЛИЦЫ",
        "Продолжить ввод?\rДа-продолжить\rНет-прекратить\rОтмена-отменить"}},
      {"narrow table without levels", Layout::Narrow, "tae3/narrow-no-levels.tae3", false, 0, {}},
      {"wide table without levels", Layout::Wide, "tae3/wide-no-levels.tae3", true, 0, {}},
      {"Ctrl-Z ends the table", Layout::Wide, "tae3/wide-ctrl-z-inside.tae3", true, 2, {}},
      {"no final line feed", Layout::Wide, "tae3/wide-no-final-line-feed.tae3", true, 3, {}},
      {"cloud line without \": \"", Layout::Narrow, "tae3/narrow-cloud-line-without-colon.tae3",
       true, 3, {}},
      {"empty cloud line", Layout::Narrow, "tae3/narrow-empty-cloud-line.tae3", true, 3, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = std::make_unique<ReaderRun>();
    // One Yes is ready for every row, but only the footer before a blank line uses it. For the
    // others the empty list of dialogs shows that nothing was asked.
    run->dialogs.Queue(Answer::Yes);
    ReadingContext ctx;
    ctx.Open(test::Fixture(std::string("sounding/data/") + row.fixture));
    ReadInto(*run, row.layout, ctx);
    EXPECT_EQ(run->result, row.result);
    EXPECT_EQ(run->rec->LevelCount, row.levels);
    EXPECT_EQ(run->dialogs.Texts(), row.shown);
  }
}

TEST(Tae3ReadError, InputErrorAmongTheLevelsEndsReading) {
  std::vector<std::string> lines = kNarrowHead;
  lines.push_back(kNarrowSurface);
  // Taken before the second level line is added, so its size is the byte offset at which that line
  // begins.
  const std::string head = Cp1251Lines(lines);
  lines.push_back(Narrow("", "0.5", "950.0", "-1.0", ""));
  ReaderRun run;
  ReadingContext ctx;
  // The stream fails ten bytes into the second level line. The surface before it is complete and
  // is kept, while the torn part must not become a level.
  ctx.File.emplace(test::OpenFailingStream(Cp1251Lines(lines), head.size() + 10), "share/t.tae3");
  ReadInto(run, Layout::Narrow, ctx);
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.rec->LevelCount, 1);
  // An input error brings one message and no question, because reading cannot go on past it.
  EXPECT_EQ(run.dialogs.Texts(), std::vector<std::string>{"!Ошибка ввода ТАЭ-3!"});
}

// ---------------------------------------------------------------------------------------------
// Limits

TEST(Tae3Limits, BufrAbStopsBelow100hPa) {
  auto narrow = ReadLines(Layout::Narrow,
                          {kNarrowSurface, Narrow("", "16.2", "100.00", "-60.0", ""),
                           Narrow("", "16.3", "99.99", "-60.0", ""),
                           Narrow("", "16.4", "98.00", "-60.0", "")},
                          {}, true);
  EXPECT_TRUE(narrow->result);
  EXPECT_EQ(narrow->rec->LevelCount, 2);

  // In the wide layout a line without pressure is kept for BUFR-ABCD but ends BUFR-AB.
  const std::vector<std::string> wideLines = {
      kWideSurface, Wide("", "16.2", "", "-60.0", "   10  260   20    8.0"),
      Wide("", "16.3", "99.00", "-60.0", "")};
  EXPECT_EQ(ReadLines(Layout::Wide, wideLines, {}, false)->rec->LevelCount, 3);
  // The line without pressure ends reading here before it is stored, so only the surface is left.
  // The profile reader differs: it keeps such a line for BUFR-AB and waits for a pressure below
  // 100.
  EXPECT_EQ(ReadLines(Layout::Wide, wideLines, {}, true)->rec->LevelCount, 1);
}

TEST(Tae3Limits, TwoThousandLevelsAtMost) {
  std::vector<std::string> lines;
  // There are five lines more than fit. The pressure falls by 0.45 at a time and is still 98.20 on
  // the last line, so no line is dropped for a bad pressure before the cap is reached.
  for (int i = 0; i < 2005; ++i) {
    char p[16];
    // One byte of the buffer is held back for the terminating zero, which std::to_chars does not
    // write and the %s in Wide() needs.
    const auto end = std::to_chars(p, p + sizeof p - 1, 1000.0 - i * 0.45, std::chars_format::fixed, 2).ptr;
    *end = '\0';
    lines.push_back(Wide("", "1.0", p, "-1.0", "   82  209    9    2.0"));
  }
  auto run = ReadLines(Layout::Wide, lines);
  // Going over the cap shortens the table but still counts as success, with a single message. The
  // wind top index is that of the last stored level, 1999.
  EXPECT_TRUE(run->result);
  EXPECT_EQ(run->rec->LevelCount, kMaxLevels);
  EXPECT_EQ(run->dialogs.Texts(), std::vector<std::string>{"Слишком много уровней...?!"});
  EXPECT_EQ(run->lastWind, kMaxLevels - 1);
}

// ---------------------------------------------------------------------------------------------
// Full ascents

TEST(Tae3FullAscent, NarrowLayout) {
  auto run = ReadFixture(Layout::Narrow, "full/narrow.tae3");
  ASSERT_TRUE(run->result);
  const SoundingRecord& rec = *run->rec;
  EXPECT_TRUE(run->dialogs.shown().empty());
  EXPECT_EQ(rec.LevelCount, 327);
  EXPECT_EQ(rec.CloudGroup, "38262");
  EXPECT_FALSE(rec.CloudGroupInvalid);
  EXPECT_EQ(rec.Levels[0].Sig, 0x1E1u);
  EXPECT_FLOAT_EQ(rec.Levels[0].Pressure, 1004.1f);
  EXPECT_FLOAT_EQ(rec.Levels[0].Height, 74);
  // The index of the last of 327 levels, so the wind reaches the top of this ascent.
  EXPECT_EQ(run->lastWind, 326);
  std::vector<int> standard;
  int tropopause = -1;
  for (int i = 0; i < rec.LevelCount; ++i) {
    if (i > 0) {
      // A strict fall in pressure over the whole table shows that the columns were cut in the
      // right places.
      EXPECT_LT(rec.Levels[i].Pressure, rec.Levels[i - 1].Pressure) << i;
    }
    // The cast cuts off the fraction, so a marked level just below its whole value would appear
    // one lower and fail the comparison.
    if (rec.Levels[i].Sig & sfStandard) standard.push_back(static_cast<int>(rec.Levels[i].Pressure));
    if (rec.Levels[i].Sig & sfTropopause) tropopause = i;
  }
  EXPECT_EQ(standard, (std::vector<int>{1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100,
                                        70, 50, 30, 20, 10}));
  // A fatal check, because the value is used as an index next. It starts at -1 for not found, and
  // 0 would be the surface.
  ASSERT_GT(tropopause, 0);
  EXPECT_FLOAT_EQ(rec.Levels[tropopause].Pressure, 271.43f);
  EXPECT_EQ(rec.Levels[tropopause].Sig, sfTropopause | sfSigTemp);
}

TEST(Tae3FullAscent, WideLayout) {
  auto run = ReadFixture(Layout::Wide, "full/wide.tae3");
  ASSERT_TRUE(run->result);
  const SoundingRecord& rec = *run->rec;
  EXPECT_TRUE(run->dialogs.shown().empty());
  EXPECT_EQ(rec.LevelCount, 312);
  EXPECT_EQ(rec.CloudGroup, "9////");
  EXPECT_FALSE(rec.CloudGroupInvalid);
  EXPECT_EQ(rec.Levels[0].Sig, 0x1E1u);
  // The surface is calm, which is stored as direction 0; a north wind would be 360.
  EXPECT_EQ(rec.Levels[0].WindDir, 0);
  // A humidity of 100 fits its five-character column in this layout, so nothing after it shifts.
  EXPECT_EQ(rec.Levels[0].Humidity, 100);
  EXPECT_EQ(run->lastWind, 311);
  std::vector<int> standard;
  // A counter here, while the narrow test keeps the index of the level.
  int tropopause = 0;
  for (int i = 0; i < rec.LevelCount; ++i) {
    if (rec.Levels[i].Sig & sfStandard) standard.push_back(static_cast<int>(rec.Levels[i].Pressure));
    if (rec.Levels[i].Sig & sfTropopause) ++tropopause;
    // Calm has direction 0; any other wind a direction from 1 to 360.
    EXPECT_TRUE(Present(rec.Levels[i].WindSpeed)) << i;
    // Both sides must be zero together. This catches a north wind left at 0 as well as a calm that
    // kept its printed direction.
    EXPECT_EQ(rec.Levels[i].WindDir == 0, rec.Levels[i].WindSpeed == 0) << i;
  }
  // Marked by "ИП": the ascent starts below 1000 hPa and bursts above 10 hPa.
  EXPECT_EQ(standard, (std::vector<int>{925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50,
                                        30, 20}));
  EXPECT_EQ(tropopause, 1);
}

}  // namespace
}  // namespace varsel
