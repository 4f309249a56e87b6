// The ascent choice: launch time from index names, the observation hour, the layer time, the
// label and the refusals.
#include "app/ascent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "station/record.h"
#include "station/settings.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/error.h"

namespace varsel {
namespace {

using test::At;

// Compares to the minute so that a wrong field shows in the failure, not a bare double.
std::string Show(DateTime t) {
  if (t == 0) return "0";
  DateParts p = DecodeDateTime(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return buf;
}

TEST(TimeFromFileName, DottedAndCompactForms) {
  struct Row {
    const char* name;
    const char* path;
    const char* expected;  // "0" = no time
    bool compact;
  } rows[] = {
      {"dotted", "14.12.2026-06.00.info", "2026-12-14 06:00:00", false},
      {"dotted in a folder", "/data/2026/14.12.2026-05.30.info", "2026-12-14 05:30:00", false},
      {"Windows folder", "D:\\DATA\\14.12.2026-05.30.info", "2026-12-14 05:30:00", false},
      {"no leading zeros", "5.3.2026-6.0.info", "2026-03-05 06:00:00", false},
      {"leading zeros", "005.03.2026-006.000.info", "2026-03-05 06:00:00", false},
      {"year as written", "14.12.26-06.00.info", "0026-12-14 06:00:00", false},
      {"compact", "20261214-0530.info", "2026-12-14 05:30:00", true},
      {"compact with suffix", "20261214-0530_2.info", "2026-12-14 05:30:00", true},
      {"compact, impossible month", "20261314-0530.info", "0", true},
      {"no dash", "ascent.info", "0", false},
      {"31 February", "31.02.2026-06.00.info", "0", false},
      {"hour 24", "14.12.2026-24.00.info", "0", false},
      {"minute 60", "14.12.2026-05.60.info", "0", false},
      {"year 0", "14.12.0-05.30.info", "0", false},
      {"the epoch counts as no time", "30.12.1899-00.00.info", "0", false},
      {"the epoch plus a minute", "30.12.1899-00.01.info", "1899-12-30 00:01:00", false},
      {"the day before the epoch", "29.12.1899-06.00.info", "1899-12-29 06:00:00", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LaunchTimeResult r = TimeFromFileName(row.path);
    EXPECT_EQ(Show(r.launchTime), row.expected);
    EXPECT_EQ(r.compact, row.compact);
  }
}

TEST(TimeFromFileName, FieldsThatAreNoWholeNumberNameTheirText) {
  struct Row {
    const char* name;
    const char* path;
    const char* message;
  } rows[] = {
      {"no dot in the time part leaves the hour empty", "14.12.2026-0600.info",
       "Не могу определить срок по имени \"14.12.2026-0600\": час \"\" не является целым числом "
       "от 0 до 65535."},
      {"no extension: the minutes are taken for one", "14.12.2026-05.30",
       "Не могу определить срок по имени \"14.12.2026-05\": час \"\" не является целым числом "
       "от 0 до 65535."},
      {"letter in the minute", "14.12.2026-05.3x.info",
       "Не могу определить срок по имени \"14.12.2026-05.3x\": минута \"3x\" не является целым "
       "числом от 0 до 65535."},
      {"letter in the year", "14.12.20a6-05.30.info",
       "Не могу определить срок по имени \"14.12.20a6-05.30\": год \"20a6\" не является целым "
       "числом от 0 до 65535."},
      {"one dot in the date leaves the month empty", "14.2026-05.30.info",
       "Не могу определить срок по имени \"14.2026-05.30\": месяц \"\" не является целым числом "
       "от 0 до 65535."},
      {"above 65535", "65536.12.2026-05.30.info",
       "Не могу определить срок по имени \"65536.12.2026-05.30\": день \"65536\" не является "
       "целым числом от 0 до 65535."},
      {"huge", "14.12.99999999999999999999999-05.30.info",
       "Не могу определить срок по имени \"14.12.99999999999999999999999-05.30\": год "
       "\"99999999999999999999999\" не является целым числом от 0 до 65535."},
      {"below 0", "14.12.2026-05.-3.info",
       "Не могу определить срок по имени \"14.12.2026-05.-3\": минута \"-3\" не является целым "
       "числом от 0 до 65535."},
      {"compact, too short", "2026-0530.info",
       "Не могу определить срок по имени \"2026-0530\": месяц \"\" не является целым числом от "
       "0 до 65535."},
      {"non-ASCII", "/data/выпуск-утро.info",
       "Не могу определить срок по имени \"выпуск-утро\": год \"вы\" не является целым числом "
       "от 0 до 65535."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      TimeFromFileName(row.path);
      ADD_FAILURE() << "no error";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Conversion);
      EXPECT_EQ(e.text(), row.message);
    }
  }
}

TEST(ObsTime, RoundsToTheHourWithMinuteThirtyGoingUp) {
  struct Row {
    const char* name;
    DateTime launch;
    DateTime obs;
  } rows[] = {
      {"on the hour", At(2026, 12, 14, 6, 0), At(2026, 12, 14, 6, 0)},
      {"minute 29 stays", At(2026, 12, 14, 5, 29), At(2026, 12, 14, 5, 0)},
      {"minute 30 goes up", At(2026, 12, 14, 5, 30), At(2026, 12, 14, 6, 0)},
      {"minute 59 goes up", At(2026, 12, 14, 5, 59), At(2026, 12, 14, 6, 0)},
      {"even hour, minute 30", At(2026, 12, 14, 4, 30), At(2026, 12, 14, 5, 0)},
      {"past midnight of the year", At(2026, 12, 31, 23, 45), At(2027, 1, 1, 0, 0)},
      {"23:30 to the next day", At(2026, 12, 14, 23, 30), At(2026, 12, 15, 0, 0)},
      {"before the epoch", At(1899, 12, 29, 5, 30), At(1899, 12, 29, 6, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Show(ObsTimeFrom(row.launch)), Show(row.obs));
  }
}

TEST(LayerTime, ShiftedOnlyForLocalTime) {
  struct Row {
    const char* name;
    bool loc;
    int bias;
    DateTime expected;
  } rows[] = {
      {"local, +3 across midnight", true, 3, At(2026, 12, 15, 2, 0)},
      {"local, -2", true, -2, At(2026, 12, 14, 21, 0)},
      {"UTC ignores the bias", false, 3, At(2026, 12, 14, 23, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings st;
    st.SLOYLoc = row.loc;
    st.SLOYYYGG = true;
    st.UTCBias = row.bias;
    EXPECT_EQ(Show(LayerTimeFrom(At(2026, 12, 14, 23, 0), st)), Show(row.expected));
  }
}

struct Chosen {
  std::optional<std::string> label;
  std::unique_ptr<SoundingRecord> record = std::make_unique<SoundingRecord>();
  ScriptedDialogs dialogs;
};

std::unique_ptr<Chosen> Accept(const std::string& path, int system) {
  auto c = std::make_unique<Chosen>();
  c->record->SoundingSystem = static_cast<uint8_t>(system);
  c->record->AscentPath = "earlier";
  Settings st;
  c->label = AcceptAscent(path, st, *c->record, c->dialogs);
  return c;
}

TEST(AcceptAscent, LabelOrRefusalBySoundingSystem) {
  struct Row {
    const char* name;
    const char* path;
    int system;
    const char* label;    // nullptr = refused
    const char* message;  // nullptr = silent
  } rows[] = {
      {"dotted", "/st/14.12.2026-06.00.info", 1, "14.12.2026-06.00|14.12.26 06:00 ВСВ", nullptr},
      {"dotted, rounded up", "/st/14.12.2026-05.30.info", 3, "14.12.2026-05.30|14.12.26 06:00 ВСВ",
       nullptr},
      {"upper-case extension", "/st/14.12.2026-06.00.INFO", 0,
       "14.12.2026-06.00|14.12.26 06:00 ВСВ", nullptr},
      {"dotted with system 7", "/st/14.12.2026-06.00.info", 7, "14.12.2026-06.00|14.12.26 06:00 ВСВ",
       nullptr},
      {"compact, system 5", "/st/20261214-0600.info", 5, "20261214-0600|14.12.26 06:00 ВСВ", nullptr},
      {"compact, system 6", "/st/20261214-0600.info", 6, "20261214-0600|14.12.26 06:00 ВСВ", nullptr},
      {"compact, system 7", "/st/20261214-0600.info", 7, "20261214-0600|14.12.26 06:00 ВСВ", nullptr},
      {"compact, system 0", "/st/20261214-0600.info", 0, nullptr,
       "/st/20261214-0600.info не могу определить срок!!!"},
      {"compact, system 4", "/st/20261214-0600.info", 4, nullptr,
       "/st/20261214-0600.info не могу определить срок!!!"},
      {"no dash", "/st/ascent.info", 1, nullptr, "/st/ascent.info не могу определить срок!!!"},
      {"epoch", "/st/30.12.1899-00.00.info", 1, nullptr,
       "/st/30.12.1899-00.00.info не могу определить срок!!!"},
      {"impossible date", "/st/31.02.2026-06.00.info", 1, nullptr,
       "/st/31.02.2026-06.00.info не могу определить срок!!!"},
      {"year as written", "/st/14.12.26-06.00.info", 1, "14.12.26-06.00|14.12.26 06:00 ВСВ", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto c = Accept(row.path, row.system);
    EXPECT_EQ(c->label.value_or("<refused>"), row.label ? row.label : "<refused>");
    EXPECT_EQ(c->record->AscentPath, row.path);
    std::vector<std::string> expected;
    if (row.message) expected.push_back(row.message);
    EXPECT_EQ(c->dialogs.Texts(), expected);
  }
}

TEST(AcceptAscent, OtherExtensionsAreRefusedSilentlyAndLeaveTheRecord) {
  for (const char* path : {"/st/14.12.2026-06.00.KN4", "/st/14.12.2026-06.00.info.bak",
                           "/st/14.12.2026-06.00", "/st.info/README"}) {
    SCOPED_TRACE(path);
    auto c = Accept(path, 1);
    EXPECT_FALSE(c->label);
    EXPECT_EQ(c->record->AscentPath, "earlier");
    EXPECT_TRUE(c->dialogs.shown().empty());
  }
}

TEST(AcceptAscent, SetsTheTimesOfTheRecord) {
  auto rec = std::make_unique<SoundingRecord>();
  rec->SoundingSystem = 1;
  Settings st;
  st.SLOYLoc = true;
  st.SLOYYYGG = true;
  st.UTCBias = 3;
  ScriptedDialogs dialogs;
  ASSERT_TRUE(AcceptAscent("/st/14.12.2026-22.40.info", st, *rec, dialogs));
  EXPECT_EQ(Show(rec->LaunchTime), "2026-12-14 22:40:00");
  EXPECT_EQ(Show(rec->ObsTime), "2026-12-14 23:00:00");
  EXPECT_EQ(Show(rec->LayerTime), "2026-12-15 02:00:00");
}

}  // namespace
}  // namespace varsel
