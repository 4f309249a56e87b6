// The bulletin files of the upload: GTS line ends, WMO names, lock names.
#include <gtest/gtest.h>

#include "gts/bulletin_file.h"
#include "support/test_support.h"
#include "util/cp1251.h"

namespace varsel {
namespace {

TEST(GtsBulletinFile, EveryLineEndsInCrCrLf) {
  struct Case {
    const char* what;
    std::string mailed, file;
  };
  const Case cases[] = {
      {"mailed CR LF", "USRS01 RUSP 140600\r\nTTAA 64061 26063\r\nNNNN\r\n",
       "USRS01 RUSP 140600\r\r\nTTAA 64061 26063\r\r\nNNNN\r\r\n"},
      {"heading already CR CR LF", "USRS01 RUSP 140600\r\r\nTTAA 64061\r\n", "USRS01 RUSP 140600\r\r\nTTAA 64061\r\r\n"},
      {"bare LF and bare CR", "A\nB\rC\r\n", "A\r\r\nB\r\r\nC\r\r\n"},
      {"empty line kept", "A\r\n\r\nB\r\n", "A\r\r\n\r\r\nB\r\r\n"},
      {"last line without an end", "A\r\nNNNN", "A\r\r\nNNNN\r\r\n"},
      {"LF CR is two ends", "A\n\rB", "A\r\r\n\r\r\nB\r\r\n"},
      {"Windows-1251 text untouched", Win1251("СЛОЙ 26063\r\n"), Win1251("СЛОЙ 26063") + "\r\r\n"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GtsTextBulletin(c.mailed), c.file);
  }
}

TEST(GtsBulletinFile, NamesFollowTheDeskBufrPattern) {
  const DateTime created = test::At(2026, 12, 14, 6, 31, 5);
  struct Case {
    const char* what;
    GtsNameParts parts;
    const char* name;
  };
  const Case cases[] = {
      {"short", {"USRS01 RUSP 140600", "26063", "RUSP", true, created}, "A_USRS01RUSP140600_26063.txt"},
      {"short with BBB", {"USRS01 RUSP 140600 CCA", "26063", "RUSP", true, created}, "A_USRS01RUSP140600CCA_26063.txt"},
      {"long", {"UKRS01 RUSP 140600", "26063", "RUSP", false, created}, "A_UKRS01RUSP140600_C_RUSP_20261214063105_26063.txt"},
      {"heading with its line end", {"UXRS01 RUSP 140600\r\r\n", "26063", "RUSP", true, created}, "A_UXRS01RUSP140600_26063.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GtsBulletinFileName(c.parts), c.name);
  }
}

TEST(GtsBulletinFile, ANameTheHubCannotCarryIsRefused) {
  const DateTime created = test::At(2026, 12, 14, 6);
  const GtsNameParts cases[] = {
      {Win1251("СЛОЙ 26063"), "26063", "RUSP", true, created},  // a heading left in Cyrillic
      {"USRS01 RUSP/140600", "26063", "RUSP", true, created},   // would name a folder
      {"", "26063", "RUSP", true, created},
      {"USRS01 RUSP 140600", "26063", "RU\"SP", false, created},
  };
  for (const GtsNameParts& parts : cases) {
    SCOPED_TRACE(Cp1251ToUtf8(parts.heading));
    try {
      GtsBulletinFileName(parts);
      ADD_FAILURE() << "accepted";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Setting);
      EXPECT_EQ(e.text().rfind("Имя файла бюллетеня для узла ГСТ «A_", 0), 0u) << e.text();
    }
  }
  EXPECT_FALSE(IsGtsFileName(".."));
  EXPECT_FALSE(IsGtsFileName("a b"));
  EXPECT_FALSE(IsGtsFileName("a\r\nDELE b"));
  EXPECT_TRUE(IsGtsFileName("A_IUSS01RUSP140600_C_RUSP_20261214063105_26063_HR.bin"));
}

TEST(GtsBulletinFile, LockNames) {
  EXPECT_EQ(GtsLockName("A_X_26063.txt", GtsLock::Dot), ".A_X_26063.txt");
  EXPECT_EQ(GtsLockName("A_X_26063.txt", GtsLock::Tmp), "A_X_26063.txt.tmp");
}

}  // namespace
}  // namespace varsel
