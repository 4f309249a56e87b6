// Heading templates: escapes, date fields in the station's format language, the BBB mark.
#include "station/templates.h"

#include <gtest/gtest.h>

#include "station/settings.h"
#include "support/test_support.h"
#include "util/cp1251.h"

namespace varsel {
namespace {

using test::At;

TEST(DecodeEscapes, Table) {
  struct Row {
    const char* in;
    std::string want;
  } rows[] = {
      {"NNNN#$0D#$0A", "NNNN\r\n"}, {"#$20", " "},       {"##$41", "#A"},
      {"#$4", "#$4"},               {"#$G1", "#$G1"},    {"#$0d#$0a", "\r\n"},
      {"#$23$41", "#$41"},  // a character made by an escape is not looked at again
      {"", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(DecodeEscapes(r.in), r.want);
  }
}

TEST(ExpandDateFields, FormatLanguage) {
  DateTime t = At(2026, 3, 5, 6, 5, 7);
  struct Row {
    const char* tmpl;
    std::string want;  // UTF-8; compared after conversion
  } rows[] = {
      {"{yyyymmdd}", "20260305"},
      {"{d.m.yyyy}", "5.3.2026"},
      {"{hh:nn}", "06:05"},
      {"{hhmm}", "0605"},  // "m" after "h" is the minute
      {"{mmhh}", "0306"},  // month first
      {"{hh mmm}", "06 мар"},       // a month name stays a month after the hour
      {"{hh:mmmm yyyy}", "06:Март 2026"},
      {"{dd}{hh}", "0506"},
      {"{yy}/{y}", "26/26"},
      {"{dd/mm/yy}", "05.03.26"},
      {"{ddd} {dddd}", "Чт четверг"},
      {"{mmm} {mmmm}", "мар Март"},
      {"{aaa}", "Чт"},
      {"{hhh:ss:zzz}", "06:07:000"},
      {"{h 'h' \"mm\"}", "6 h mm"},
      {"{hh am/pm}", "06 am"},
      {"{h a/p}", "6 a"},
      {"{x}", "x"},
      {"{c}", "05.03.2026 6:05:07"},
      {"{ddddd}", "05.03.2026"},
      {"{t}", "6:05"},
      {"TTAA {ddhh}", "TTAA 0506"},
      {"no fields", "no fields"},
      {"{}", "{}"},              // nothing between: left as written
      {"x{dd", "x{dd"},          // no closing brace
      {"}{dd}", "}{dd}"},        // a stray "}" before the first "{"
      {"{'{'}", "{"},            // a result holding "{" is not expanded again
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tmpl);
    EXPECT_EQ(Cp1251ToUtf8(ExpandDateFields(r.tmpl, t)), r.want);
  }
  EXPECT_EQ(ExpandDateFields("{hh}", At(2026, 3, 5, 23, 0)), "23");
  EXPECT_EQ(ExpandDateFields("{hh ampm}", At(2026, 3, 5, 23, 0)), "11 ");
  EXPECT_EQ(ExpandDateFields("{c}", At(2026, 3, 5, 0, 0)), "05.03.2026");
}

TEST(InsertBBB, FirstMarkOnly) {
  EXPECT_EQ(InsertBBB("A<BBB>B<BBB>", " CCA"), "A CCAB<BBB>");
  EXPECT_EQ(InsertBBB("a<bbb>", "X"), "a<bbb>");
  EXPECT_EQ(InsertBBB("plain", "X"), "plain");
}

TEST(Headings, TempHeadingWithIndicatorOnAndOff) {
  Settings st;
  st.TEMPBBBHead = DecodeEscapes("#$20");
  DateTime obs = At(2026, 12, 14, 6, 0);
  std::string head = ExpandDateFields("TTAA {ddhh}<BBB>", obs);
  EXPECT_EQ(InsertBBB(head, BBBTextFor(BulletinKind::Temp, st, "CCA")), "TTAA 1406 CCA");
  EXPECT_EQ(InsertBBB(head, BBBTextFor(BulletinKind::Temp, st, "")), "TTAA 1406 ");
  st.BUFRBBBHead = "[";
  st.BUFRBBBTail = "]";
  EXPECT_EQ(BBBTextFor(BulletinKind::Bufr, st, "RRB"), "[RRB]");
}

}  // namespace
}  // namespace varsel
