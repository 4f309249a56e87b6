// An ascent denser than 3 09 052's 2,000 levels: the choice of the levels kept, and the demo's
// 4,500-level ascent in BUFR-AB (reaching 100 hPa) and BUFR-ABCD (every marked level and the
// top), both read back by ecCodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bufr/product_run.h"
#include "support/bufr_decode.h"
#include "support/fixed_clock.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"

namespace varsel {
namespace {

using test::At;

// Only Sig is filled and the other members keep their defaults, so the expected choice in the rows
// below rests on the marks and on a level's place in the list.
TLevel Marked(uint32_t sig) {
  TLevel l;
  l.Sig = sig;
  return l;
}

// Marked levels and the top take their places first, and the unmarked ones share what is left,
// spread over the ascent. In the second row marks 0 and 4 and top 9 leave two of the five places
// for the seven unmarked levels 1, 2, 3, 5, 6, 7 and 8, and the second and sixth of them, 2 and 7,
// are kept.
TEST(ReducedLevels, KeepsTheMarkedAndTheTopAndSpreadsTheRest) {
  const TLevel plain;
  struct Row {
    const char* name;
    std::vector<TLevel> levels;
    size_t capacity;
    std::vector<size_t> kept;
  } rows[] = {
      {"within the capacity: every level", {Marked(sfSurface), plain, plain}, 3, {0, 1, 2}},
      {"surface, a standard level and the top, two of seven unmarked between",
       {Marked(sfSurface), plain, plain, plain, Marked(sfStandard), plain, plain, plain, plain,
        plain},
       5, {0, 2, 4, 7, 9}},
      {"every kind of mark is a mark",
       {Marked(sfSurface), plain, Marked(sfSigTemp), plain, Marked(sfSigHum), plain,
        Marked(sfSigWindDir), Marked(sfSigWindSpeed), plain, Marked(sfTropopause),
        Marked(sfMaxWind), Marked(sfFixedHeight), Marked(sfWindTop), plain},
       11, {0, 2, 4, 6, 7, 9, 10, 11, 12, 13, 5}},
      {"a TAE-3 line without marks is plain, its wind bits notwithstanding; with the wind top "
       "it is marked",
       {Marked(sfSurface), Marked(sfSigWindDir | sfSigWindSpeed | sfUnmarked),
        Marked(sfSigWindDir | sfSigWindSpeed | sfUnmarked | sfWindTop),
        Marked(sfSigWindDir | sfSigWindSpeed | sfUnmarked),
        Marked(sfSigWindDir | sfSigWindSpeed | sfUnmarked), plain},
       4, {0, 2, 3, 5}},
      {"more marked levels than room: the main marks and the top stay, the others thinned",
       {Marked(sfSurface), Marked(sfSigTemp), Marked(sfSigTemp), Marked(sfSigTemp),
        Marked(sfStandard), Marked(sfSigTemp), Marked(sfSigTemp)},
       4, {0, 3, 4, 6}},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A row may list its marked levels first and the filler last, as the third one does with 5,
    // while the result is expected in ascent order. Sorting in place is why the loop takes each
    // Row by non-const reference.
    std::sort(r.kept.begin(), r.kept.end());
    EXPECT_EQ(ReducedLevels(r.levels, r.capacity), r.kept);
  }
}

TEST(ReducedLevels, TheNoticeSaysHowTheRestWasTaken) {
  // Of 4,500 levels 500 are kept in any case, so 4,000 compete for the other 1,500 places: one in
  // 2.67, worded as a range of 2 to 3. In the second case 2,200 compete for 1,100, exactly every
  // second one, so a single number stands there.
  EXPECT_EQ(ReductionNotice(4500, 2000, 500, "BUFR-ABCD"),
            "Уровней 4500: в BUFR-ABCD взяты все стандартные и особые и каждый 2–3-й, всего 2000");
  EXPECT_EQ(ReductionNotice(3100, 2000, 900, "BUFR-AB"),
            "Уровней 3100: в BUFR-AB взяты все стандартные и особые и каждый 2-й, всего 2000");
}

// The demo's 4,500-level ascent (profile, system 3) made as the dispatcher makes it.
struct DemoDenseAscent {
  test::TempDir dir;
  std::unique_ptr<SoundingRecord> rec = std::make_unique<SoundingRecord>();
  ScriptedDialogs dialogs;
  FixedClock clock{At(2026, 12, 14, 12, 3, 7)};
  BufrRequest request;

