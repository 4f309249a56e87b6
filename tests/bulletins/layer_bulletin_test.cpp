// The layer bulletin: framing from the station's OSTREL.CNF, the leading groups row by row,
// the report line's layout and the "=" test, and the file lookup.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bulletins/compose.h"
#include "station_fixture.h"
#include "util/cp1251.h"
#include "util/error.h"

namespace varsel {
namespace {

using test::At;
using test::Station;

// The two rows differ in BBB alone. An empty BBB still leaves the blank in front of it, after
// 140600 in the body and after 26063 in the subject, so these blanks must not be trimmed. Behind
// the index comes 14090: day 14, hour 09 and a closing 0.
TEST(ComposeLayerBulletin, FramesTheReportWithTheStationsHeadings) {
  // The station gives the day-hour group in local time (UTCBias 3): the group carries 09 h,
  // the heading and the subject the observation hour 06 UTC.
  struct Row {
    const char* name;
    const char* bbb;
    // Expected strings with Cyrillic go through Win1251 because body and subject are compared byte
    // by byte in that code page; the bare UTF-8 literals would not match.
    std::string body;
    std::string subject;
  } rows[] = {
      {"no BBB", "",
       Win1251("UXRS45 RUMS 140600 \r\r\nСЛОЙ 26063 14090 11012 22035 33061 44098 55124 66150"
         "=\r\r\n\r\r\nNNNN"),
       Win1251("СЛОЙ 14.12.2026 06 26063 ")},
      {"CCA", "CCA",
       Win1251("UXRS45 RUMS 140600 CCA\r\r\nСЛОЙ 26063 14090 11012 22035 33061 44098 55124 66150"
         "=\r\r\n\r\r\nNNNN"),
       Win1251("СЛОЙ 14.12.2026 06 26063 CCA")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new Station per row brings fresh settings and a folder of its own, so a file or flag from
    // one row cannot leak into the next.
    Station s;
    s.PutFixture(".LAYER", "26063-arvk1.LAYER");
    // No dialogs are passed in, unlike ComposeTempPart: what the operator has to see comes back in
    // the mail's notice or failure.
    ComposedMail m = ComposeLayerBulletin(s.st, *s.rec, r.bbb);
    EXPECT_EQ(m.outcome, ComposeOutcome::Composed);
    EXPECT_EQ(m.body, r.body);
    EXPECT_EQ(m.subject, r.subject);
    EXPECT_TRUE(s.Shown(m).empty());
  }
}

// Day, hour and BBB are filled into the first heading, giving 140600 RRA, while the second heading
// goes out letter for letter, its marks {ddhh} and <BBB> unreplaced. The blank that ends it is
// what separates it from the index.
TEST(ComposeLayerBulletin, SecondHeadingIsUsedAsWritten) {
  Station s;
  s.st.SloySecHead = Win1251("СЛОЙ {ddhh}<BBB> ");
  s.PutFixture(".LAYER", "26063-arvk1.LAYER");
  ComposedMail m = ComposeLayerBulletin(s.st, *s.rec, "RRA");
  EXPECT_EQ(m.body, Win1251("UXRS45 RUMS 140600 RRA\r\r\nСЛОЙ {ddhh}<BBB> 26063 14090 11012 22035 "
                      "33061 44098 55124 66150=\r\r\n\r\r\nNNNN"));
}

// The rows run through the eight combinations of the three flags. SLOYYYGG1st settles the order
// when group and index both appear; where either is left out it changes nothing.
TEST(ComposeLayerBulletin, LeadingGroupsRowByRow) {
  struct Row {
    const char* name;
    // In this order: SLOYYYGG, SLOYNoIndex (true leaves the index out) and SLOYYYGG1st.
    bool yygg, noIndex, first;
    const char* text;
  } rows[] = {
      {"group, no index", true, true, false, "15020 11012 22035"},
      {"group, no index, group first", true, true, true, "15020 11012 22035"},
      {"group first, then index", true, false, true, "15020 26063 11012 22035"},
      {"index, then group", true, false, false, "26063 15020 11012 22035"},
      {"index only", false, false, false, "26063 11012 22035"},
      {"index only, group-first ignored", false, false, true, "26063 11012 22035"},
      {"nothing in front", false, true, false, "11012 22035"},
      {"nothing in front, group-first ignored", false, true, true, "11012 22035"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s;
    s.Unframed();
    s.st.SLOYYYGG = r.yygg;
    s.st.SLOYNoIndex = r.noIndex;
    s.st.SLOYYYGG1st = r.first;
    // Local time past midnight: the group is day 15, hour 02.
    s.rec->ObsTime = At(2026, 12, 14, 23);
    // Built from ObsTime the group would read 14230, so 15020 shows that both day and hour come
    // from LayerTime.
    s.rec->LayerTime = At(2026, 12, 15, 2);
    // The line's own 26063 and 23.30 are dropped together with its name. The index in the expected
    // texts is therefore one put in front by the composer, and the rows without an index show
    // none.
    s.Put(".LAYER", Win1251("СЛОЙ  26063 23.30 11012 22035=\r\n"));
    ComposedMail m = ComposeLayerBulletin(s.st, *s.rec, "");
    EXPECT_EQ(m.outcome, ComposeOutcome::Composed);
    EXPECT_EQ(m.body, r.text);
    EXPECT_TRUE(s.Shown(m).empty());
  }
}

// The group is day and hour, zero-filled to four digits, plus the first character of YYGGChar: 5
// March, 06 h gives 0506 and then 0, / or A. An empty setting gives a group of four characters,
// with nothing put in for the fifth.
TEST(ComposeLayerBulletin, DayHourGroupCharacter) {
  struct Row {
    const char* name;
    const char* yyggChar;
    const char* text;
  } rows[] = {
      {"default 0", "0", "05060 11012"},
      {"slash", "/", "0506/ 11012"},
      {"empty", "", "0506 11012"},
      {"only the first character counts", "AB", "0506A 11012"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s;
    s.Unframed();
    s.st.SLOYYYGG = true;
    s.st.SLOYNoIndex = true;
    s.st.YYGGChar = r.yyggChar;
    // ObsTime stays on 14 December as the fixture set it, so 0506 cannot have come from there.
    s.rec->LayerTime = At(2026, 3, 5, 6);
    s.Put(".LAYER", Win1251("СЛОЙ  26063 05.30 11012=\r\n"));
    ComposedMail m = ComposeLayerBulletin(s.st, *s.rec, "");
    EXPECT_EQ(m.body, r.text);
  }
}

// In the rows for systems 1 to 6 the first "=" must end the text, trailing blanks aside, and is
// then removed: "11012 22035=" passes, "11012=22035=" is a format error. Systems 0 and 7 keep the
// text as it stands, with or without "=". When nothing is left after the dropped characters, the
// text is empty and no "=" is demanded. СЛОЙ has to open its line, in the cp1251 bytes.
TEST(ComposeLayerBulletin, ReportLineLayoutAndEqualsTest) {
  struct Row {
    const char* name;
    int system;
    // True takes the line after the first СЛОЙ line, and the "=" test then applies to that line.
    // If no line follows, the text is empty and the bulletin still counts as composed.
    bool mph;
    // A std::string and not a char pointer, since the binary row holds NUL bytes. That row passes
    // its length, 14, because a string built from the literal alone would stop after BUFR.
    std::string file;
    const char* text;  // after "26063 "; nullptr: "Ошибка формата"
  } rows[] = {
      {"= at the end, system 1", 1, false, Win1251("СЛОЙ  26063 05.30 11012 22035=\r\n"), "11012 22035"},
      {"= followed by blanks", 4, false, Win1251("СЛОЙ  26063 05.30 11012 22035=   \r\n"),
       "11012 22035"},
      {"one blank after СЛОЙ", 1, false, Win1251("СЛОЙ 26063 05.30 11012=\r\n"), "11012"},
      {"tab after СЛОЙ", 1, false, Win1251("СЛОЙ\t26063 05.30 11012=\r\n"), "11012"},
      {"LF-only file, line without line end", 1, false, Win1251("ОТЧЕТ\nСЛОЙ  26063 05.30 11012="),
       "11012"},
      {"first СЛОЙ line counts", 1, false,
       Win1251("СЛОЙ  26063 05.30 11012=\r\nСЛОЙ  26063 05.30 99999=\r\n"), "11012"},
      {"= inside the text, system 1", 1, false, Win1251("СЛОЙ  26063 05.30 11012=22035=\r\n"),
       nullptr},
      {"no =, system 1", 1, false, Win1251("СЛОЙ  26063 05.30 11012 22035\r\n"), nullptr},
      {"no =, system 6", 6, false, Win1251("СЛОЙ  26063 05.30 11012 22035\r\n"), nullptr},
      {"system 0 keeps the =", 0, false, Win1251("СЛОЙ  26063 05.30 11012 22035=\r\n"),
       "11012 22035="},
      {"system 7 keeps an inner =", 7, false, Win1251("СЛОЙ  26063 05.30 11012=22035\r\n"),
       "11012=22035"},
      {"system 0 without =", 0, false, Win1251("СЛОЙ  26063 05.30 11012 22035\r\n"), "11012 22035"},
      {"line shorter than the dropped characters", 1, false, Win1251("СЛОЙ  26063\r\n"), ""},
      {"СЛОЙ alone", 2, false, Win1251("СЛОЙ\r\n"), ""},
      {"only the = after the dropped characters", 1, false, Win1251("СЛОЙ  26063 05.30 =\r\n"), ""},
      {"next line in place of the СЛОЙ line", 1, true, Win1251("СЛОЙ  26063 05.30 11012=\r\nКМ/Ч  26063 05.30 11043=\r\n"),
       "11043"},
      {"next line missing", 1, true, Win1251("СЛОЙ  26063 05.30 11012=\r\n"), ""},
      {"next line without =", 3, true, Win1251("СЛОЙ  26063 05.30 11012=\r\nКМ/Ч  26063 05.30 11043\r\n"),
       nullptr},
      {"empty file", 1, false, "", nullptr},
      {"no СЛОЙ line", 1, false, Win1251("ОТЧЕТ О СЛОЯХ 26063\r\nСЛОИ  26063 05.30 11012=\r\n"),
       nullptr},
      {"a blank before СЛОЙ", 1, false, Win1251(" СЛОЙ  26063 05.30 11012=\r\n"), nullptr},
      {"СЛОЙ in UTF-8", 1, false, "СЛОЙ  26063 05.30 11012=\r\n", nullptr},
      {"binary file", 0, false, std::string("BUFR\0\0\x9c\x04\xd1\xcb\x00\x1a\xce\xc9", 14),
       nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s;
    s.Unframed();
    s.st.SLOYYYGG = false;
    // With the group off and the index on, 26063 and a blank precede the text in each composed
    // row, which the comparison below adds by hand.
    s.st.SLOYNoIndex = false;
    s.st.SLOYmph = r.mph;
    s.rec->SoundingSystem = static_cast<uint8_t>(r.system);
    s.Put(".LAYER", r.file);
    ComposedMail m = ComposeLayerBulletin(s.st, *s.rec, "");
    // An empty text and nullptr are different results: "" is a composed bulletin holding just the
    // index and a blank, nullptr a failure with one message and no body.
    if (r.text) {
      EXPECT_EQ(m.outcome, ComposeOutcome::Composed);
      EXPECT_EQ(m.body, std::string("26063 ") + r.text);
      EXPECT_TRUE(s.Shown(m).empty());
    } else {
      EXPECT_EQ(m.outcome, ComposeOutcome::Failed);
      EXPECT_EQ(s.Shown(m), std::vector<std::string>{"Ошибка формата"});
      EXPECT_TRUE(m.body.empty());
    }
  }
}

// The same choice of line with the station's full framing: the second heading still says СЛОЙ
// although the groups come from the next line. The last three digits of the six layer groups are
// those of the first test times 3.6, rounded (012 gives 043, 150 gives 540), so a mix-up of the
// two lines would show.
TEST(ComposeLayerBulletin, ReportFromTheLineAfterTheLayerLine) {
  Station s;
  s.st.SLOYmph = true;
  s.PutFixture(".LAYER", "26063-mph.LAYER");
  ComposedMail m = ComposeLayerBulletin(s.st, *s.rec, "");
  EXPECT_EQ(m.outcome, ComposeOutcome::Composed);
  EXPECT_EQ(m.body, Win1251("UXRS45 RUMS 140600 \r\r\nСЛОЙ 26063 14090 11043 22126 33220 44353 55446 "
                      "66540=\r\r\n\r\r\nNNNN"));
}

// .LAYER is tried first and .LAYERS only for systems 1 to 6, both without regard to case. The
// files hold different groups, so the body tells which one was read.
TEST(ComposeLayerBulletin, LooksForLayerThenLayers) {
  struct File {
    const char* ext;
    const char* groups;
  };
  struct Row {
    const char* name;
    int system;
    std::vector<File> files;
    std::string text;  // empty: "Файл LAYER(S) не найден: ..."
  } rows[] = {
      {"LAYER before LAYERS", 1, {{".LAYER", "11111"}, {".LAYERS", "22222"}}, "11111"},
      {"LAYERS when there is no LAYER, system 1", 1, {{".LAYERS", "22222"}}, "22222"},
      {"LAYERS when there is no LAYER, system 6", 6, {{".LAYERS", "22222"}}, "22222"},
      {"no LAYERS for system 0", 0, {{".LAYERS", "22222"}}, ""},
      {"no LAYERS for system 7", 7, {{".LAYERS", "22222"}}, ""},
      {"neither file", 3, {{".KN4", "33333"}}, ""},
      {"name in another case", 0, {{".layer", "44444"}}, "44444"},
      {"LAYERS in another case", 5, {{".Layers", "55555"}}, "55555"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s;
    s.Unframed();
    s.st.SLOYNoIndex = true;
    s.st.SLOYYYGG = false;
    s.rec->SoundingSystem = static_cast<uint8_t>(r.system);
    // The groups are plain digits, the same bytes in UTF-8 and cp1251, so they can be appended
    // after the conversion.
    for (const File& f : r.files) s.Put(f.ext, Win1251("СЛОЙ  26063 05.30 ") + f.groups + "=\r\n");
    ComposedMail m = ComposeLayerBulletin(s.st, *s.rec, "");
    if (r.text.empty()) {
      EXPECT_EQ(m.outcome, ComposeOutcome::Failed);
      // The file looked for is named, with the second name where the system has one.
      const bool both = r.system >= 1 && r.system <= 6;
      EXPECT_EQ(s.Shown(m), std::vector<std::string>{"Файл LAYER(S) не найден: " + s.File(".LAYER") +
                                                     (both ? " или .LAYERS" : "")});
      // ASSERT rather than EXPECT, because the next line dereferences the failure.
      ASSERT_TRUE(m.failure);
      EXPECT_EQ(m.failure->errorCode(), ErrorCode::FileMissing);
    } else {
      EXPECT_EQ(m.outcome, ComposeOutcome::Composed);
      // Systems 0 and 7 keep the "=".
      EXPECT_EQ(m.body, r.system == 0 || r.system == 7 ? r.text + "=" : r.text);
      EXPECT_TRUE(s.Shown(m).empty());
    }
  }
}

#ifdef __linux__
// A missing file comes back as a Failed mail, but a file that is found and cannot be read is
// thrown as a VarselError. The caller has to handle both ways.
TEST(ComposeLayerBulletin, ReadErrorReachesTheCaller) {
  // /proc/self/mem opens as a regular file, and reading its first byte fails with EIO.
  Station s;
  std::filesystem::create_symlink("/proc/self/mem", s.File(".LAYER"));
  try {
    ComposeLayerBulletin(s.st, *s.rec, "");
    // Reached only if nothing was thrown; FAIL records the error and leaves the test.
    FAIL() << "no error raised";
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
    EXPECT_EQ(e.text(), "Ошибка чтения файла " + s.File(".LAYER") + ": ошибка ввода-вывода устройства");
    EXPECT_EQ(e.errorCode(), ErrorCode::ReadError);
  }
  EXPECT_TRUE(s.dialogs.Texts().empty());
}
#endif

}  // namespace
}  // namespace varsel
