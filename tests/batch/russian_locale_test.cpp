// A station's desktop runs ru_RU.UTF-8, whose decimal separator is a comma, and a Qt window
// switches the whole process to it. The start-up reading and the BUFR product run must give the
// same bulletin under it as under "C": the station's position and heights included.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <sstream>

#include "app/window_model.h"
#include "batch/batch.h"
#include "station/clock.h"
#include "support/bufr_decode.h"
#include "support/fake_window_view.h"
#include "support/locale_guard.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/inifile.h"

namespace fs = std::filesystem;

namespace varsel {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// The demo station with a fraction in every real number of [Station], its today-ascent dated
// 14.12.2026.
struct FractionStation {
  test::TempDir dir;
  std::string info;
  FractionStation() {
    const std::string demo = std::string(VARSEL_SOURCE_DIR) + "/demo/";
    WriteBytes(dir / "OSTREL.CNF", ReadBytes(demo + "OSTREL.CNF"));
    WriteBytes(dir / "ASCVAR.CNF", ReadBytes(demo + "ASCVAR.CNF"));
    IniFile cnf(dir / "OSTREL.CNF");
    cnf.WriteString("Station", "StationLat", "59.95");
    cnf.WriteString("Station", "StationLon", "30.70");
    cnf.WriteString("Station", "StationBarometerHeight", "78.4");
    cnf.WriteString("Station", "StationGroundHeight", "74.2");
    cnf.WriteString("Station", "StationRSReleaseHeight", "75.6");
    cnf.WriteString("OPTIONS", "SendingBUFRPath", "");
    cnf.WriteString("OPTIONS", "Src", dir.path());
    cnf.Save();
    for (const auto& e : fs::directory_iterator(demo + "ascents")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("D0-", 0) == 0) {
        WriteBytes(dir / ("ascents/14.12.2026-" + name.substr(3)), ReadBytes(e.path().string()));
      }
    }
    info = dir / "ascents/14.12.2026-05.30.info";
  }
};

// varsel-batch bufr-abcd in this process: the bulletin's bytes.
std::string BatchBulletin(const FractionStation& s) {
  std::ostringstream out, err;
  const int status = RunBatch({"--home", s.dir.path(), "bufr-abcd", s.info}, "", out, err);
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_EQ(err.str(), "");
  const std::string path = out.str().substr(0, out.str().find('\n'));
  return path.empty() ? std::string() : ReadBytes(path);
}

// The window's model: start-up reading, ascent choice, then the BUFR-ABCD product.
std::string WindowBulletin(const FractionStation& s) {
  ScriptedDialogs dialogs;
  SystemClock clock;
  FakeWindowView view;
  MainWindowModel model(s.dir.path(), dialogs, clock, view);
  EXPECT_TRUE(model.FormCreate());
  view.nextChoice = s.info;
  model.btnAscentClick();
  EXPECT_TRUE(model.AscentSelected());
  EXPECT_TRUE(dialogs.shown().empty());
  const std::optional<BufrProduct> made = model.dispatcher().MakeBufr(
      {Product::BufrABCD, {}, model.RaRaPosition(), model.settings.NNN}, model.record());
  EXPECT_TRUE(made && made->ready);
  return made && made->ready ? ReadBytes(made->path) : std::string();
}

// A decoded value, to the precision of its BUFR scale (ecCodes multiplies by 10^-scale).
void ExpectValue(const test::DecodedBufr& d, const char* key, double expected) {
  const std::optional<double> got = d.Get(key);
  ASSERT_TRUE(got.has_value()) << key;
  EXPECT_NEAR(*got, expected, 1e-9) << key;
}

TEST(RussianLocale, StartupAndBufrRunGiveTheBytesOfTheCLocale) {
  const std::string reference = BatchBulletin(FractionStation());
  ASSERT_FALSE(reference.empty());
  const test::DecodedBufr decoded =
      test::DecodeBufrMessage(test::SplitBulletin(reference).message);
  ExpectValue(decoded, "latitude", 59.95);
  ExpectValue(decoded, "longitude", 30.7);
  ExpectValue(decoded, "heightOfStationGroundAboveMeanSeaLevel", 74.2);
  ExpectValue(decoded, "heightOfBarometerAboveMeanSeaLevel", 78.4);
  ExpectValue(decoded, "height", 76);  // whole metres

  VARSEL_UNDER_RUSSIAN_LOCALE();
  ASSERT_EQ(std::localeconv()->decimal_point, std::string(","));
  struct Path {
    const char* name;
    std::string (*bulletin)(const FractionStation&);
  } paths[] = {{"varsel-batch", BatchBulletin}, {"window model", WindowBulletin}};
  for (const Path& p : paths) {
    SCOPED_TRACE(p.name);
    const std::string bytes = p.bulletin(FractionStation());
    EXPECT_EQ(bytes, reference);
    // Decoded here as well, under the comma: the decoder's own numbers must not suffer either.
    const test::DecodedBufr got = test::DecodeBufrMessage(test::SplitBulletin(bytes).message);
    ExpectValue(got, "latitude", 59.95);
    ExpectValue(got, "longitude", 30.7);
    ExpectValue(got, "heightOfBarometerAboveMeanSeaLevel", 78.4);
  }
}

}  // namespace
}  // namespace varsel
