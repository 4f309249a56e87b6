// TEMP parts cut from the ascent's TEMP text file: headings, separator and tail from the
// station's OSTREL.CNF, the file lookup, the scan's failures and the 31313 correction of TTBB.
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

using test::Station;

// The parts of data/26063-four-parts.KN4 as they must appear in a bulletin: without the
// name, up to the "=", the file's line breaks as CR LF.
const std::string kTextA =
    "14061 26063 99012 03521 22005 00096 03319 22507 92711 06930\r\n"
    "23512 85389 09957 24515 70930 17956 25020 50540 32759 26028 40698\r\n"
    "43560 26532 30885 56160 27038 25002 57360 27041 20156 56961 26536\r\n"
    "15355 57163 26027 10628 59165 25019 88290 57157 27040 77999\r\n"
    "31313 55803 80530";
// TTBB with the radiosonde type 27 written into the 31313 group.
const std::string kTextB27 =
    "1406/ 26063 00012 03521 11975 04330 22925 06930 33850 09957\r\n"
    "44780 13756 55700 17956 66610 24358 77500 32759 88400 43560 99300\r\n"
    "56160 11290 57157 22250 57360 33200 56961 44150 57163 55100 59165\r\n"
    "21212 00012 22005 11850 24515 22700 25020 33500 26028 44300 27038\r\n"
    "55100 25019\r\n"
    "31313 52703 80530 41414 38///";
// The 31313 group keeps its 55803 even in the row that passes type 27, since TTBB is the one part
// that gets corrected.
const std::string kTextC =
    "14061 26063 70845 61375 25016 50052 59775 24012 30368 55777\r\n"
    "23008 20627 51779 21006 10655 47581 09005 88999 77999\r\n"
    "31313 55803 80530";
// This part opens with 1406/ and TTCC with 14061, yet the subjects read 1406 for both: a subject
// carries day and hour without the fifth character.
const std::string kTextD =
    "1406/ 26063 11875 60975 22610 58377 33441 56179 21212 11850\r\n"
    "25017 22600 24014\r\n"
    "31313 55803 80530";

// The cut takes away the report's own "=" and the station's tail brings one back, so a single "="
// follows the last group.
const std::string kSepTail = "=\r\r\n\r\r\nNNNN";

