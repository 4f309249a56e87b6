// The observation time read back from a bulletin file: what publish-wis2 announces when it is
// not given the ascent.
#include "bufr/bulletin_reader.h"

#include <gtest/gtest.h>

#include "encoder_fixtures.h"

namespace varsel {
namespace {

using test::Dec14;

TEST(BulletinReader, ObservationTimeOfSectionOne) {
  auto rec = test::ExampleStation();
  // A time with minutes and seconds, and the last day of a leap February, show every field.
  for (DateTime obs : {Dec14(12 * 3600), Dec14(23 * 3600 + 59 * 60 + 58), test::At(2024, 2, 29, 0, 30)}) {
    SCOPED_TRACE(obs);
    rec->ObsTime = obs;
    const std::string file = BuildBulletinFile(*rec, test::ExampleEnvelope());
    const std::optional<DateTime> t = BulletinObservationTime(file);
    ASSERT_TRUE(t);
    EXPECT_NEAR(*t, obs, 0.5 / 86400);
    EXPECT_EQ(BulletinObservationTime(BuildBufrMessage(*rec, test::ExampleEnvelope())), t);
  }
}

TEST(BulletinReader, NothingFromAFileThatIsNotOneOfOurs) {
  auto rec = test::ExampleStation();
  const std::string file = BuildBulletinFile(*rec, test::ExampleEnvelope());
  const size_t at = file.find("BUFR");
  ASSERT_NE(at, std::string::npos);
  std::string edition3 = file, badMonth = file;
  edition3[at + 7] = 3;
  badMonth[at + 8 + 17] = 13;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no message", "\x01\r\r\n042\r\r\nIUSD01 XXXX 141200\r\r\n\r\r\n\x03"},
      {"cut inside Section 1", file.substr(0, at + 20)},
      {"edition 3", edition3},
      {"month 13", badMonth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(BulletinObservationTime(c.bytes));
  }
}

}  // namespace
}  // namespace varsel