  DemoDenseAscent() {
    rec->StationInd = 26063;
    rec->StationIndText = "26063";
    rec->StationLat = 59.95;
    rec->StationLon = 30.70;
    rec->StationBarometerHeight = 78;
    rec->StationGroundHeight = 78;
    rec->StationRSReleaseHeight = 78;
    rec->Center = 4;
    rec->SoundingSystem = 3;
    // Only a .prof.1 file is put into the folder below, and this .info is not created. The two
    // share a base name, which has to stay the same for the readers to find the profile.
    rec->AscentPath = dir / "14.12.2026-11.30.info";
    rec->LaunchTime = At(2026, 12, 14, 11, 30, 0);
    rec->ObsTime = At(2026, 12, 14, 12, 0, 0);
    request.envelope.BufrHeading = "IUSD01 RUMS 141200";
    request.envelope.BufrSeqNum = "017";
    test::WriteBytes(dir / "14.12.2026-11.30.prof.1",
                     test::ReadBytes(test::Fixture("../demo-profile/ascents/D0-11.30.prof.1")));
  }
  // Every level the readers give for `kind`, without the 2,000-level record.
  std::vector<TLevel> AllLevels(BufrKind kind) {
    std::vector<TLevel> levels;
    ReadOptions options{kind == BufrKind::AB, 0};
    options.wideLevels = &levels;
    // Loading works on a copy, so that rec reaches MakeBufrProduct just as the constructor left
    // it.
    SoundingRecord copy = *rec;
    EXPECT_TRUE(LoadSounding(copy, options, dialogs));
    return levels;
  }
};

TEST(DenseAscent, BufrAbReaches100hPaAndBufrAbcdKeepsEveryMarkedLevelAndTheTop) {
  for (BufrKind kind : {BufrKind::AB, BufrKind::ABCD}) {
    const bool ab = kind == BufrKind::AB;
    SCOPED_TRACE(ab ? "BUFR-AB" : "BUFR-ABCD");
    DemoDenseAscent run;
    run.request.kind = kind;
    const std::vector<TLevel> all = run.AllLevels(kind);
    // Guards the premise: with 2,000 levels or fewer there would be nothing to thin out, and the
    // checks below would prove little.
    ASSERT_GT(all.size(), 2000u);
    const BufrProduct product = MakeBufrProduct(run.request, *run.rec, run.dialogs, run.clock);
    ASSERT_TRUE(product.ready) << (product.failure ? ErrorLine(*product.failure) : "");
    EXPECT_EQ(run.dialogs.Texts(), std::vector<std::string>{});  // nothing shown, nothing cut
    EXPECT_EQ(product.levelCount, 2000);
    EXPECT_EQ(product.ascentLevelCount, all.size());
    // The step named between the two checked ends of the notice depends on how many levels are
    // marked, so it is left out of the comparison.
    const std::string start = "Уровней " + std::to_string(all.size()) + ": в " +
                              (ab ? "BUFR-AB" : "BUFR-ABCD") +
                              " взяты все стандартные и особые и каждый ";
    EXPECT_TRUE(product.notice.starts_with(start)) << product.notice;
    EXPECT_TRUE(product.notice.ends_with(", всего 2000")) << product.notice;

    const test::DecodedBulletin b = test::DecodeBulletinFile(product.path);
    EXPECT_EQ(b.bufr.diagnostics, "");
    const std::vector<test::DecodedLevel> coded = b.bufr.Levels();
    ASSERT_EQ(coded.size(), 2000u);
    // Every marked level and the top, in the order of the ascent: its pressure (coded to
    // 10 Pa) and height (to 1 gpm); neighbours of a dense ascent differ in both.
    auto same = [](const test::DecodedLevel& c, const TLevel& l) {
      // Half a coding step either way plus a little for floating-point error: 5 Pa of a 10 Pa
      // step, 0.5 of 1 gpm. TLevel holds hPa, hence the factor 100.
      return std::fabs(*c.pressure - l.Pressure * 100.0) <= 5.01 &&
             std::fabs(*c.geopotentialHeight - l.Height) <= 0.51;
    };
    // This index only moves forward, so a marked level coded out of ascent order finds no match
    // and the search runs off the end.
    size_t at = 0;
    size_t marked = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].Sig == 0 && i + 1 != all.size()) continue;
      ++marked;
      while (at < coded.size() && !same(coded[at], all[i])) ++at;
      ASSERT_LT(at, coded.size()) << "level " << i << " at " << all[i].Pressure << " hPa is missing";
    }
    EXPECT_GT(marked, 16u);  // the standard levels at least
    if (ab) {
      EXPECT_NEAR(*coded.back().pressure, 10000.0, 5.01);  // 100 hPa, where BUFR-AB ends
    } else {
      // Here the last coded level has to be the top of the whole ascent, where the other branch
      // stops at 100 hPa.
      EXPECT_NEAR(*coded.back().pressure, all.back().Pressure * 100.0, 5.01);
      EXPECT_LT(all.back().Pressure, 100.0f);  // the stratosphere is there
    }
  }
}

}  // namespace
}  // namespace varsel
