// Surface-layer merge: columns and shifts, skips, the place by pressure, the wind top, the
// operator's answers and the header fault.
#include "sounding/surface_layer.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "ascent_files.h"
#include "support/scripted_dialogs.h"
#include "util/error.h"

namespace varsel {
namespace {

using test::Cp1251Lines;

// Single lines or whole layers of surface data are merged into a prepared table of levels, and the
// resulting table, wind top and dialogs are compared with what is expected. Surf lays out a data
// line, Held builds the table, and MergeLines writes the file, queues the operator's answers, runs
// ReadSurfaceLayer and hands back everything in a Merge. The header test calls ReadSurfaceLayer
// directly, since it needs a file without the usual header and has to catch the exceptions.
constexpr float M = kMissing;

// Columns as the station writes them; a humidity of 100 is followed by one more blank.
std::string Surf(const char* h, const char* p, const char* ff, const char* dd, const char* t,
                 const char* u, const char* d) {
  char buf[128];
  // The pressure has no width of its own, so 1004.5 pushes the later fields one column right of
  // where 986.0 leaves them. For the same reason a missing pressure must be passed as five blanks.
  // The other widths are minimums: short values are padded on the left.
  std::snprintf(buf, sizeof buf, "%3s %s %2s %3s %5s %3s%s%4s", h, p, ff, dd, t, u,
                std::string(u) == "100" ? " " : "", d);
  return buf;
}

// Held levels as a TAE-3 table leaves them: falling pressure, each with its own times and
// angles so that a copied value shows where it came from; the wind top on level `windTop`.
std::unique_ptr<SoundingRecord> Held(std::vector<float> pressures) {
  // There must be no more pressures than kMaxLevels, and they must fall from one to the next,
  // because they are stored in the order given.
  auto rec = test::StationRecord();
  for (size_t i = 0; i < pressures.size(); ++i) {
    TLevel& lv = rec->Levels[i];
    lv = TLevel{};
    lv.Pressure = pressures[i];
    // Held heights run 74, 174, 274 and so on. A line at 986.0 hPa gets a height of 124 yet lands
    // above the held level at 174, which shows that pressure alone decides the place.
    lv.Height = 74.0f + 100.0f * static_cast<float>(i);
    lv.Time = 20.0f * static_cast<float>(i);
    lv.Range = 100.0f * static_cast<float>(i);
    lv.Azimuth = 200.0f + static_cast<float>(i);
    lv.Elevation = 30.0f + static_cast<float>(i);
    lv.WindDir = 210;
    lv.WindSpeed = 5;
    lv.Temperature = -3.0f;
    lv.Sig = sfSigWindDir | sfSigWindSpeed;
  }
  rec->LevelCount = static_cast<uint16_t>(pressures.size());
  return rec;
}

// Indices matter to the expected values below: 986.0 lies between 992.4 at index 1 and 981.7 at
// index 2, so it is inserted at 2 and the old level 2 moves to 3.
const std::vector<float> kHeld = {1004.1f, 992.4f, 981.7f, 968.8f, 958.8f};

// Outcome of one merge. The record and the dialogs live on here after the temporary file and the
// reading context are gone.
struct Merge {
  bool result = false;
  std::unique_ptr<SoundingRecord> rec;
  ScriptedDialogs dialogs;
  int lastWind = -1;
};

// Takes over the record and returns it inside the Merge. The value of lastWind is an index into
// that record, or -1 when no level is the wind top.
std::unique_ptr<Merge> MergeLines(std::unique_ptr<SoundingRecord> rec, int lastWind,
                                  const std::vector<std::string>& dataLines,
                                  std::vector<Answer> answers = {}) {
  auto m = std::make_unique<Merge>();
  m->rec = std::move(rec);
  for (Answer a : answers) m->dialogs.Queue(a);
  // These header lines go in front of the data in each merge; a file without them ends in the
  // Header error checked in MissingHeaderOrFile.
  std::vector<std::string> lines = {"ДАННЫЕ ЗОНДИРОВАНИЯ У ЗЕМЛИ",
                                    "ПРИЗЕМНЫЙ СЛОЙ:  H(10 М)  P  ff  dd  T  U  D"};
  lines.insert(lines.end(), dataLines.begin(), dataLines.end());
  test::TempDir dir;
  test::WriteBytes(dir / "a.GROUND", Cp1251Lines(lines));
  ReadingContext ctx;
  ctx.LastWindLevel = lastWind;
  m->result = ReadSurfaceLayer(ctx, dir / "a.GROUND", *m->rec, m->dialogs);
  EXPECT_FALSE(ctx.File.has_value()) << "file left open";
  // The context is local, so the updated wind top has to be copied out before returning.
  m->lastWind = ctx.LastWindLevel;
  return m;
}

TEST(SurfaceLayerLine, FieldsAndSkips) {
  struct Row {
    const char* name;
    std::string line;
    int insertedAt;  // -1: nothing inserted
    // Expected height is 74 plus ten times the first column: 5 gives 124 and -1 gives 64. Dew
    // point is temperature minus depression, so -2.0 and 1.5 give -3.5, and it is missing when
    // either one is. Skip rows leave these fields at zero because nothing reads them.
    float height = 0, pressure = 0, windSpeed = 0, windDir = 0, temperature = 0, humidity = 0,
          dewPoint = 0;
  };
  const Row rows[] = {
      {"between two held levels", Surf("5", "986.0", "4", "200", "-2.0", "90", "1.5"), 2,
       124, 986.0f, 4, 200, -2.0f, 90, -3.5f},
      {"1000 hPa or more shifts every later field",
       Surf("0", "1004.5", "3", "210", "-3.4", "93", "1.0"), 0, 74, 1004.5f, 3, 210, -3.4f, 93,
       -4.4f},
      {"humidity 100 moves the depression", Surf("5", "986.0", "4", "200", "-2.0", "100", "0.3"),
       2, 124, 986.0f, 4, 200, -2.0f, 100, -2.3f},
      {"height with a sign", Surf("+5", "986.0", "4", "200", "-2.0", "90", "1.5"), 2, 124,
       986.0f, 4, 200, -2.0f, 90, -3.5f},
      {"height below the barometer", Surf("-1", "1004.5", "3", "210", "-3.4", "93", "1.0"), 0,
       64, 1004.5f, 3, 210, -3.4f, 93, -4.4f},
      {"speed 0 is calm", Surf("5", "986.0", "0", "200", "-2.0", "90", "1.5"), 2, 124, 986.0f,
       0, 0, -2.0f, 90, -3.5f},
      {"direction 0 with speed 5 is north", Surf("5", "986.0", "5", "0", "-2.0", "90", "1.5"), 2,
       124, 986.0f, 5, 360, -2.0f, 90, -3.5f},
      {"negative speed: no wind", Surf("5", "986.0", "-1", "200", "-2.0", "90", "1.5"), 2, 124,
       986.0f, M, M, -2.0f, 90, -3.5f},
      {"wind written as slashes", Surf("5", "986.0", "//", "///", "-2.0", "90", "1.5"), 2, 124,
       986.0f, M, M, -2.0f, 90, -3.5f},
      {"no direction: no wind", Surf("5", "986.0", "4", "", "-2.0", "90", "1.5"), 2, 124,
       986.0f, M, M, -2.0f, 90, -3.5f},
      {"temperature not measured, wind present", Surf("5", "986.0", "4", "200", "///./", "90", "1.5"),
       2, 124, 986.0f, 4, 200, M, 90, M},
      {"slash in the humidity drops the depression too",
       Surf("5", "986.0", "4", "200", "-2.0", "///", "1.5"), 2, 124, 986.0f, 4, 200, -2.0f, M, M},
      {"slash in the depression drops the humidity too",
       Surf("5", "986.0", "4", "200", "-2.0", "90", "//./"), 2, 124, 986.0f, 4, 200, -2.0f, M, M},
      {"neither temperature nor wind: skipped",
       Surf("5", "986.0", "//", "///", "///./", "90", "1.5"), -1},
      {"same pressure to 0.1 hPa as the level above: skipped",
       Surf("5", "981.72", "4", "200", "-2.0", "90", "1.5"), -1},
      {"exactly the pressure of a held level: skipped",
       Surf("5", "992.4", "4", "200", "-2.0", "90", "1.5"), -1},
      {"lower than every held level: reading stops",
       Surf("5", "958.0", "4", "200", "-2.0", "90", "1.5"), -1},
      {"blank line", "   \t ", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto m = MergeLines(Held(kHeld), 4, {row.line});
    EXPECT_TRUE(m->result);
    // A skipped line is not an error: the operator sees no dialog for it, and the result stays
    // true.
    EXPECT_TRUE(m->dialogs.shown().empty());
    if (row.insertedAt < 0) {
      EXPECT_EQ(m->rec->LevelCount, kHeld.size());
      continue;
    }
    // Stops the test on a wrong count, since the indices used below are meaningful only if exactly
    // one level was added.
    ASSERT_EQ(m->rec->LevelCount, kHeld.size() + 1);
    const TLevel& lv = m->rec->Levels[row.insertedAt];
    // There is a level above each insertion, because a line lower in pressure than the whole table
    // ends reading instead of being appended.
    const TLevel& above = m->rec->Levels[row.insertedAt + 1];
    EXPECT_FLOAT_EQ(lv.Height, row.height);
    EXPECT_FLOAT_EQ(lv.Pressure, row.pressure);
    EXPECT_FLOAT_EQ(lv.WindSpeed, row.windSpeed);
    EXPECT_FLOAT_EQ(lv.WindDir, row.windDir);
    EXPECT_FLOAT_EQ(lv.Temperature, row.temperature);
    EXPECT_FLOAT_EQ(lv.Humidity, row.humidity);
    EXPECT_FLOAT_EQ(lv.DewPoint, row.dewPoint);
    // Exact equality matters: the held level above carries wind flags in Sig, and these must not
    // be copied along with its time and angles.
    EXPECT_EQ(lv.Sig, sfFixedHeight);
    // Time and position come from the held level right above.
    EXPECT_EQ(lv.Time, above.Time);
    EXPECT_EQ(lv.Range, above.Range);
    EXPECT_EQ(lv.Azimuth, above.Azimuth);
    EXPECT_EQ(lv.Elevation, above.Elevation);
  }
}

// The tenths are rounded, not cut off: 998.48 is 9984.8 tenths and counts as 9985. Cutting would
// give 9984 and insert a second level beside it.
TEST(SurfaceLayerLine, TenthsDecideBetweenSkipAndInsert) {
  // 998.52 and a held 998.48 are both 9985 tenths; against 998.44 (9984) it is a new level.
  auto skipped = MergeLines(Held({1002.0f, 998.48f, 990.0f}), 2,
                            {Surf("2", "998.52", "3", "200", "-2.0", "90", "1.5")});
  EXPECT_EQ(skipped->rec->LevelCount, 3);
  auto inserted = MergeLines(Held({1002.0f, 998.44f, 990.0f}), 2,
                             {Surf("2", "998.52", "3", "200", "-2.0", "90", "1.5")});
  ASSERT_EQ(inserted->rec->LevelCount, 4);
  // Rounding serves the comparison only; the level keeps the pressure as written.
  EXPECT_FLOAT_EQ(inserted->rec->Levels[1].Pressure, 998.52f);
}

TEST(SurfaceLayerMerge, WholeLayerInOrder) {
  // The first line repeats the table's surface level and is skipped; the search resumes
  // where it stopped, and a line above the last held level ends reading.
  auto m = MergeLines(Held(kHeld), 4,
                      {Surf("0", "1004.1", "3", "210", "-3.4", "93", "1.0"),
                       Surf("5", "998.0", "3", "210", "-3.0", "92", "1.0"),
                       Surf("10", "990.0", "4", "205", "-2.5", "91", "1.2"),
                       Surf("15", "985.0", "4", "205", "-2.5", "91", "1.2"),
                       Surf("20", "975.0", "5", "200", "-2.0", "90", "1.3"),
                       Surf("25", "950.0", "6", "200", "-1.0", "88", "1.5"),
                       "not a line that is ever read"});
  EXPECT_TRUE(m->result);
  // The 950.0 line ends reading, so the malformed line after it is never parsed. If it were, an
  // error dialog would show up here.
  EXPECT_TRUE(m->dialogs.shown().empty());
  std::vector<float> pressures;
  for (int i = 0; i < m->rec->LevelCount; ++i) pressures.push_back(m->rec->Levels[i].Pressure);
  EXPECT_EQ(pressures, (std::vector<float>{1004.1f, 998.0f, 992.4f, 990.0f, 985.0f, 981.7f,
                                           975.0f, 968.8f, 958.8f}));
  // Four levels went in below the top, at 998.0, 990.0, 985.0 and 975.0, and each moved it up by
  // one: 4 becomes 8.
  EXPECT_EQ(m->lastWind, 8);
}

// An insertion at or below the top's index moves the top up by one, with or without wind. An
// insertion above it becomes the new top if it has wind and otherwise changes nothing.
TEST(SurfaceLayerMerge, WindTopFollowsTheInsertions) {
  struct Row {
    const char* name;
    int before;
    std::string line;
    int after;
  };
  // Below and above refer to the top at level 2, 981.7 hPa: 986.0 is inserted at index 2 and 960.0
  // at index 4.
  const std::string belowWithWind = Surf("5", "986.0", "4", "200", "-2.0", "90", "1.5");
  const std::string belowNoWind = Surf("5", "986.0", "//", "///", "-2.0", "90", "1.5");
  const std::string aboveWithWind = Surf("5", "960.0", "4", "200", "-2.0", "90", "1.5");
  const std::string aboveNoWind = Surf("5", "960.0", "//", "///", "-2.0", "90", "1.5");
  const Row rows[] = {
      {"inserted below the top, with wind", 2, belowWithWind, 3},
      {"inserted below the top, without wind", 2, belowNoWind, 3},
      {"inserted at the top's place", 3, Surf("5", "970.0", "//", "///", "-2.0", "90", "1.5"), 4},
      {"inserted above the top, with wind: the new top", 2, aboveWithWind, 4},
      {"inserted above the top, without wind", 2, aboveNoWind, 2},
      {"no top before, inserted with wind", -1, belowWithWind, 2},
      {"no top before, inserted without wind", -1, belowNoWind, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Held gives wind to all its levels, even those above row.before, so the expected top follows
    // from the index passed in and the inserted line, not from a new search of the table.
    auto m = MergeLines(Held(kHeld), row.before, {row.line});
    ASSERT_EQ(m->rec->LevelCount, kHeld.size() + 1);
    EXPECT_EQ(m->lastWind, row.after);
  }
}

TEST(SurfaceLayerMerge, NothingToMergeInto) {
  struct Row {
    const char* name;
    std::unique_ptr<SoundingRecord> rec;
    int count;
  };
  std::vector<float> full(kMaxLevels);
  // Steps of 0.5 hPa leave a gap between 1005.5 and 1005.0 where the line at 1005.2 would fit, so
  // a full table is what keeps it out, not a matching pressure.
  for (int i = 0; i < kMaxLevels; ++i) full[i] = 1010.0f - 0.5f * static_cast<float>(i);
  // Not const, because each record is moved out of its row into MergeLines.
  Row rows[] = {
      {"no levels held", Held({}), 0},
      {"the table is full", Held(full), kMaxLevels},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto m = MergeLines(std::move(row.rec), -1,
                        {Surf("5", "1005.2", "4", "200", "-2.0", "90", "1.5")});
    EXPECT_TRUE(m->result);
    EXPECT_EQ(m->rec->LevelCount, row.count);
    EXPECT_TRUE(m->dialogs.shown().empty());
  }
}

TEST(SurfaceLayerReadError, OperatorAnswers) {
  struct Row {
    const char* name;
    Answer answer;
    bool result;
    size_t inserted;
  };
  const Row rows[] = {
      {"Yes drops the line and goes on", Answer::Yes, true, 2},
      {"No stops", Answer::No, true, 1},
      {"Cancel cancels", Answer::Cancel, false, 1},
  };
  // The pressure holds a letter O in place of a zero. Good lines stand before and after it, so the
  // number inserted tells whether reading went on.
  const std::string bad = Surf("5", "99O.0", "4", "200", "-2.0", "90", "1.5");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto m = MergeLines(Held(kHeld), 4,
                        {Surf("5", "998.0", "3", "210", "-3.0", "92", "1.0"), bad,
                         Surf("10", "990.0", "4", "205", "-2.5", "91", "1.2")},
                        {row.answer});
    EXPECT_EQ(m->result, row.result);
    // Cancel changes the result but does not roll back: the 998.0 level merged before the bad line
    // stays in the record.
    EXPECT_EQ(m->rec->LevelCount, kHeld.size() + row.inserted);
    const auto& shown = m->dialogs.shown();
    // One bad line brings up two dialogs, first a message quoting the line and then the question;
    // the single queued answer is for the question.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, ScriptedDialogs::Kind::Message);
    EXPECT_EQ(shown[0].text, "!Ошибка чтения ПРИЗЕМНЫЙ!\r" + bad);
    EXPECT_EQ(shown[1].text, "Продолжить ввод?\rДа-продолжить\rНет-прекратить\rОтмена-отменить");
    EXPECT_EQ(shown[1].caption, "Ошибка чтения");
    EXPECT_EQ(shown[1].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(shown[1].icon, Icon::Question);
  }
}

TEST(SurfaceLayerReadError, WhatMakesALineBad) {
  // Slashes mean not measured only when they fill the field: the temperature needs ///./ in its
  // five columns. The shorter //./ fills the four columns of the depression and is accepted there,
  // but is an error here.
  const std::string rows[] = {
      Surf("5", "     ", "4", "200", "-2.0", "90", "1.5"),  // no pressure
      Surf("", "986.0", "4", "200", "-2.0", "90", "1.5"),   // no height
      Surf("5.", "986.0", "4", "200", "-2.0", "90", "1.5"),  // height not an integer
      Surf("5", "986.0", "4", "2O0", "-2.0", "90", "1.5"),  // letter in the direction
      Surf("5", "986.0", "4", "200", "-2,0", "90", "1.5"),  // comma as separator
      Surf("5", "986.0", "4", "200", "//./", "90", "1.5"),  // half-slashed temperature
  };
  for (const std::string& line : rows) {
    SCOPED_TRACE(line);
    // Yes drops the bad line and reading runs on to the end of the file, so the unchanged count
    // shows that no half-read level was left behind.
    auto m = MergeLines(Held(kHeld), 4, {line}, {Answer::Yes});
    EXPECT_EQ(m->rec->LevelCount, kHeld.size());
    ASSERT_EQ(m->dialogs.Texts().size(), 2u);
    EXPECT_EQ(m->dialogs.Texts()[0], "!Ошибка чтения ПРИЗЕМНЫЙ!\r" + line);
  }
}

TEST(SurfaceLayerHeader, MissingHeaderOrFile) {
  test::TempDir dir;
  test::WriteBytes(dir / "a.GROUND",
                   Cp1251Lines({"СЛОЙ У ЗЕМЛИ", Surf("5", "986.0", "4", "200", "-2.0", "90", "1.5")}));
  auto rec = Held(kHeld);
  ScriptedDialogs dialogs;
  // Both calls share this context, so the second one also shows that it can be used again after a
  // failed read.
  ReadingContext ctx;
  try {
    ReadSurfaceLayer(ctx, dir / "a.GROUND", *rec, dialogs);
    FAIL();
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Header);
    EXPECT_EQ(e.text(), dir / "a.GROUND" + ":Ошибка заголовка!");
  }
  // The exception must not leave the file open in the context, and the levels must stay as they
  // were, since the header is checked before any line is merged.
  EXPECT_FALSE(ctx.File.has_value());
  EXPECT_EQ(rec->LevelCount, kHeld.size());

  try {
    ReadSurfaceLayer(ctx, dir / "absent.GROUND", *rec, dialogs);
    FAIL();
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
  }
  // Header and open failures reach the caller as exceptions; the operator is asked only about bad
  // data lines.
  EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
}  // namespace varsel
