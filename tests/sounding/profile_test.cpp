// Profile reader: file choice, header checks and the radiosonde question, the shifting columns,
// marks, wind, fixed heights and standard levels, read errors with every answer, the level cap.
#include "sounding/profile.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/error.h"

namespace varsel {
namespace {

using Kind = ScriptedDialogs::Kind;

std::string FixturePath(const std::string& name) {
  return test::Fixture("sounding/data/profile/" + name);
}

// An ascent folder with one index file name; the profile files are copied in beside it.
struct Ascent {
  // A fresh directory per Ascent keeps the files of one table row out of the next. It is declared
  // first, so it outlives the other members.
  test::TempDir dir;
  SoundingRecord rec;
  ReadOptions options;
  ScriptedDialogs dialogs;

  // The stem has dots of its own, so the reader must swap just the final ".info" for the profile's
  // extension: 14.12.2026-05.30.info leads to 14.12.2026-05.30.prof. The index 26063 has to equal
  // the one in Header(), or reading stops with a header error.
  Ascent() {
    rec.AscentPath = dir / "14.12.2026-05.30.info";
    rec.StationInd = 26063;
  }
  // The extension comes with its leading dot and is appended to the stem. The bytes are written as
  // given, so Cyrillic text must already be in Windows-1251.
  void Put(const std::string& ext, const std::string& bytes) {
    test::WriteBytes(dir / ("14.12.2026-05.30" + ext), bytes);
  }
  void PutFixture(const std::string& ext, const std::string& name) {
    Put(ext, test::ReadBytes(FixturePath(name)));
  }
  bool Read() { return ReadProfile(rec, options, dialogs); }
};

// The station's level line; each field right-aligned in its column.
struct Line {
  // The columns are held as text, not numbers, so that a test can put a malformed value in one of
  // them. The defaults form a valid line at time 50.0, which does not count as the surface; tests
  // that need a surface level set the time to "0.0".
  std::string time = "50.0", range = "265", height = "338", pressure = "980.12";
  std::string elevation = "78.30", azimuth = "61.50", dir = "230.5", speed = "6.2";
  std::string temp = "-6.5", hum = "80", dep = "2.2", marks;