// The type matters for TTBB alone: 27 is written between the 5 and the 03, giving 52703. The code
// -1 means that no type is selected; the other three parts ignore it, while a TTBB with a group to
// correct would be cancelled.
TEST(ComposeTempPart, FramesEachPartWithTheStationsHeadings) {
  struct Row {
    const char* name;
    int part;
    int code;
    const char* bbb;
    std::string body;
    std::string subject;
  } rows[] = {
      {"TTAA, no BBB", 1, -1, "", "USRS01 RUMS 140600 \r\r\nTTAA " + kTextA + kSepTail,
       "TTAA 1406 26063 "},
      {"TTAA, CCA", 1, -1, "CCA", "USRS01 RUMS 140600 CCA\r\r\nTTAA " + kTextA + kSepTail,
       "TTAA 1406 26063 CCA"},
      {"TTBB, no BBB", 2, 27, "", "UKRS01 RUMS 140600 \r\r\nTTBB " + kTextB27 + kSepTail,
       "TTBB 1406 26063 "},
      {"TTBB, RRB", 2, 27, "RRB", "UKRS01 RUMS 140600 RRB\r\r\nTTBB " + kTextB27 + kSepTail,
       "TTBB 1406 26063 RRB"},
      {"TTCC, no BBB", 3, 27, "", "ULRS01 RUMS 140600 \r\r\nTTCC " + kTextC + kSepTail,
       "TTCC 1406 26063 "},
      {"TTCC, CCB", 3, -1, "CCB", "ULRS01 RUMS 140600 CCB\r\r\nTTCC " + kTextC + kSepTail,
       "TTCC 1406 26063 CCB"},
      {"TTDD, no BBB", 4, -1, "", "UERS01 RUMS 140600 \r\r\nTTDD " + kTextD + kSepTail,
       "TTDD 1406 26063 "},
      {"TTDD, CCA", 4, 58, "CCA", "UERS01 RUMS 140600 CCA\r\r\nTTDD " + kTextD + kSepTail,
       "TTDD 1406 26063 CCA"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s;
    s.PutFixture(".KN4", "26063-four-parts.KN4");
    ComposedMail m = ComposeTempPart(r.part, r.code, s.st, *s.rec, r.bbb, s.dialogs);
    EXPECT_EQ(m.outcome, ComposeOutcome::Composed);
    EXPECT_EQ(m.body, r.body);
    EXPECT_EQ(m.subject, r.subject);
    // Shown joins the boxes of s.dialogs with the mail's notice and failure, so an empty list
    // means that no message came by either way.
    EXPECT_TRUE(s.Shown(m).empty());
  }
}

// A line break may stand between 31313 and its group in place of the blank. The correction changes
// digits inside the group and leaves the break where it was, so the part is not wrapped anew.
TEST(ComposeTempPart, FindsTheTemp31313GroupAfterALineBreak) {
  Station s;
  s.PutFixture(".KN4", "26063-31313-at-line-end.KN4");
  ComposedMail m = ComposeTempPart(2, 27, s.st, *s.rec, "", s.dialogs);
  EXPECT_EQ(m.outcome, ComposeOutcome::Composed);
  EXPECT_EQ(m.body,
            "UKRS01 RUMS 140600 \r\r\nTTBB "
            "1406/ 26063 00012 03521 11975 04330 22925 06930 33850 09957\r\n"
            "44780 13756 55700 17956 66610 24358 77500 32759 88400 43560 99300\r\n"
            "56160 11290 57157 22250 57360 33200 56961 44150 57163 55100 59165\r\n"
            "21212 00012 22005 11850 24515 22700 25020 33500 26028 44300 27038\r\n"
            "55100 25019 31313\r\n"
            "52703 80530 41414 38///" +
                kSepTail);
  EXPECT_TRUE(s.Shown(m).empty());
}

// The scan judges the requested part alone, so TTAA still goes out from a damaged file. The
// message tells how far the scan got: "Ошибка формата" when the part's start line was found but no
// "=" came before the end, "Часть не найдена" when there was no start line at all.
TEST(ComposeTempPart, TruncatedFileFailsOnlyForThePartsItLost) {
  struct Row {
    const char* name;
    int part;
    ComposeOutcome outcome;
    std::vector<std::string> shown;
  } rows[] = {
      {"TTAA is whole", 1, ComposeOutcome::Composed, {}},
      {"TTBB is cut before its =", 2, ComposeOutcome::Failed, {"Ошибка формата"}},
      {"TTCC is missing", 3, ComposeOutcome::Failed, {"Часть не найдена"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s;
    s.PutFixture(".KN4", "26063-truncated.KN4");
    // Type 27 is passed for the sake of TTBB: it rules out a missing type as the reason why that
    // part is not composed.
    ComposedMail m = ComposeTempPart(r.part, 27, s.st, *s.rec, "", s.dialogs);
    EXPECT_EQ(m.outcome, r.outcome);
    EXPECT_EQ(s.Shown(m), r.shown);
    if (r.outcome == ComposeOutcome::Composed) {
      EXPECT_EQ(m.body, "USRS01 RUMS 140600 \r\r\nTTAA " + kTextA + kSepTail);
    } else {
      // A failed part leaves neither body nor subject behind, so half a report cannot be mailed by
      // mistake.
      EXPECT_TRUE(m.body.empty());
      EXPECT_TRUE(m.subject.empty());
    }
  }
}

// The bytes of a BUFR bulletin, as when the TEMP file was overwritten by the wrong product.
// Ctrl-Z is left out so that the whole file is scanned.
std::string BinaryBytes() {
  static const char kStart[] = "IUKN01 RUMS 140600\r\r\nBUFR\0\0\x9c\x04\0\0\x16\0\0\x04";
  // sizeof counts the terminating NUL, hence the -1. The length has to be given because the
  // literal holds NUL bytes, at the first of which a plain conversion would stop.
  std::string b(kStart, sizeof kStart - 1);
  for (int i = 0; i < 300; ++i) {
    // As 37 is odd, the first 256 steps go through each byte value once (11, 48, 85 and so on),
    // and the other 44 repeat the beginning. Line ends and "=" thus occur in the data, but no line
    // that starts with TTAA.
    char c = static_cast<char>((i * 37 + 11) % 256);
    // 26 is Ctrl-Z, which ends the scan; a NUL takes its place and keeps the length.
    b += c == 26 ? '\0' : c;
  }
  return b + "7777";
}

// The part's name must stand at the very start of a line. Blanks or a tab right after it are
// dropped, while leading blanks on later lines stay. Line ends are written as CR LF whatever the
// file uses, and a CR inside a line disappears: "140\r61" becomes 14061. With the name alone on
// its line the body therefore begins with CR LF. The first "=" ends the part even on the start
// line, and what follows it is lost.
TEST(ComposeTempPart, ScanCutsThePartFromItsStartLineToItsFirstEquals) {
  struct Row {
    const char* name;
    int part;
    // In the Ctrl-Z row the literal is split after \x1a, because a hex escape takes in all the hex
    // digits that follow and would swallow 26063.
    std::string file;
    ComposeOutcome outcome;
    std::vector<std::string> shown;
    std::string text;  // the body, with no framing configured
  } rows[] = {
      {"blanks after the name are dropped", 1, "TTAA    14061 26063 99012=\r\n",
       ComposeOutcome::Composed, {}, "14061 26063 99012"},
      {"a tab after the name is dropped", 1, "TTAA\t14061 26063=\r\n", ComposeOutcome::Composed,
       {}, "14061 26063"},
      {"one-line part loses what follows its =", 1,
       "TTAA 14061 26063= 99999\r\n12345=\r\n", ComposeOutcome::Composed, {}, "14061 26063"},
      {"the end line loses what follows its =", 1, "TTAA 1\r\n2= 3\r\n4\r\n",
       ComposeOutcome::Composed, {}, "1\r\n2"},
      {"LF line ends become CR LF, leading blanks kept", 1,
       "TTAA 14061\n  26063 99012\n 00096=\n", ComposeOutcome::Composed, {},
       "14061\r\n  26063 99012\r\n 00096"},
      {"a CR inside a line is dropped", 1, "TTAA 140\r61 26063=\r\n", ComposeOutcome::Composed,
       {}, "14061 26063"},
      {"a start line of the name alone", 1, "TTAA\r\n14061 26063=\r\n",
       ComposeOutcome::Composed, {}, "\r\n14061 26063"},
      {"last line without a line end", 4, "TTCC 1=\r\nTTDD 1406/ 26063=",
       ComposeOutcome::Composed, {}, "1406/ 26063"},
      {"the first of two parts of the same name", 3, "TTCC 1=\r\nTTCC 2=\r\n",
       ComposeOutcome::Composed, {}, "1"},
      {"lines before the part are ignored", 1, Win1251("КН-04 = 26063\r\nTTAA 14061=\r\n"),
       ComposeOutcome::Composed, {}, "14061"},
      {"empty file", 1, "", ComposeOutcome::Failed, {"Часть не найдена"}, ""},
      {"a blank before the name", 1, " TTAA 14061 26063=\r\n", ComposeOutcome::Failed,
       {"Часть не найдена"}, ""},
      {"other parts only", 1, "TTBB 1406/ 26063=\r\nTTCC 14061 26063=\r\n",
       ComposeOutcome::Failed, {"Часть не найдена"}, ""},
      {"binary file", 1, BinaryBytes(), ComposeOutcome::Failed, {"Часть не найдена"}, ""},
      {"no = before the end of the file", 1, "TTAA 14061\r\n26063 99012\r\n",
       ComposeOutcome::Failed, {"Ошибка формата"}, ""},
      {"Ctrl-Z before the =", 1, "TTAA 14061\r\n\x1a" "26063=\r\n", ComposeOutcome::Failed,
       {"Ошибка формата"}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s;
    s.Unframed();
    s.Put(".KN4", r.file);
    // The rows ask for parts 1, 3 and 4 and never for TTBB, so the code -1 has no influence here.
    ComposedMail m = ComposeTempPart(r.part, -1, s.st, *s.rec, "", s.dialogs);
    EXPECT_EQ(m.outcome, r.outcome);
    EXPECT_EQ(s.Shown(m), r.shown);
    // The failing rows give "" as their text, so this also checks that they leave no body.
    EXPECT_EQ(m.body, r.text);
  }
}

TEST(ComposeTempPart, HeadingsAreNeverCutOrCorrected) {
  // A heading may hold "=" or "31313" (a second heading with an operator's note, say); the
  // cut and the correction work on the report alone.
  Station s;
  // The note looks like a group that could be corrected, 31313 58703, and has a "=" before it.
  // Both must come through untouched, while {ddhh} becomes 1406 and <BBB> a blank and CCA.
  s.st.BHead = "UKRS01 RUMS {ddhh}00<BBB> N=31313 58703\r\r\n";
  // In the second heading <BBB> is plain text and appears in the body as written.
  s.st.BSecHead = "<BBB>TTBB ";
  s.Put(".KN4", "TTBB 1406/ 26063 31313 55803 80530=\r\n");
  // Type 27 turns the report's 55803 into 52703. If the search ran over the framed text, it would
  // meet the 31313 of the heading first and change 58703 instead.
  ComposedMail m = ComposeTempPart(2, 27, s.st, *s.rec, "CCA", s.dialogs);
  EXPECT_EQ(m.outcome, ComposeOutcome::Composed);
  EXPECT_EQ(m.body,
            "UKRS01 RUMS 140600 CCA N=31313 58703\r\r\n<BBB>TTBB 1406/ 26063 31313 52703 80530" +
                kSepTail);
  EXPECT_TRUE(s.Shown(m).empty());
}

// The five characters after the first 31313 and one blank or line break must begin with 5 and end
// with 03; the two digits between them are then replaced by the type: 58703 with 27 gives 52703,
// 55803 with 5 gives 50503. If they do not fit, the part goes out unchanged with a warning. A
// second blank shifts the five characters, so that case does not fit either, and a later 31313 is
// not tried.
TEST(ComposeTempPart, RadiosondeTypeGoesIntoThe31313GroupOfTTBB) {
  struct Row {
    const char* name;
    int part;
    // Off means no correction, no warning about a missing group and no need for a type.
    bool inject;
    // -1 cancels only when there is a group to correct. With 55808 the same -1 leads to the
    // warning and a composed part, so the group is judged before the type.
    int code;
    std::string report;  // after the name
    ComposeOutcome outcome;
    // A cancelled composition shows nothing, while the warning accompanies a part that is
    // Composed: callers cannot take a message as a sign of failure.
    std::vector<std::string> shown;
    std::string text;
  } rows[] = {
      {"group after a blank", 2, true, 27, " 1406/ 26063 31313 58703 80530=", ComposeOutcome::Composed,
       {}, "1406/ 26063 31313 52703 80530"},
      {"group after a line break", 2, true, 27, " 1406/ 26063 31313\r\n58703 80530=",
       ComposeOutcome::Composed, {}, "1406/ 26063 31313\r\n52703 80530"},
      {"group after an LF-only line break", 2, true, 27, " 1406/ 26063 31313\n58703 80530=",
       ComposeOutcome::Composed, {}, "1406/ 26063 31313\r\n52703 80530"},
      {"a code below ten gets a leading zero", 2, true, 5, " 26063 31313 55803 80530=",
       ComposeOutcome::Composed, {}, "26063 31313 50503 80530"},
      {"group ending the part", 2, true, 90, " 26063 31313 55803=", ComposeOutcome::Composed, {},
       "26063 31313 59003"},
      {"applies but no type is selected", 2, true, -1, " 26063 31313 55803 80530=",
       ComposeOutcome::Cancelled, {}, ""},
      {"group begins with another digit", 2, true, 27, " 26063 31313 45803 80530=",
       ComposeOutcome::Composed, {"Не могу исправить 31313!?"}, "26063 31313 45803 80530"},
      {"group ends with other digits than 03", 2, true, -1, " 26063 31313 55808 80530=",
       ComposeOutcome::Composed, {"Не могу исправить 31313!?"}, "26063 31313 55808 80530"},
      {"no 31313 group", 2, true, 27, " 26063 21212 00012 22005=", ComposeOutcome::Composed,
       {"Не могу исправить 31313!?"}, "26063 21212 00012 22005"},
      {"part ends right after 31313", 2, true, 27, " 26063 31313=", ComposeOutcome::Composed,
       {"Не могу исправить 31313!?"}, "26063 31313"},
      {"group cut short by the =", 2, true, 27, " 26063 31313 558=", ComposeOutcome::Composed,
       {"Не могу исправить 31313!?"}, "26063 31313 558"},
      {"two blanks before the group", 2, true, 27, " 26063 31313  55803 80530=",
       ComposeOutcome::Composed, {"Не могу исправить 31313!?"}, "26063 31313  55803 80530"},
      {"only the first 31313 counts", 2, true, 27, " 26063 31313 45803 31313 55803=",
       ComposeOutcome::Composed, {"Не могу исправить 31313!?"}, "26063 31313 45803 31313 55803"},
      {"InjectRaRa off leaves the group", 2, false, -1, " 26063 31313 55803 80530=",
       ComposeOutcome::Composed, {}, "26063 31313 55803 80530"},
      {"InjectRaRa off, no group, no warning", 2, false, 27, " 26063 21212=",
       ComposeOutcome::Composed, {}, "26063 21212"},
      {"TTAA is never corrected", 1, true, -1, " 26063 31313 55803 80530=",
       ComposeOutcome::Composed, {}, "26063 31313 55803 80530"},
      {"TTCC is never corrected", 3, true, 27, " 26063 31313 55803 80530=",
       ComposeOutcome::Composed, {}, "26063 31313 55803 80530"},
      {"TTDD never warns", 4, true, 27, " 26063 77999=", ComposeOutcome::Composed, {},
       "26063 77999"},
  };
  // The empty first entry lets the part number, 1 to 4, serve as the index.
  const char* names[] = {"", "TTAA", "TTBB", "TTCC", "TTDD"};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s;
    s.Unframed();
    s.st.InjectRaRa = r.inject;
    // The name is joined directly to the report, so each row's report begins with the blank that
    // separates them.
    s.Put(".KN4", std::string(names[r.part]) + r.report + "\r\n");
    ComposedMail m = ComposeTempPart(r.part, r.code, s.st, *s.rec, "", s.dialogs);
    EXPECT_EQ(m.outcome, r.outcome);
    EXPECT_EQ(s.Shown(m), r.shown);
    EXPECT_EQ(m.body, r.text);
  }
}

// The lookup follows the same pattern as for the layer file: .KN4 first in whatever case, then
// .KN04 for systems 1 to 6 only. A .Kn4 still wins over a .KN04, so case is ignored before the
// second name is tried.
TEST(ComposeTempPart, LooksForKN4ThenKN04) {
  struct File {
    const char* ext;
    const char* report;
  };
  struct Row {
    const char* name;
    int system;
    std::vector<File> files;
    std::string text;  // empty: "Файл KN4 не найден!"
  } rows[] = {
      {"KN4 before KN04", 1, {{".KN4", "kn4"}, {".KN04", "kn04"}}, "kn4"},
      {"KN04 when there is no KN4, system 1", 1, {{".KN04", "kn04"}}, "kn04"},
      {"KN04 when there is no KN4, system 6", 6, {{".KN04", "kn04"}}, "kn04"},
      {"no KN04 for system 0", 0, {{".KN04", "kn04"}}, ""},
      {"no KN04 for system 7", 7, {{".KN04", "kn04"}}, ""},
      {"neither file", 3, {{".LAYER", "layer"}}, ""},
      {"name in another case", 0, {{".kn4", "lower"}}, "lower"},
      {"KN4 in another case before KN04", 2, {{".Kn4", "mixed"}, {".KN04", "kn04"}}, "mixed"},
      {"KN04 in another case", 4, {{".kn04", "lower"}}, "lower"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Station s;
    s.Unframed();
    s.rec->SoundingSystem = static_cast<uint8_t>(r.system);
    // Words such as kn4 can stand for the report because the scan does not ask for digits. They
    // show in the body which file was read.
    for (const File& f : r.files) s.Put(f.ext, std::string("TTAA ") + f.report + "=\r\n");
    ComposedMail m = ComposeTempPart(1, -1, s.st, *s.rec, "", s.dialogs);
    if (r.text.empty()) {
      EXPECT_EQ(m.outcome, ComposeOutcome::Failed);
      // The message is the same for each system and names no path, unlike the one for the layer
      // file.
      EXPECT_EQ(s.Shown(m), std::vector<std::string>{"Файл KN4 не найден!"});
    } else {
      EXPECT_EQ(m.outcome, ComposeOutcome::Composed);
      EXPECT_EQ(m.body, r.text);
      EXPECT_TRUE(s.Shown(m).empty());
    }
  }
}

// The lookup accepts files only. A folder with the right name is reported like a missing file, as
// a Failed mail, and does not lead to a read error.
TEST(ComposeTempPart, AFolderNamedLikeTheFileIsNoFile) {
  Station s;
  std::filesystem::create_directory(s.File(".KN4"));
  ComposedMail m = ComposeTempPart(1, -1, s.st, *s.rec, "", s.dialogs);
  EXPECT_EQ(m.outcome, ComposeOutcome::Failed);
  EXPECT_EQ(s.Shown(m), std::vector<std::string>{"Файл KN4 не найден!"});
}

#ifdef __linux__
// As for the layer bulletin, a failed read is thrown and not turned into a Failed mail, so "not
// found" and "unreadable" stay apart for the caller.
TEST(ComposeTempPart, ReadErrorReachesTheCaller) {
  // /proc/self/mem opens as a regular file, and reading its first byte fails with EIO.
  Station s;
  std::filesystem::create_symlink("/proc/self/mem", s.File(".KN4"));
  try {
    ComposeTempPart(1, -1, s.st, *s.rec, "", s.dialogs);
    FAIL() << "no error raised";
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
    EXPECT_EQ(e.text(), "Ошибка чтения файла " + s.File(".KN4") + ": ошибка ввода-вывода устройства");
    EXPECT_EQ(e.errorCode(), ErrorCode::ReadError);
  }
  // The composer was given these dialogs, so an empty list shows that it opened no box itself
  // before throwing. Showing the error is left to the caller.
  EXPECT_TRUE(s.dialogs.Texts().empty());
}
#endif

// A wrong part number is a mistake of the calling code, not of the file, so it is thrown as a
// Range error instead of coming back as a Failed mail.
TEST(ComposeTempPart, PartNumberOutsideOneToFourIsRefused) {
  Station s;
  // A complete file is in place, so the part number is the only thing left to refuse.
  s.PutFixture(".KN4", "26063-four-parts.KN4");
  // 0 and 5 are the nearest numbers outside the range on either side.
  for (int part : {0, 5}) {
    SCOPED_TRACE(part);
    try {
      ComposeTempPart(part, -1, s.st, *s.rec, "", s.dialogs);
      FAIL() << "no error raised";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Range);
      EXPECT_EQ(e.text(), "Неверный номер части TEMP: " + std::to_string(part) +
                              " (допустимо от 1 до 4)");
    }
  }
}

}  // namespace
}  // namespace varsel
