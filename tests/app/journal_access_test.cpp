// The journal access point's readings that every caller shares: the stale age of a "sending"
// row, and the product key of a row against an ascent seen in a folder.
#include "app/journal_access.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fixed_clock.h"
#include "support/moment.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"

namespace varsel {
namespace {

TEST(JournalAccessReadings, StaleAgeOfASendingRow) {
  const struct {
    int setting;
    int want;
  } cases[] = {{0, 60}, {-5, 60}, {1, 1}, {30, 30}, {600, 600}, {100000, 86400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(StaleSendingSeconds(c.setting), c.want);
  }
}

TEST(JournalAccessReadings, ProductKeyOfARowAndOfAnAscent) {
  JournalEntry row;
  row.station = "26063";
  row.ascent = "14.12.2026-05.30.info";
  row.obsTime = test::At(2026, 12, 14, 6, 0);
  row.product = "BUFR-ВР";
  // An observation time computed from the name, a hair off the stored whole second.
  const DateTime computed = test::At(2026, 12, 14, 5, 30) + 0.5 / 24.0 + 1e-9;
  EXPECT_EQ(KeyOfRow(row), KeyOfAscent("26063", "14.12.2026-05.30.info", computed, Product::BufrHiRes));
  EXPECT_NE(KeyOfRow(row), KeyOfAscent("26063", "14.12.2026-05.30.info", computed, Product::BufrABCD));
  row.bbb = "CCA";  // a correction is another product for the watcher
  EXPECT_NE(KeyOfRow(row), KeyOfAscent("26063", "14.12.2026-05.30.info", computed, Product::BufrHiRes));
}

// Whether a send could use the journal now, as the status asks it: a fresh folder that can take
// the journal is fine and is left as it was (no journal made, no probe left); a folder that is
// not there, or a damaged file, is not.
TEST(JournalAccessReadings, UnusableNamesWhyAndChangesNothing) {
  test::TempDir dir;
  ScriptedDialogs dialogs;
  FixedClock clock(test::At(2026, 12, 14, 8, 0));
  {
    JournalAccess fresh(dir / "journal.sqlite", dialogs, clock);
    EXPECT_FALSE(fresh.Unusable().has_value());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  {
    JournalAccess away(dir / "gone/journal.sqlite", dialogs, clock);
    const std::optional<VarselError> why = away.Unusable();
    ASSERT_TRUE(why.has_value());
    EXPECT_EQ(why->kind(), ErrorKind::InputOutput);
  }
  {
    const std::string damaged = dir / "damaged.sqlite";
    test::WriteBytes(damaged, std::string(4096, 'x'));
    JournalAccess access(damaged, dialogs, clock);
    const std::optional<VarselError> why = access.Unusable();
    ASSERT_TRUE(why.has_value());
    EXPECT_NE(why->text().find(damaged), std::string::npos) << why->text();
    EXPECT_EQ(test::ReadBytes(damaged), std::string(4096, 'x'));
  }
  EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
}  // namespace varsel
