// The check on the demo stations' ascents (TAE-3 with surface layer, and the profile) with
// their own TEMP parts files, and on those files made to belong to another ascent; the times
// and the BUFR-ВР offsets of a demo ascent made to run backwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "check/check.h"
#include "sounding/load.h"
#include "support/moment.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"

namespace varsel::test {
namespace {

struct DemoAscent {
  const char* info;  // under the source folder
  const char* kn4;
  uint8_t system;  // the demo stations' ARVK: 1 TAE-3 with surface layer, 3 profile
  DateTime launch, obs;
};

const std::vector<DemoAscent>& Demos() {
  static const std::vector<DemoAscent> demos = {
      {"demo/ascents/D0-05.30.info", "demo/ascents/D0-05.30.KN4", 1, At(2026, 12, 14, 5, 30), At(2026, 12, 14, 6)},
      {"demo/ascents/D1-17.30.info", "demo/ascents/D1-17.30.KN4", 1, At(2026, 12, 13, 17, 30), At(2026, 12, 13, 18)},
      {"demo-profile/ascents/D0-05.30.info", "demo-profile/ascents/D0-05.30.KN04", 3, At(2026, 12, 14, 5, 30), At(2026, 12, 14, 6)},
      {"demo-profile/ascents/D1-17.30.info", "demo-profile/ascents/D1-17.30.KN4", 3, At(2026, 12, 13, 17, 30), At(2026, 12, 13, 18)},
  };
  return demos;
}

struct Loaded {
  std::vector<TLevel> levels;
  AscentToCheck ascent;
  std::string kn4;
};

Loaded Load(const DemoAscent& d) {
  Loaded out;
  auto rec = std::make_unique<SoundingRecord>();
  rec->AscentPath = std::string(VARSEL_SOURCE_DIR) + "/" + d.info;
  rec->SoundingSystem = d.system;
  rec->StationIndText = "26063";
  rec->StationInd = 26063;
  ScriptedDialogs dialogs;
  ReadOptions options;
  options.wideLevels = &out.levels;
  EXPECT_TRUE(LoadSounding(*rec, options, dialogs)) << d.info;
  out.kn4 = ReadBytes(std::string(VARSEL_SOURCE_DIR) + "/" + d.kn4);
  out.ascent.stationIndText = "26063";
  out.ascent.stationLat = 59.95;
  out.ascent.stationLon = 30.70;
  out.ascent.launchTime = d.launch;
  out.ascent.obsTime = d.obs;
  out.ascent.wigosId = "0-20000-0-26063";
  return out;
}

std::string Lines(const CheckReport& r) {
  std::string s;
  for (const Finding& f : r.findings) s += "  " + FindingLine(f) + "\n";
  return s;
}

bool Has(const CheckReport& r, const std::string& check, const std::string& text) {
  for (const Finding& f : r.findings) {
    if (f.severity == Severity::Error && f.check == check && f.text.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(DemoAscents, CheckWithoutErrorsAndTheirPartsFileMatches) {
  for (const DemoAscent& d : Demos()) {
    Loaded l = Load(d);
    ASSERT_FALSE(l.levels.empty()) << d.info;
    l.ascent.levels = l.levels;
    l.ascent.tempParts = l.kn4;
    const CheckReport r = CheckAscent(l.ascent);
    EXPECT_EQ(r.errors(), 0) << d.info << ":\n" << Lines(r);
    std::printf("[ demo ] %s: %s\n%s", d.info, SummaryLine(r).c_str(), Lines(r).c_str());
  }
}

// The commonest hand error: the parts file left over from another ascent.
TEST(DemoAscents, PartsFileOfAnotherAscentIsAnError) {
  const Loaded today = Load(Demos()[0]);
  const Loaded yesterday = Load(Demos()[1]);
  struct Case {
    const char* name;
    std::string kn4;
    const char* says;
  };
  std::string otherStation = today.kn4;
  for (size_t at = 0; (at = otherStation.find(" 26063 ", at)) != std::string::npos; at += 7) {
    otherStation.replace(at, 7, " 26064 ");
  }
  std::string other500 = today.kn4;
  other500.replace(other500.find("50536 31757"), 11, "50542 26557");  // yesterday's 500 hPa
  const std::vector<Case> cases = {
      {"yesterday's file", yesterday.kn4, "TTAA: день и срок 13 число 18 ч, в выпуске 14 число 6 ч"},
      {"another station's file", otherStation, "индекс станции 26064, в выпуске 26063"},
      {"another 500 hPa", other500, "TTAA 500 гПа: высота 5420"},
  };
  for (const Case& c : cases) {
    AscentToCheck a = today.ascent;
    a.levels = today.levels;
    a.tempParts = c.kn4;
    const CheckReport r = CheckAscent(a);
    EXPECT_TRUE(Has(r, "temp_parts", c.says)) << c.name << ":\n" << Lines(r);
    EXPECT_TRUE(Has(r, "temp_parts", "файл KN4 другого выпуска?")) << c.name;
  }
}

TEST(DemoAscents, TimesGoingBackwardsAreErrorsOfTimeAndHiRes) {
  Loaded l = Load(Demos()[2]);  // the profile carries every level's time
  std::vector<TLevel> levels = l.levels;
  size_t k = 0;
  for (size_t i = 1; i + 1 < levels.size(); ++i) {
    if (Present(levels[i].Time) && levels[i].Time > 300) {
      k = i;
      break;
    }
  }
  ASSERT_GT(k, 0u);
  std::swap(levels[k].Time, levels[k + 1].Time);
  levels[k].Time += 20;  // the later level now reads earlier than the one below
  l.ascent.levels = levels;
  const CheckReport r = CheckAscent(l.ascent);
  bool time = false, hires = false;
  for (const Finding& f : r.findings) {
    if (f.severity != Severity::Error || !f.pressure || *f.pressure != levels[k + 1].Pressure) continue;
    time = time || f.check == "time";
    hires = hires || f.check == "hires";
  }
  EXPECT_TRUE(time && hires) << Lines(r);
}

}  // namespace
}  // namespace varsel::test
