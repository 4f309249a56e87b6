// The journal access point's readings that every caller shares: the stale age of a "sending"
// row, and the product key of a row against an ascent seen in a folder.
#include "app/journal_access.h"

#include <gtest/gtest.h>

#include "support/moment.h"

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

}  // namespace
}  // namespace varsel