  // The column widths add up to 4+7+6+8+7+7+7+6+7+3+6 = 68 characters, and the reader cuts the
  // line by position. Marks follow after one blank.
  std::string Text() const {
    auto col = [](const std::string& s, size_t w) {
      // A value wider than its column is not cut; it pushes the later columns to the right. A time
      // of 100.0 takes five characters instead of four and moves the rest by one, which is the
      // shift the reader has to follow.
      return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
    };
    std::string s = col(time, 4) + col(range, 7) + col(height, 6) + col(pressure, 8) +
                    col(elevation, 7) + col(azimuth, 7) + col(dir, 7) + col(speed, 6) +
                    col(temp, 7) + col(hum, 3) + col(dep, 6);
    if (!marks.empty()) s += " " + marks;
    return s;
  }
};

std::string Header(const std::string& code = "88") {
  return Win1251("Индекс станции: 26063\r\nВремя выпуска: 05:30\r\nШирота: 59.95\r\n"
           "Высота барометра: 78 м\r\nОблачность: 38262\r\nКод радиозонда: ") +
         code + "\r\n\r\n\r\n----\r\n     t      D     H       P  SP\r\n";
}

std::string Profile(const std::vector<Line>& lines) {
  std::string s = Header();
  for (const Line& l : lines) s += l.Text() + "\r\n";
  return s;
}

// The directory iterator holds a descriptor of its own while it counts, so the number is useful
// only for comparing two calls, where that extra one cancels out. Without /proc the iterator's
// constructor throws.
int OpenFileCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The two fixtures differ in length, 6 levels against 3, so the level count tells which file was
// read.
TEST(ReadProfile, ChoosesProf1BeforeProf) {
  struct Row {
    const char* name;
    const char* prof1;  // extension and fixture, or nullptr
    const char* prof;
    int levels;         // -1: no profile
  } rows[] = {
      {"only .prof", nullptr, ".prof", 3},
      {"both: .prof.1 wins", ".prof.1", ".prof", 6},
      {"only .prof.1", ".prof.1", nullptr, 6},
      {"upper-case copy from a Windows station", ".PROF.1", nullptr, 6},
      {"neither", nullptr, nullptr, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Ascent a;
    if (r.prof1) a.PutFixture(r.prof1, "k-grows.prof");
    if (r.prof) a.PutFixture(r.prof, "k1-kept.prof");
    // Seven matches neither fixture, so an unchanged count cannot be mistaken for a loaded one.
    a.rec.LevelCount = 7;
    a.options.radiosondeType = 88;
    bool ok = a.Read();
    if (r.levels < 0) {
      EXPECT_FALSE(ok);
      // A profile that does not exist gives a message and a false result, not a raised error.
      EXPECT_EQ(a.dialogs.Texts(), std::vector<std::string>{"Нет файла prof!"});
      EXPECT_EQ(a.rec.LevelCount, 7);  // record untouched
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(a.rec.LevelCount, r.levels);
      EXPECT_TRUE(a.dialogs.shown().empty());
    }
  }
}

// Header faults end in two ways. A wrong or unreadable station index raises an error, while a
// heading without SP or a file that ends too early just returns false, with no message. In both
// cases the record keeps its old level count, so the count may be reset only after the header has
// passed.
TEST(ReadProfile, HeaderFaults) {
  struct Row {
    const char* name;
    const char* fixture;
    bool raises;
    ErrorKind kind;
    std::string text;  // %P stands for the profile's path
    bool result;
  } rows[] = {
      {"another station", "other-station.prof", true, ErrorKind::Header, "Станция?", false},
      {"index is not a number", "index-not-a-number.prof", true, ErrorKind::Conversion,
       "«26O63» не является целым числом (индекс станции, %P, строка 1)", false},
      {"column headings without SP", "no-sp-heading.prof", false, {}, "", false},
      {"file ends inside the header", "header-only.prof", false, {}, "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Ascent a;
    a.PutFixture(".prof", r.fixture);
    a.rec.LevelCount = 5;
    // Counted before the read, so that a file left open on the way out through an exception shows
    // up as a difference.
    const int files = OpenFileCount();
    if (r.raises) {
      std::string want = r.text;
      // The directory is known only at run time, so the path is filled in here. Texts without %P
      // stay as they are.
      if (auto p = want.find("%P"); p != std::string::npos) {
        want.replace(p, 2, a.dir / "14.12.2026-05.30.prof");
      }
      try {
        a.Read();
        // Reached when Read() returns normally. This records a failure but does not leave the
        // test, so the checks after the try block still run.
        ADD_FAILURE() << "no error raised";
      } catch (const VarselError& e) {
        EXPECT_EQ(e.kind(), r.kind);
        EXPECT_EQ(e.text(), want);
      }
    } else {
      EXPECT_EQ(a.Read(), r.result);
    }
    EXPECT_TRUE(a.dialogs.shown().empty());
    EXPECT_EQ(a.rec.LevelCount, 5);  // no level was touched
    EXPECT_EQ(OpenFileCount(), files) << "the profile was left open";
  }
}

#ifdef __linux__
// Reading /proc/self/mem from its start fails with an input/output error at once.
TEST(ReadProfile, UnreadableHeaderRaisesInputOutput) {
  Ascent a;
  // The link carries the profile's name, so the reader finds and opens it as usual and fails at
  // the first read. An input error this early is raised to the caller and not put to the operator
  // as a question.
  std::filesystem::create_symlink("/proc/self/mem", a.dir / "14.12.2026-05.30.prof");
  const int files = OpenFileCount();
  try {
    a.Read();
    ADD_FAILURE() << "no error raised";
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
    EXPECT_EQ(e.text(), "Ошибка чтения файла " + (a.dir / "14.12.2026-05.30.prof") + ": " + ErrnoText(EIO));
  }
  EXPECT_EQ(OpenFileCount(), files);
  EXPECT_TRUE(a.dialogs.shown().empty());
}
#endif

TEST(ReadProfile, LabelsWithoutColonAreReadFromTheSecondCharacter) {
  Ascent a;
  a.PutFixture(".prof", "labels-without-colon.prof");
  a.options.radiosondeType = 88;
  EXPECT_TRUE(a.Read());
  // With no colon the value starts at the second character of the line. The leading 9 is what
  // makes the four slashes acceptable; 8//// is invalid in the CloudGroup table.
  EXPECT_EQ(a.rec.CloudGroup, "9////");
  EXPECT_FALSE(a.rec.CloudGroupInvalid);
  EXPECT_EQ(a.rec.LevelCount, 1);
}

// The group is stored as read, at most five characters of it, even when it is invalid; the flag
// alone reports the fault and reading goes on. Slashes are not wrong in themselves: 70/5/ passes
// and 8//// does not.
TEST(ReadProfile, CloudGroup) {
  struct Row {
    const char* name;
    std::string line5;
    std::string group;
    bool invalid;
  } rows[] = {
      {"valid", Win1251("Облачность: 38262"), "38262", false},
      {"only the first five characters", Win1251("Облачность: 70/5/  облака"), "70/5/", false},
      {"CL missing but sky not obscured", Win1251("Облачность: 8////"), "8////", true},
      {"shorter than five", Win1251("Облачность: 382"), "382", true},
      {"empty value", Win1251("Облачность: "), "", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string text = Header();
    size_t b = text.find(Win1251("Облачность"));
    text.replace(b, text.find("\r\n", b) - b, r.line5);
    text += Line{}.Text() + "\r\n";
    Ascent a;
    a.Put(".prof", text);
    a.options.radiosondeType = 88;
    ASSERT_TRUE(a.Read());
    EXPECT_EQ(a.rec.CloudGroup, r.group);
    EXPECT_EQ(a.rec.CloudGroupInvalid, r.invalid);
  }
}

// A chosen type of 0 stands for no choice, so the file's code is taken without asking. Otherwise a
// question appears only when the two codes differ: Yes keeps 27, No takes 88, and Cancel returns
// false with 27 still in the record.
TEST(ReadProfile, RadiosondeTypeQuestion) {
  const std::string question =
      "В файле prof код радиозонда:88\rне совпадает с заданным:27!\r\nИгнорировать?\r"
      "Да-оставить 27\rНет-использовать 88\rEsc-отменить отправку BUFR";
  struct Row {
    const char* name;
    // The number is taken from the start of the value, so "88 МРЗ-3МК" counts as 88. Text without
    // digits becomes 0 and is not an error.
    std::string code;  // line 6 value
    uint16_t chosen;
    bool asks;
    Answer answer;
    bool result;
    uint16_t type;
  } rows[] = {
      {"nothing chosen: the file's code is taken", "88", 0, false, {}, true, 88},
      {"same code", "88", 88, false, {}, true, 88},
      {"code followed by a name", "88 МРЗ-3МК", 88, false, {}, true, 88},
      {"no digits give code 0", "нет", 0, false, {}, true, 0},
      {"differs, Yes keeps the chosen type", "88", 27, true, Answer::Yes, true, 27},
      {"differs, No takes the file's code", "88", 27, true, Answer::No, true, 88},
      {"differs, Cancel stops the run", "88", 27, true, Answer::Cancel, false, 27},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Ascent a;
    a.Put(".prof", Header(Win1251(r.code)) + Line{}.Text() + "\r\n");
    a.options.radiosondeType = r.chosen;
    if (r.asks) a.dialogs.Queue(r.answer);
    EXPECT_EQ(a.Read(), r.result);
    EXPECT_EQ(a.rec.RadiosondeType, r.type);
    if (r.asks) {
      ASSERT_EQ(a.dialogs.shown().size(), 1u);
      const auto& q = a.dialogs.shown()[0];
      EXPECT_EQ(q.kind, Kind::Question);
      EXPECT_EQ(q.text, question);
      EXPECT_EQ(q.caption, "Предупреждение");
      EXPECT_EQ(q.buttons, Buttons::YesNoCancel);
      EXPECT_EQ(q.icon, Icon::Warning);
    } else {
      EXPECT_TRUE(a.dialogs.shown().empty());
    }
    // The question comes before the level lines are read, so Cancel leaves no level behind.
    EXPECT_EQ(a.rec.LevelCount, r.result ? 1 : 0);
  }
}

// The expected level at one index, with the values in column order. The last number is the dew
// point itself, not the depression found in the file: -6.5 with a depression of 2.2 gives -8.7.
struct Want {
  int index;
  float time, range, height, pressure, elevation, azimuth, dir, speed, temp, hum, dew;
  uint32_t sig;
};

void ExpectLevel(const TLevel& l, const Want& w) {
  SCOPED_TRACE("level " + std::to_string(w.index));
  EXPECT_FLOAT_EQ(l.Time, w.time);
  EXPECT_FLOAT_EQ(l.Range, w.range);
  EXPECT_FLOAT_EQ(l.Height, w.height);
  EXPECT_FLOAT_EQ(l.Pressure, w.pressure);
  EXPECT_FLOAT_EQ(l.Elevation, w.elevation);
  EXPECT_FLOAT_EQ(l.Azimuth, w.azimuth);
  EXPECT_FLOAT_EQ(l.WindDir, w.dir);
  EXPECT_FLOAT_EQ(l.WindSpeed, w.speed);
  EXPECT_FLOAT_EQ(l.Temperature, w.temp);
  EXPECT_FLOAT_EQ(l.Humidity, w.hum);
  EXPECT_FLOAT_EQ(l.DewPoint, w.dew);
  // The flags are compared as a whole, so an extra mark fails the test just as a lost one does.
  EXPECT_EQ(l.Sig, w.sig) << std::hex << l.Sig;
}

// The first column widens with the time (K), a humidity of 100 widens the last ones (T1).
TEST(ReadProfile, ShiftingColumns) {
  const float M = kMissing;
  struct Row {
    const char* name;
    const char* fixture;
    int count;
    // The second and third rows list levels 1 and 2 only; level 0 is covered there by the count
    // alone.
    std::vector<Want> levels;
  } rows[] = {
      {"K grows from 0 to 2", "k-grows.prof", 6,
       {{0, 0, 0, 78, 1012.4f, 90, 0, 210, 3, -4.8f, 86, -4.8f - 1.4f, 0x1E1},
        {1, 50, 265, 338, 980.12f, 78.3f, 61.5f, 230.5f, 6.2f, -6.5f, 80, -6.5f - 2.2f, 0},
        {2, 100, 544, 598, 949.87f, 71.2f, 64, 240, 7.9f, -8.1f, 77, -8.1f - 3.0f, sfSigTemp},
        {3, 500, 3321, 2678, 737.05f, 52.9f, 70.25f, 250, 14.5f, -19.6f, 52, -19.6f - 8.4f,
         sfSigWindDir | sfSigWindSpeed},
        {4, 1000, 8840, 5278, 520.33f, 39.4f, 78, 262.5f, 27.3f, -36.2f, 35, -36.2f - 11.0f, 0},
        {5, 1500, 17790, 7918, 355.48f, 27.8f, 81.6f, 268, 38.4f, -52.7f, M, M,
         sfSigHum | sfWindTop}}},
      {"K = 1 kept after a line without a point", "k1-kept.prof", 3,
       {{1, 30, 160, 234, 993.5f, 80.1f, 60, 220, 5, -5.9f, 84, -5.9f - 1.7f, 0},
        {2, 60, 330, 390, 975, 75.2f, 62, 225, 6, -7, 81, -7.0f - 2.0f, sfWindTop}}},
      {"humidity 100 moves depression and marks", "humidity-100.prof", 3,
       {{1, 40, 210, 286, 987, 79, 61, 225, 5.5f, -6.3f, 100, -6.3f, sfSigHum | sfSigTemp},
        {2, 80, 450, 494, 962.6f, 73, 63, 233, 7, -7.4f, 93, -7.4f - 0.9f, sfWindTop}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Ascent a;
    a.PutFixture(".prof", r.fixture);
    a.options.radiosondeType = 88;
    ASSERT_TRUE(a.Read());
    EXPECT_TRUE(a.dialogs.shown().empty());
    ASSERT_EQ(a.rec.LevelCount, r.count);
    for (const Want& w : r.levels) ExpectLevel(a.rec.Levels[w.index], w);
  }
}

// A column that does not convert makes its line a read error; "/" anywhere makes it missing.
TEST(ReadProfile, NumberColumns) {
  const float M = kMissing;
  struct Row {
    const char* name;
    std::string Line::*field;
    std::string text;
    bool converts;
    float want;
    // Null in the rows that do not convert, so it may be used only after checking converts.
    float TLevel::*stored;
  } rows[] = {
      {"decimal with sign", &Line::pressure, "+980.12", true, 980.12f, &TLevel::Pressure},
      {"decimal with blanks after", &Line::pressure, "980.1  ", true, 980.1f, &TLevel::Pressure},
      {"decimal with exponent", &Line::pressure, "9.8012e2", true, 980.12f, &TLevel::Pressure},
      {"decimal without fraction digits", &Line::pressure, "980.", true, 980, &TLevel::Pressure},
      {"slash anywhere is missing", &Line::pressure, "98/.12", true, M, &TLevel::Pressure},
      {"decimal comma", &Line::pressure, "980,12", false, 0, nullptr},
      {"empty column", &Line::pressure, "", false, 0, nullptr},
      {"infinity", &Line::pressure, "inf", false, 0, nullptr},
      {"not a number", &Line::pressure, "nan", false, 0, nullptr},
      {"beyond single precision", &Line::pressure, "1e39", false, 0, nullptr},
      {"beyond double precision", &Line::pressure, "1e400", false, 0, nullptr},
      {"hexadecimal", &Line::temp, "0x1A", false, 0, nullptr},
      {"integer with sign", &Line::height, "-25", true, -25, &TLevel::Height},
      {"integer with plus", &Line::range, "+265", true, 265, &TLevel::Range},
      {"integer with a blank after", &Line::height, "338 ", false, 0, nullptr},
      {"integer with a fraction", &Line::range, "265.0", false, 0, nullptr},
      {"integer slash", &Line::range, "  ////", true, M, &TLevel::Range},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Line ground;
    ground.time = "0.0";
    Line l;
    l.*r.field = r.text;
    // A bad last line ends reading without a question, so a good line must follow the tested one
    // for the error to be seen.
    Line after;
    after.time = "60.0";
    Ascent a;
    a.Put(".prof", Profile({ground, l, after}));
    a.options.radiosondeType = 88;
    // The answer is used only when the line is bad. No then stops reading, which leaves the ground
    // line as the one stored level. Rows that convert must not use it up.
    a.dialogs.Queue(Answer::No);
    ASSERT_TRUE(a.Read());
    if (r.converts) {
      EXPECT_TRUE(a.dialogs.shown().empty());
      ASSERT_EQ(a.rec.LevelCount, 3);
      EXPECT_FLOAT_EQ(a.rec.Levels[1].*r.stored, r.want);
    } else {
      // The message quoting the line, and then the question.
      EXPECT_EQ(a.dialogs.shown().size(), 2u);
      EXPECT_EQ(a.rec.LevelCount, 1);
    }
  }
}

// Each letter has a recomputed form (uR, dR, vR, tR) that suppresses its mark. It is tested before
// the plain letter, so "uR U" gives no flag. TR is the tropopause, and a T left over after it
// still counts as temperature: "TRT" sets both flags.
TEST(ReadProfile, Marks) {
  struct Row {
    const char* marks;
    uint32_t sig;
  } rows[] = {
      {"", 0},
      {"UI", sfSigHum},
      {"uR", 0},
      {"U", sfSigHum},
      {"uR U", 0},  // the recomputed form is tested first and wins
      {"DI", sfSigWindDir},
      {"dR", 0},
      {"D", sfSigWindDir},
      {"VI", sfSigWindSpeed},
      {"vR", 0},
      {"V", sfSigWindSpeed},
      {"M", sfMaxWind},
      {"TR", sfTropopause},
      {"TRT", sfTropopause | sfSigTemp},
      {"TR TI", sfTropopause | sfSigTemp},
      {"tR", 0},
      {"TI", sfSigTemp},
      {"T", sfSigTemp},
      {"UI DI VI TI M", sfSigHum | sfSigWindDir | sfSigWindSpeed | sfSigTemp | sfMaxWind},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("marks \"") + r.marks + "\"");
    // The default line adds no flags of its own: its time is not 0, 338 m is no fixed height,
    // 980.12 hPa is no standard level, and the level at index 0 cannot be the wind top. What
    // remains in Sig comes from the marks.
    Line l;
    l.marks = r.marks;
    Ascent a;
    a.Put(".prof", Profile({l}));
    a.options.radiosondeType = 88;
    ASSERT_TRUE(a.Read());
    ASSERT_EQ(a.rec.LevelCount, 1);
    EXPECT_EQ(a.rec.Levels[0].Sig, r.sig);
  }
  // Marks touching the depression column: the line is just one character longer.
  Line l;
  l.marks = "";
  Ascent a;
  // Text() would put a blank before the mark, so the T is added by hand right after the 68
  // characters of columns.
  a.Put(".prof", Header() + l.Text() + "T\r\n");
  a.options.radiosondeType = 88;
  ASSERT_TRUE(a.Read());
  EXPECT_EQ(a.rec.Levels[0].Sig, sfSigTemp);
}

// Direction and speed stand or fall together: if either is missing, or the speed is negative, both
// become missing. A calm wind gets direction 0 but keeps its speed of 0.04. A direction that
// rounds to 0 is stored as 360, so that 0 stays reserved for calm.
TEST(ReadProfile, Wind) {
  const float M = kMissing;
  struct Row {
    const char* name;
    std::string dir, speed;
    float wantDir, wantSpeed;
    bool top;  // the second level becomes the wind top
  } rows[] = {
      {"ordinary", "230.5", "6.2", 230.5f, 6.2f, true},
      {"0.04 m/s is calm", "270.0", "0.04", 0, 0.04f, true},
      {"0.3 degrees is north", "0.3", "5.0", 360, 5, true},
      {"0.5 degrees rounds to even 0: north", "0.5", "5.0", 360, 5, true},
      {"1.5 degrees rounds to 2: kept", "1.5", "5.0", 1.5f, 5, true},
      {"359.6 degrees kept", "359.6", "5.0", 359.6f, 5, true},
      {"negative speed: no wind", "270.0", "-1.0", M, M, false},
      {"missing direction: no wind", "/////", "5.0", M, M, false},
      {"missing speed: no wind", "270.0", "////", M, M, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Line ground;
    // Time 0.0 makes this line the surface, so the tested line is level 1 and can become the wind
    // top.
    ground.time = "0.0";
    Line l;
    l.dir = r.dir;
    l.speed = r.speed;
    Ascent a;
    a.Put(".prof", Profile({ground, l}));
    a.options.radiosondeType = 88;
    ASSERT_TRUE(a.Read());
    ASSERT_EQ(a.rec.LevelCount, 2);
    EXPECT_FLOAT_EQ(a.rec.Levels[1].WindDir, r.wantDir);
    EXPECT_FLOAT_EQ(a.rec.Levels[1].WindSpeed, r.wantSpeed);
    EXPECT_EQ((a.rec.Levels[1].Sig & sfWindTop) != 0, r.top);
    EXPECT_EQ(a.rec.Levels[0].Sig & sfWindTop, 0u) << "the surface is never the wind top";
  }
}

TEST(ReadProfile, FixedHeightsAndStandardLevels) {
  Ascent a;
  a.PutFixture(".prof", "standard-levels.prof");
  a.options.radiosondeType = 88;
  ASSERT_TRUE(a.Read());
  ASSERT_EQ(a.rec.LevelCount, 6);
  struct Row {
    const char* name;
    uint32_t sig;
  } rows[] = {
      {"1000.004 hPa is 1000 to 0.01 hPa", sfSurface | sfStandard},
      {"925.01 hPa is not 925", 0},
      {"no pressure, 1000 m", sfFixedHeight},
      {"850 hPa still marked after a line without pressure, 1500 m", sfStandard | sfFixedHeight},
      {"second 850 hPa, 1510 m", 0},
      {"700 hPa, 3000 m", sfStandard | sfFixedHeight | sfWindTop},
  };
  // The rows are in level order, so the row index is also the level index.
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(a.rec.Levels[i].Sig, rows[i].sig) << std::hex << a.rec.Levels[i].Sig;
  }
  EXPECT_FLOAT_EQ(a.rec.Levels[2].Pressure, kMissing);
}

TEST(ReadProfile, BufrABStopsBelow100hPa) {
  Line at100, noPressure, below, lower;
  at100.pressure = "100.00";
  // A missing pressure cannot show that 100 hPa has been passed, so this line is kept and reading
  // stops at 99.90. BUFR-AB therefore holds two levels and BUFR-ABCD four.
  noPressure.pressure = "///////";
  below.pressure = "99.90";
  lower.pressure = "95.00";
  for (bool ab : {true, false}) {
    SCOPED_TRACE(ab ? "BUFR-AB" : "BUFR-ABCD");
    Ascent a;
    a.Put(".prof", Profile({at100, noPressure, below, lower}));
    a.options.radiosondeType = 88;
    a.options.stopAt100hPa = ab;
    ASSERT_TRUE(a.Read());
    EXPECT_EQ(a.rec.LevelCount, ab ? 2 : 4);
    EXPECT_TRUE(a.dialogs.shown().empty());
    // The wind top is set on the last stored level also when reading stopped early.
    EXPECT_NE(a.rec.Levels[a.rec.LevelCount - 1].Sig & sfWindTop, 0u);
  }
}

// The bad line is the third. After Yes its slot goes to the next good line, so no gap is left. No
// and Cancel keep the same two levels and differ only in the result.
TEST(ReadProfile, ReadErrorAnswers) {
  // The message repeats the line as read, so this text must match the fixture character for
  // character. The letter O in 95O.00 is what fails to convert.
  const std::string badLine =
      "100.0    544   598  95O.00  71.20  64.00  240.0   7.9   -8.1 77   3.0";
  struct Row {
    const char* name;
    Answer answer;
    bool result;
    std::vector<float> pressures;
  } rows[] = {
      {"Yes drops the line, the next takes its slot", Answer::Yes, true,
       {1012.4f, 980.12f, 920.4f, 893.1f}},
      {"No keeps what was read", Answer::No, true, {1012.4f, 980.12f}},
      {"Cancel stops the run", Answer::Cancel, false, {1012.4f, 980.12f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Ascent a;
    a.PutFixture(".prof", "bad-pressure-middle.prof");
    a.options.radiosondeType = 88;
    a.dialogs.Queue(r.answer);
    const int files = OpenFileCount();
    EXPECT_EQ(a.Read(), r.result);
    EXPECT_EQ(OpenFileCount(), files);
    ASSERT_EQ(a.dialogs.shown().size(), 2u);
    EXPECT_EQ(a.dialogs.shown()[0].kind, Kind::Message);
    EXPECT_EQ(a.dialogs.shown()[0].text, "!Ошибка чтения prof!\r" + badLine);
    const auto& q = a.dialogs.shown()[1];
    EXPECT_EQ(q.kind, Kind::Question);
    EXPECT_EQ(q.text,
              "Продолжить ввод?\rДа-продолжить\rНет-прервать,выпуск будет обрезан\r"
              "Esc-отменить отправку BUFR");
    EXPECT_EQ(q.caption, "Ошибка чтения");
    EXPECT_EQ(q.buttons, Buttons::YesNoCancel);
    EXPECT_EQ(q.icon, Icon::Question);
    ASSERT_EQ(a.rec.LevelCount, r.pressures.size());
    for (size_t i = 0; i < r.pressures.size(); ++i) {
      EXPECT_FLOAT_EQ(a.rec.Levels[i].Pressure, r.pressures[i]) << i;
    }
  }
}

// A line that cannot be read is forgiven when nothing follows it, so torn files and footers load
// without a question. No answer is queued here.
TEST(ReadProfile, BadLastLineEndsReadingQuietly) {
  struct Row {
    const char* name;
    std::string tail;
    int levels;
  } rows[] = {
      {"torn off without a line end", "", 2},
      {"trailing blank line", "\r\n", 3},
      {"footer text", "Конец файла\r\n", 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Ascent a;
    if (r.tail.empty()) {
      a.PutFixture(".prof", "torn-last-line.prof");
    } else {
      Line ground;
      ground.time = "0.0";
      Line l2;
      l2.time = "60.0";
      // The Ctrl-Z must count as the end of the text. If it were taken as one more line, the tail
      // would no longer be last and the operator would be asked about it.
      a.Put(".prof", Profile({ground, Line{}, l2}) + Win1251(r.tail) + "\x1a");
    }
    a.options.radiosondeType = 88;
    EXPECT_TRUE(a.Read());
    EXPECT_EQ(a.rec.LevelCount, r.levels);
    EXPECT_TRUE(a.dialogs.shown().empty());
  }
}

// The failed line passes its wind column before its humidity fails, and the next line, which has
// no wind, takes over the slot. The wind top may move only when a whole line has been accepted;
// otherwise level 2 would be marked with no wind in it.
TEST(ReadProfile, WindTopNeverOnALineThatFailedAfterItsWind) {
  Ascent a;
  a.PutFixture(".prof", "wind-then-bad-humidity.prof");
  a.options.radiosondeType = 88;
  a.dialogs.Queue(Answer::Yes);
  ASSERT_TRUE(a.Read());
  ASSERT_EQ(a.rec.LevelCount, 3);
  EXPECT_FLOAT_EQ(a.rec.Levels[2].Pressure, 920.4f);
  EXPECT_FLOAT_EQ(a.rec.Levels[2].WindSpeed, kMissing);
  EXPECT_EQ(a.rec.Levels[2].Sig & sfWindTop, 0u);
  EXPECT_NE(a.rec.Levels[1].Sig & sfWindTop, 0u);
}

TEST(ReadProfile, LevelCap) {
  std::string text = Header();
  Line ground;
  ground.time = "0.0";
  text += ground.Text() + "\r\n";
  // With the ground line this makes 2500 lines, 500 more than are stored. The times run from 2.0
  // to 4998.0, so all three column shifts occur on the way.
  for (int i = 1; i < 2500; ++i) {
    Line l;
    l.time = std::to_string(i * 2) + ".0";
    char p[32];
    // std::to_chars writes no terminating zero, so the string is built from the two pointers. Its
    // decimal point does not depend on the locale. Seven characters are kept, 999.650 for i = 1,
    // to fit the eight-character column.
    l.pressure = std::string(p, std::to_chars(p, p + sizeof p, 1000 - i * 0.35, std::chars_format::fixed, 6).ptr)
                     .substr(0, 7);
    text += l.Text() + "\r\n";
  }
  Ascent a;
  a.Put(".prof", text);
  a.options.radiosondeType = 88;
  // Reaching the cap shortens the ascent but is not a failure: there is one message, the result is
  // true, and the wind top goes to the last stored level, i = 1999 with time 3998.
  EXPECT_TRUE(a.Read());
  EXPECT_EQ(a.rec.LevelCount, kMaxLevels);
  EXPECT_EQ(a.dialogs.Texts(),
            std::vector<std::string>{"Слишком много уровней...\rвыпуск будет обрезан!"});
  EXPECT_FLOAT_EQ(a.rec.Levels[1999].Time, 3998);
  EXPECT_NE(a.rec.Levels[1999].Sig & sfWindTop, 0u);
}

TEST(ReadProfile, RealisticAscent) {
  Ascent a;
  a.PutFixture(".prof.1", "ascent-26063.prof.1");
  a.options.radiosondeType = 0;
  ASSERT_TRUE(a.Read());
  EXPECT_TRUE(a.dialogs.shown().empty());
  EXPECT_EQ(a.rec.RadiosondeType, 88);
  EXPECT_EQ(a.rec.CloudGroup, "38262");
  ASSERT_EQ(a.rec.LevelCount, 299);
  EXPECT_EQ(a.rec.Levels[0].Sig & sfSurface, sfSurface);
  std::vector<int> standard;
  int top = -1, tropopauses = 0, maxWinds = 0;
  for (int i = 0; i < a.rec.LevelCount; ++i) {
    const TLevel& l = a.rec.Levels[i];
    if (i > 0) {
      // Pressure must fall from level to level; a column cut in the wrong place would soon break
      // that order.
      EXPECT_LT(l.Pressure, a.rec.Levels[i - 1].Pressure) << i;
    }
    if (l.Sig & sfStandard) standard.push_back(static_cast<int>(std::lround(l.Pressure)));
    // The last match wins, so top ends as the highest marked level.
    if (l.Sig & sfWindTop) top = i;
    tropopauses += (l.Sig & sfTropopause) != 0;
    maxWinds += (l.Sig & sfMaxWind) != 0;
  }
  EXPECT_EQ(standard, (std::vector<int>{1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100,
                                        70, 50, 30, 20, 10}));
  EXPECT_EQ(tropopauses, 1);
  EXPECT_EQ(maxWinds, 1);
  // The flight's last six levels lost their wind.
  EXPECT_EQ(top, a.rec.LevelCount - 7);
  EXPECT_FLOAT_EQ(a.rec.Levels[top + 1].WindDir, kMissing);
}

// Damaged files end in a loaded sounding, a message, a question or a raised error: never a
// crash, a read past a line or a level with a value that is neither a number nor missing.
TEST(ReadProfile, DamagedFilesNeverCrash) {
  const std::string good = test::ReadBytes(FixturePath("ascent-26063.prof.1"));
  // The seed is fixed, and the positions come from the raw generator with a remainder instead of a
  // library distribution, so the same damage comes back on each run and a failing round can be
  // repeated.
  std::mt19937 rnd(26063);
  for (int round = 0; round < 150; ++round) {
    std::string bytes = good;
    switch (round % 3) {
      case 0:  // random bytes overwritten
        for (int n = 0; n < 20; ++n) bytes[rnd() % bytes.size()] = static_cast<char>(rnd());
        break;
      case 1:  // cut anywhere
        // The new length runs from 0 to one byte short of the whole, so an empty file is possible
        // too.
        bytes.resize(rnd() % bytes.size());
        break;
      case 2:  // line ends and separators where columns were
        for (int n = 0; n < 10; ++n) {
          const char pick[] = {'\n', '\r', '.', '/', ' ', '\x1a', ':', '-'};
          bytes[rnd() % bytes.size()] = pick[rnd() % sizeof pick];
        }
        break;
    }
    Ascent a;
    a.Put(".prof", bytes);
    a.options.radiosondeType = 88;
    // Each bad line uses up one answer. A damaged radiosonde code asks its own question and takes
    // the first Yes.
    for (int n = 0; n < 40; ++n) a.dialogs.Queue(Answer::Yes);
    a.dialogs.Queue(Answer::Cancel);  // the 41st bad line ends reading
    try {
      a.Read();
    } catch (const VarselError&) {
    }
    // A fatal check, because the loop below uses the count to index the level array.
    ASSERT_LE(a.rec.LevelCount, kMaxLevels);
    for (int i = 0; i < a.rec.LevelCount; ++i) {
      const TLevel& l = a.rec.Levels[i];
      for (float v : {l.Time, l.Range, l.Height, l.Pressure, l.Elevation, l.Azimuth, l.WindDir,
                      l.WindSpeed, l.Temperature, l.Humidity, l.DewPoint}) {
        // kMissing has to be a finite number for this to hold, so it cannot be changed to NaN or
        // infinity without changing this check.
        ASSERT_TRUE(std::isfinite(v)) << "round " << round << " level " << i;
      }
    }
  }
}

}  // namespace
}  // namespace varsel
