// The demo stations' TEMP and layer files compose every bulletin without a message, through
// the extensions their sounding systems look for.
#include <gtest/gtest.h>

#include <string>

#include "bulletins/compose.h"
#include "station_fixture.h"

namespace varsel {
namespace {

TEST(DemoFiles, EveryBulletinComposes) {
  struct Row {
    const char* ascent;  // relative to the source tree, without extension
    int system;
    int code;            // a radiosonde other than the one in the file
    const char* group;   // the 31313 group of TTBB after the correction
  } rows[] = {
      {"demo/ascents/D0-05.30", 1, 27, "31313 52703"},
      {"demo/ascents/D1-17.30", 1, 27, "31313 52703"},
      {"demo-profile/ascents/D0-05.30", 3, 29, "31313 52903"},
      {"demo-profile/ascents/D1-17.30", 3, 29, "31313 52903"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ascent);
    test::Station s;
    s.rec->SoundingSystem = static_cast<uint8_t>(r.system);
    s.rec->AscentPath = std::string(VARSEL_SOURCE_DIR) + "/" + r.ascent + ".info";
    for (int part = 1; part <= 4; ++part) {
      SCOPED_TRACE(part);
      ComposedMail m = ComposeTempPart(part, r.code, s.st, *s.rec, "", s.dialogs);
      EXPECT_EQ(m.outcome, ComposeOutcome::Composed);
      if (part == 2) {
        EXPECT_NE(m.body.find(r.group), std::string::npos);
      }
    }
    ComposedMail m = ComposeLayerBulletin(s.st, *s.rec, "");
    EXPECT_EQ(m.outcome, ComposeOutcome::Composed);
    EXPECT_TRUE(s.dialogs.Texts().empty());
  }
}

}  // namespace
}  // namespace varsel
