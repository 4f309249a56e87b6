// A station configured from the OSTREL.CNF fixture, with one ascent in a private folder.
#include "station_fixture.h"

#include <gtest/gtest.h>

#include "station/config.h"

namespace varsel::test {

// A test station is built by running the real start-up reading on a fixture configuration, then
// pointing the record at one ascent in a temporary folder. The ascent's fields are set after
// ReadStartup, which also receives the record, so these values are the ones that stand. Put and
// PutFixture later add files beside the empty .info file.
Station::Station() {
  StartupResult r = ReadStartup(Fixture("bulletins/data/"), At(2026, 12, 14, 6, 40), st, *rec,
                                dialogs);
  EXPECT_EQ(r.outcome, StartupOutcome::Ok);
  EXPECT_TRUE(dialogs.shown().empty());
  rec->AscentPath = dir / "14.12.2026-05.30.info";
  rec->LaunchTime = At(2026, 12, 14, 5, 30);
  rec->ObsTime = At(2026, 12, 14, 6);
  rec->LayerTime = At(2026, 12, 14, 9);
  WriteBytes(rec->AscentPath, "");
}

std::string Station::File(const std::string& ext) const { return dir / ("14.12.2026-05.30" + ext); }

void Station::Put(const std::string& ext, const std::string& bytes) const {
  WriteBytes(File(ext), bytes);
}

void Station::PutFixture(const std::string& ext, const std::string& fixture) const {
  Put(ext, ReadBytes(Fixture("bulletins/data/" + fixture)));
}

void Station::Unframed() {
  // Only these strings are cleared; flags such as SLOYNoIndex keep their configured values. A new
  // framing setting must be added to this list, or it will show up in bodies expected to be bare.
  for (std::string* s : {&st.AHead, &st.BHead, &st.CHead, &st.DHead, &st.ASecHead, &st.BSecHead,
                         &st.CSecHead, &st.DSecHead, &st.TEMPSep, &st.TEMPTail, &st.SLOYHEAD,
                         &st.SloySecHead, &st.SLOYSep, &st.SlOYTail}) {
    s->clear();
  }
}

}  // namespace varsel::test
