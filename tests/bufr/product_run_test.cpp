// BUFR product run: the WMO file names, the question about a file of the same data with every
// answer, the route by sounding system (checked end to end through ecCodes), and the error box.
#include "bufr/product_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "support/bufr_decode.h"
#include "support/fixed_clock.h"
#include "support/scripted_dialogs.h"
#include "util/fileio.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/datetime.h"

namespace varsel {
namespace {

using Kind = ScriptedDialogs::Kind;

using test::At;

// Names are relative to the product_run fixture folder, and the bytes are read apart from the
// extension a test stores them under: wide.tae3 is put as ".tae3" for system 1 and as ".tae03" for
// system 4.
std::string Data(const std::string& name) {
  return test::ReadBytes(test::Fixture("bufr/data/product_run/" + name));
}

// An ascent folder of station 26063 and a request as the dispatcher makes it.
struct ProductRun {
  // The run owns its folder, so tests can count entries and check that files are absent without
  // allowing for anything but what they put there themselves.
  test::TempDir dir;
  std::unique_ptr<SoundingRecord> rec = std::make_unique<SoundingRecord>();
  ScriptedDialogs dialogs;
  // This instant supplies the 14-digit stamp of a long file name: 2026-12-14 06:03:07 becomes
  // 20261214060307. Changing it means changing kLongName and the long names in FileNames.
  FixedClock clock{At(2026, 12, 14, 6, 3, 7)};

  // Sets what the tests share and leaves SoundingSystem to them. ShortName is left at the record's
  // default, which FailuresBelowTheRun and ErrorBoxShowsTheKind count on to get the short file
  // name.
  ProductRun() {
    rec->StationInd = 26063;
    rec->StationIndText = "26063";
    rec->StationLat = 59.95;
    rec->StationLon = 30.70;
    rec->StationBarometerHeight = 78;
    rec->StationGroundHeight = 78;
    rec->StationRSReleaseHeight = 78;
    rec->Center = 4;
    rec->CCCC = "RUMS";
    // Put() writes its data files under this same stem, "14.12.2026-05.30". The stem has dots of
    // its own, so the two literals have to be changed together.
    rec->AscentPath = dir / "14.12.2026-05.30.info";
    rec->LaunchTime = At(2026, 12, 14, 5, 30, 0);
    rec->ObsTime = At(2026, 12, 14, 6, 0, 0);
    // The bulletin carries this heading with its blanks, while the file name has it compacted to
    // IUSD01RUMS140600.
    request.envelope.BufrHeading = "IUSD01 RUMS 140600";
    request.envelope.BufrSeqNum = "017";
    // Serves the TAE-3 runs, where it must come back from the message. Tests that load a profile
    // put 0 here instead, so that the profile's 88 is used without a question.
    request.RadiosondeType = 27;
  }
  // The extension comes with its dot and is appended to the stem as it stands, so a double one
  // such as ".prof.1" works too.
  void Put(const std::string& ext, const std::string& bytes) {
    test::WriteBytes(dir / ("14.12.2026-05.30" + ext), bytes);
  }
  // Keeps the whole product and returns just its ready flag, because tests also look at the path
  // after a refusal. Answers must be queued in dialogs before the call, as the questions are asked
  // inside it.
  bool Make() {
    product = MakeBufrProduct(request, *rec, dialogs, clock);
    return product.ready;
  }
  BufrRequest request;
  BufrProduct product;
};

// Built from the default heading and station of ProductRun: compacted heading, then station index.
const std::string kShortName = "A_IUSD01RUMS140600_26063.bin";
// The long form puts "_C_", the CCCC of the record and the clock's stamp between the heading and
// the station index.
const std::string kLongName = "A_IUSD01RUMS140600_C_RUMS_20261214060307_26063.bin";

// One expected level: pressure hPa, height gpm, temperature and dew point in degrees Celsius,
// wind (nullopt when the message must carry it as missing) and the 0 08 042 flags.
struct Lvl {
  double p, h;
  std::optional<double> t, td, dir, speed;
  // Compared as one whole number, so a single extra or absent bit fails the level.
  unsigned flags;
};
// Stands for "missing" in the tables below, and also serves as the empty branch of the
// conditionals in ExpectLevels, where it converts to an empty optional.
const std::nullopt_t X = std::nullopt;

// The narrow table with its ".GLAYER" merged in: the layer line at the surface pressure is
// dropped, the others fall between the table's levels by pressure; the wind top moves up with
// every insertion below it (the 100 hPa level), and the level above it has no wind.
const std::vector<Lvl> kNarrow = {
    {1012.4, 78, -4.8, -6.2, 210, 3, 0x23800},     {1006.3, 128, -5.2, -6.7, 215, 4, 0x2},
    {1000.2, 178, -5.6, -7.2, 220, 5, 0x2},        {988.1, 278, -6.3, -8.1, 360, 5, 0x2},
    {976.2, 378, -6.9, -8.8, X, X, 0x2},           {964.5, 478, -7.4, -9.4, 228, 6, 0x2},
    {955.0, 500, -7.0, -9.0, 230, 6, 0x2},         {925.0, 800, -9.0, -11.5, 360, 5, 0x12000},
    {850.0, 1480, -13.5, -16.5, 250, 9, 0x10000},  {230.0, 10900, -60.0, -68.0, 265, 35, 0x8000},
    {100.0, 16000, -58.0, -67.0, 270, 20, 0x10012}, {50.0, 20500, -55.0, -65.0, X, X, 0x10000},
};

// The wide table with its ".GROUND": a humidity of 100 in the layer, a layer line without
// temperature, one without temperature and wind (dropped), speed 350 and the speed veto.
const std::vector<Lvl> kWide = {
    {1012.4, 78, -4.8, -6.2, 210, 3, 0x23800},      {1008.5, 108, -5.0, -6.4, 212, 3, 0x2},
    {1006.2, 128, -5.2, -5.2, 360, 4, 0x2},         {1000.0, 110, -5.3, -6.8, 215, 4, 0x10000},
    {994.3, 228, X, X, 218, 5, 0x2},                {970.9, 428, -6.8, -8.7, 226, 6, 0x2},
    {955.0, 500, -7.0, -9.0, 230, 6, 0x1002},       {850.0, 1480, -13.5, -16.5, 250, 9, 0x12000},
    {230.0, 10900, -60.0, X, 265, 35, 0x8010},      {100.0, 16000, -58.0, X, X, X, 0x10002},
    {50.0, 20500, -55.0, X, X, X, 0x10000},
};

// The profile: times and sonde positions present, the wind top on the maximum-wind level.
const std::vector<Lvl> kProfile = {
    {1012.4, 78, -4.8, -6.2, 210, 3, 0x23800},      {962.3, 500, -7.4, -9.6, 230, 6, 0x2002},
    {850.0, 1450, -13.2, -16.2, 360, 12, 0x10000},  {700.0, 3010, -23.0, -29.0, 250, 15.5, 0x14810},
    {500.0, 5570, -38.4, -47.9, X, X, 0x18000},
};

// Missing is a value to be checked here, not a gap to be skipped: an expected nullopt fails when
// the message has a number, and an expected number fails when the message has none.
void ExpectNear(const std::optional<double>& got, const std::optional<double>& want,
                double tolerance, const char* what) {
  if (!want) {
    EXPECT_FALSE(got.has_value()) << what << " should be missing, is " << got.value_or(0);
    return;
  }
  // A fatal assertion, because the next line dereferences the value. It leaves only this helper,
  // so the caller goes on to compare the other elements of the level.
  ASSERT_TRUE(got.has_value()) << what << " is missing";
  EXPECT_NEAR(*got, *want, tolerance) << what;
}

// Compares by position, so the order of levels in the message matters as well as their values. The
// table's units are converted to those of the message on the way.
void ExpectLevels(const test::DecodedBufr& bufr, const std::vector<Lvl>& want, bool profile) {
  const auto levels = bufr.Levels();
  // Stops here on a different count, since the loop indexes both lists with the same i.
  ASSERT_EQ(levels.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(i));
    const auto& got = levels[i];
    const Lvl& w = want[i];
    // hPa to Pa: 1012.4 is expected as 101240, within half a pascal.
    ExpectNear(got.pressure, w.p * 100, 0.5, "pressure");
    ExpectNear(got.geopotentialHeight, w.h, 0.5, "height");
    // Degrees Celsius to kelvin: -4.8 is expected as 268.35. The tolerance is half of the 0.01 K
    // coding step with a little room for floating-point error. A missing temperature must stay
    // missing and not turn into 273.15.
    ExpectNear(got.airTemperature, w.t ? std::optional(*w.t + 273.15) : X, 0.006, "temperature");
    ExpectNear(got.dewpointTemperature, w.td ? std::optional(*w.td + 273.15) : X, 0.006,
               "dew point");
    // The difference is not taken round the circle: where the table says 360, a decoded 0 fails.
    ExpectNear(got.windDirection, w.dir, 0.5, "wind direction");
    ExpectNear(got.windSpeed, w.speed, 0.05, "wind speed");
    // The flags are integers, so a tolerance of 0.5 demands equality: 0x23800 must be read back as
    // 145408.
    ExpectNear(got.significance, static_cast<double>(w.flags), 0.5, "significance");
    // Only the profile knows the time since launch and where the sonde was.
    EXPECT_EQ(got.timePeriod.has_value(), profile);
    // Presence alone is compared, on each level: a profile must carry the displacement everywhere,
    // and a TAE-3 table nowhere.
    EXPECT_EQ(got.latitudeDisplacement.has_value(), profile);
  }
}

// Systems 0, 1, 4, 6 and 7 take a TAE-3 table with its layer file, and 2, 3 and 5 a profile. Two
// differ in the extension they read: 4 wants ".tae03" and 5 wants ".prof.1". Both forms of the
// file name occur in each of the two groups.
TEST(MakeBufrProduct, EverySoundingSystemWritesItsBulletin) {
  struct Row {
    int system;
    bool shortName;
    std::vector<std::pair<std::string, std::string>> files;  // extension, fixture
    // A pointer, because several systems share one expected table: 2, 3 and 5 all yield kProfile.
    const std::vector<Lvl>* levels;
    bool profile;
    // The cloud group the run is expected to leave in the record, which the test itself does not
    // set beforehand.
    const char* cloud;
  } rows[] = {
      {0, true, {{".tae3", "tae3/narrow.tae3"}, {".GLAYER", "tae3/narrow.GLAYER"}}, &kNarrow,
       false, "38262"},
      {1, false, {{".tae3", "tae3/wide.tae3"}, {".GROUND", "tae3/wide.GROUND"}}, &kWide, false,
       "9////"},
      {2, true, {{".prof", "profile/ascent.prof"}}, &kProfile, true, "71562"},
      // The TAE-3 files of the same ascent are not looked at for a profile system.
      {3, false,
       {{".prof", "profile/ascent.prof"}, {".tae3", "tae3/wide.tae3"},
        {".GROUND", "tae3/wide.GROUND"}},
       &kProfile, true, "71562"},
      {4, true, {{".tae03", "tae3/wide.tae3"}, {".GROUND", "tae3/wide.GROUND"}}, &kWide, false,
       "9////"},
      {5, false, {{".prof.1", "profile/ascent.prof"}}, &kProfile, true, "71562"},
      {6, true, {{".tae3", "tae3/wide.tae3"}, {".GROUND", "tae3/wide.GROUND"}}, &kWide, false,
       "9////"},
      {7, false, {{".tae3", "tae3/narrow.tae3"}, {".GLAYER", "tae3/narrow.GLAYER"}}, &kNarrow,
       false, "38262"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("SoundingSystem " + std::to_string(r.system));
    ProductRun run;
    run.rec->SoundingSystem = static_cast<uint8_t>(r.system);
    run.rec->ShortName = r.shortName;
    if (r.profile) run.request.RadiosondeType = 0;  // taken from the profile
    for (const auto& [ext, fixture] : r.files) run.Put(ext, Data(fixture));

    // Fatal, as the file is decoded below. The dialog texts are printed because a refusal gives
    // its reason there.
    ASSERT_TRUE(run.Make()) << testing::PrintToString(run.dialogs.Texts());
    EXPECT_TRUE(run.dialogs.shown().empty());
    const std::string name = r.shortName ? kShortName : kLongName;
    EXPECT_EQ(run.product.path, run.dir / name);
    EXPECT_EQ(run.rec->CloudGroup, r.cloud);

    const auto decoded = test::DecodeBulletinFile(run.dir / name);
    EXPECT_EQ(decoded.parts.seqNum, "017");
    EXPECT_EQ(decoded.parts.heading, "IUSD01 RUMS 140600");
    EXPECT_EQ(decoded.bufr.diagnostics, "");
    // The type has two sources: 88 comes from the profile because the request said 0, and 27 comes
    // from the request because the row is a TAE-3 one.
    EXPECT_EQ(decoded.bufr.Get("radiosondeType"), r.profile ? 88 : 27);
    ExpectLevels(decoded.bufr, *r.levels, r.profile);
  }
}

// Counts files, folders and links directly in the folder, without descending. The
// default-constructed iterator is the end of the range.
long EntryCount(const std::string& folder) {
  return std::distance(std::filesystem::directory_iterator(folder),
                       std::filesystem::directory_iterator());
}

// Two treatments meet in a name. Blanks and control characters are dropped, so "IUSD01  XXXX"
// closes up, while path delimiters and wildcards each become an underscore: "IUSD01 ../../x
// 141200" gives "IUSD01.._.._x141200". The CCCC gets the underscore too, "X/Y" becoming "X_Y".
TEST(MakeBufrProduct, FileNames) {
  struct Row {
    const char* name;
    bool shortName;
    std::string heading;
    std::string cccc;
    std::string want;
  } rows[] = {
      {"short", true, "IUSD01 XXXX 141200", "XXXX", "A_IUSD01XXXX141200_26063.bin"},
      {"long", false, "IUSD01 XXXX 141200", "XXXX",
       "A_IUSD01XXXX141200_C_XXXX_20261214060307_26063.bin"},
      {"two blanks and a trailing CR LF", true, "IUSD01  XXXX 141200\r\n", "XXXX",
       "A_IUSD01XXXX141200_26063.bin"},
      {"tab and control characters", true, "\tIUSD01\x01XXXX 141200 ", "XXXX",
       "A_IUSD01XXXX141200_26063.bin"},
      {"Cyrillic heading becomes UTF-8", true, Win1251("ИУСД01 ХХХХ 141200"), "XXXX",
       "A_ИУСД01ХХХХ141200_26063.bin"},
      {"path delimiters stay inside the ascent folder", false, "IUSD01 ../../x 141200", "X/Y",
       "A_IUSD01.._.._x141200_C_X_Y_20261214060307_26063.bin"},
      {"wildcards from the heading do not reach the search", true, "IUSD01 X*X? 141200", "XXXX",
       "A_IUSD01X_X_141200_26063.bin"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ProductRun run;
    run.rec->SoundingSystem = 8;  // names the file, then loads nothing
    run.rec->ShortName = r.shortName;
    run.request.envelope.BufrHeading = r.heading;
    run.rec->CCCC = r.cccc;
    EXPECT_FALSE(run.Make());
    // The path is set although the run fails, which shows that the name is made before any data is
    // loaded.
    EXPECT_EQ(run.product.path, run.dir / r.want);
    EXPECT_TRUE(run.dialogs.shown().empty());
    EXPECT_EQ(EntryCount(run.dir.path()), 0);  // nothing was written
  }
}

// Differs from kLongName only in its stamp, 05:59:00 against the clock's 06:03:07. It can
// therefore be found only by a search that leaves the stamp open, and a run that writes a new file
// never lands on it by chance.
const std::string kOld = "A_IUSD01RUMS140600_C_RUMS_20261214055900_26063.bin";

// The question gives the bare file name, not the path, and follows the colon without a blank.
// Lines are parted by a lone \r.
std::string Question(const std::string& found) {
  return "Файл с этими данными уже существует:" + found +
         "\rСоздать новый?\rДа-создать\rНет-использовать уже существующий\r"
         "Esc-отменить отправку BUFR";
}

// Yes writes under the name found, No hands over the file as it is, and Cancel refuses. After
// Cancel the path stays at the name made for the new file, which in the long form is not the one
// offered. The search ignores letter case, yet the path keeps the spelling found on disk.
TEST(MakeBufrProduct, ExistingFileOfTheSameData) {
  struct Row {
    const char* name;
    bool shortName;
    std::vector<std::string> existing;
    Answer answer;
    bool result;
    std::string offered;   // the name in the question
    std::string path;      // the product's path afterwards
    bool rewritten;        // the offered file now holds the new message
  } rows[] = {
      {"short, Yes rewrites it", true, {kShortName}, Answer::Yes, true, kShortName, kShortName,
       true},
      {"short, No delivers it unchanged", true, {kShortName}, Answer::No, true, kShortName,
       kShortName, false},
      {"short, Cancel", true, {kShortName}, Answer::Cancel, false, kShortName, kShortName, false},
      {"long, Yes replaces it under its old time stamp", false, {kOld}, Answer::Yes, true, kOld,
       kOld, true},
      {"long, No delivers it unchanged", false, {kOld}, Answer::No, true, kOld, kOld, false},
      {"long, Cancel keeps the new name", false, {kOld}, Answer::Cancel, false, kOld, kLongName,
       false},
      {"long, two matches: the first by name is offered", false,
       {"A_IUSD01RUMS140600_C_RUMS_20261214061500_26063.bin", kOld}, Answer::No, true, kOld,
       kOld, false},
      {"long, lower-case copy from a Windows station", false,
       {"a_iusd01rums140600_c_rums_20261214055900_26063.BIN"}, Answer::No, true,
       "a_iusd01rums140600_c_rums_20261214055900_26063.BIN",
       "a_iusd01rums140600_c_rums_20261214055900_26063.BIN", false},
  };
  // Deliberately not a bulletin, so the content alone tells whether the file was rewritten.
  const std::string placeholder = "earlier bulletin";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ProductRun run;
    run.rec->SoundingSystem = 2;
    run.request.RadiosondeType = 0;
    run.rec->ShortName = r.shortName;
    run.Put(".prof", Data("profile/ascent.prof"));
    for (const auto& name : r.existing) test::WriteBytes(run.dir / name, placeholder);
    run.dialogs.Queue(r.answer);

    EXPECT_EQ(run.Make(), r.result);
    EXPECT_EQ(run.product.path, run.dir / r.path);
    ASSERT_EQ(run.dialogs.shown().size(), 1u);
    const auto& q = run.dialogs.shown()[0];
    EXPECT_EQ(q.kind, Kind::Question);
    EXPECT_EQ(q.text, Question(r.offered));
    EXPECT_EQ(q.caption, "Предупреждение");
    EXPECT_EQ(q.buttons, Buttons::YesNoCancel);
    EXPECT_EQ(q.icon, Icon::Question);

    // Reads the offered file whatever the answer was, so that a Cancel that removed it would also
    // be noticed.
    const std::string now = test::ReadBytes(run.dir / r.offered);
    if (r.rewritten) {
      EXPECT_EQ(test::SplitBulletin(now).heading, "IUSD01 RUMS 140600");
    } else {
      EXPECT_EQ(now, placeholder);
      // Nothing was loaded or written beside it.
      EXPECT_EQ(run.rec->LevelCount, 0);
      // The one added is the ".prof" put above: with two earlier bulletins the folder must still
      // hold three entries.
      EXPECT_EQ(EntryCount(run.dir.path()), static_cast<long>(r.existing.size()) + 1);
    }
  }
}

TEST(MakeBufrProduct, FoldersAndOtherNamesAreNotOffered) {
  ProductRun run;
  run.rec->SoundingSystem = 2;
  run.request.RadiosondeType = 0;
  run.rec->ShortName = false;
  run.Put(".prof", Data("profile/ascent.prof"));
  std::filesystem::create_directory(run.dir / kOld);  // a folder that matches the pattern
  // Each of these three differs from a match in a single part of the name: the station index here,
  // then the heading, then the CCCC.
  test::WriteBytes(run.dir / "A_IUSD01RUMS140600_C_RUMS_20261214055900_26064.bin", "x");
  test::WriteBytes(run.dir / "A_IUSD02RUMS140600_C_RUMS_20261214055900_26063.bin", "x");
  test::WriteBytes(run.dir / "A_IUSD01RUMS140600_C_UKMS_20261214055900_26063.bin", "x");
  EXPECT_TRUE(run.Make());
  EXPECT_TRUE(run.dialogs.shown().empty());
  EXPECT_EQ(run.product.path, run.dir / kLongName);
  EXPECT_TRUE(std::filesystem::is_regular_file(run.dir / kLongName));
}

TEST(MakeBufrProduct, ALinkIsNeverOfferedNorReused) {
  // A link planted in a shared folder under the bulletin's own name: it is not "the file of
  // the same data" (mailing it would send whatever it points to); a new bulletin replaces the
  // link itself and the file it pointed to stays as it was.
  for (bool shortName : {true, false}) {
    SCOPED_TRACE(shortName ? "short name" : "long name");
    ProductRun run;
    run.rec->SoundingSystem = 2;
    run.request.RadiosondeType = 0;
    run.rec->ShortName = shortName;
    run.Put(".prof", Data("profile/ascent.prof"));
    // A second folder, so the link's target lies outside the ascent folder.
    test::TempDir elsewhere;
    test::WriteBytes(elsewhere / "secret.txt", "not a bulletin");
    // The short link occupies the very path to be written. The long one bears an older stamp, so
    // it meets the search for earlier files and not the write.
    const std::string linkName = shortName ? kShortName : kOld;
    std::filesystem::create_symlink(elsewhere / "secret.txt", run.dir / linkName);

    EXPECT_TRUE(run.Make());
    // The streamed text is evaluated only when the expectation fails, that is when shown() has a
    // first element.
    EXPECT_TRUE(run.dialogs.shown().empty()) << run.dialogs.shown()[0].text;
    EXPECT_EQ(run.product.path, run.dir / (shortName ? kShortName : kLongName));
    // symlink_status does not follow links. Asking is_regular_file about the path itself would
    // also be true for a link to a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(run.product.path)));
    EXPECT_EQ(test::SplitBulletin(test::ReadBytes(run.product.path)).heading, "IUSD01 RUMS 140600");
    // Writing through the link, instead of replacing it, would change this content.
    EXPECT_EQ(test::ReadBytes(elsewhere / "secret.txt"), "not a bulletin");
  }
}

TEST(MakeBufrProduct, AFileTurnedIntoALinkWhileTheQuestionStoodIsNotReused) {
  // The operator answers "reuse" while someone swaps the file for a link.
  struct SwappingDialogs : ScriptedDialogs {
    std::function<void()> swap;
    Answer Question(QuestionId id, const std::string& text, const std::string& caption, Buttons buttons,
                    Icon icon) override {
      swap();
      return ScriptedDialogs::Question(id, text, caption, buttons, icon);
    }
  } dialogs;
  ProductRun run;
  run.rec->SoundingSystem = 2;
  run.request.RadiosondeType = 0;
  run.rec->ShortName = true;
  run.Put(".prof", Data("profile/ascent.prof"));
  test::WriteBytes(run.dir / kShortName, "earlier bulletin");
  test::TempDir elsewhere;
  test::WriteBytes(elsewhere / "secret.txt", "not a bulletin");
  dialogs.swap = [&] {
    std::filesystem::remove(run.dir / kShortName);
    std::filesystem::create_symlink(elsewhere / "secret.txt", run.dir / kShortName);
  };
  dialogs.Queue(Answer::No);
  BufrProduct product = MakeBufrProduct(run.request, *run.rec, dialogs, run.clock);
  EXPECT_FALSE(product.ready);
  EXPECT_EQ(dialogs.shown().size(), 1u);  // the question only
  ASSERT_TRUE(product.failure);
  EXPECT_EQ(product.failure->text(),
            "Файл " + run.dir / kShortName + " больше не обычный файл: отправка отменена.");
  EXPECT_EQ(product.failure->errorCode(), ErrorCode::ReadError);
}

TEST(MakeBufrProduct, FailuresBelowTheRun) {
  std::string otherStation = Data("profile/ascent.prof");
  otherStation.replace(otherStation.find("26063"), 5, "26064");
  const std::string noColumnHeadings =
      Win1251("СИНОПТИЧЕСКИЙ ИНДЕКС СТАНЦИИ: 26063\r\nОБЛАЧНОСТЬ: 38262\r\n");
  // The run shows no box of its own: its failure comes back with the product, with a kind and
  // a code a retry can go by (a missing file is a passing fault, the content is not).
  struct Row {
    const char* name;
    int system;
    std::string ext, bytes;
    std::vector<std::string> texts;  // what the readers showed
    std::string failure;             // its line, %A the ascent, %F its folder and base name
    ErrorCode code;
  } rows[] = {
      {"profile of another station", 3, ".prof", otherStation, {},
       "Ошибка заголовка: Станция? [%F.prof:1]", ErrorCode::None},
      {"TAE-3 table without its column headings", 1, ".tae3", noColumnHeadings, {},
       "Ошибка заголовка: %A:Ошибка заголовка! [%F.tae3]", ErrorCode::None},
      {"no profile", 5, "", "", {"Нет файла prof!"},
       "Ошибка ввода-вывода: Нет файла %F.prof: BUFR не сформирован. [%A]",
       ErrorCode::FileMissing},
      {"no TAE-3 table", 0, ".tae03", noColumnHeadings, {"Нет файла tae3!"},
       "Ошибка ввода-вывода: Нет файла %F.tae3: BUFR не сформирован. [%A]",
       ErrorCode::FileMissing},
      {"sounding system out of range", 9, ".prof", Data("profile/ascent.prof"), {},
       "Ошибка настройки: Неизвестная система зондирования ARVK=9: BUFR не сформирован. "
       "[OSTREL.CNF [Station] ARVK]",
       ErrorCode::None},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    ProductRun run;
    run.rec->SoundingSystem = static_cast<uint8_t>(r.system);
    if (!r.ext.empty()) run.Put(r.ext, r.bytes);
    for (auto [key, value] : {std::pair{"%A", run.rec->AscentPath},
                              std::pair{"%F", run.dir / "14.12.2026-05.30"}}) {
      for (size_t p; (p = r.failure.find(key)) != std::string::npos;) r.failure.replace(p, 2, value);
    }
    EXPECT_FALSE(run.Make());
    EXPECT_EQ(run.dialogs.Texts(), r.texts);
    ASSERT_TRUE(run.product.failure);
    EXPECT_EQ(ErrorLine(*run.product.failure), r.failure);
    EXPECT_EQ(run.product.failure->errorCode(), r.code);
    EXPECT_EQ(run.product.path, run.dir / kShortName);
    EXPECT_FALSE(std::filesystem::exists(run.dir / kShortName));
  }
}

// The bulletin file that cannot be written into the ascent's folder: the file's code comes back
// (a full disk is a passing fault, not the ascent's), no box, no file.
TEST(MakeBufrProduct, AWriteFaultComesBackWithItsCode) {
  struct Row {
    int injected;
    ErrorCode code;
  } rows[] = {{ENOSPC, ErrorCode::NoSpace}, {EROFS, ErrorCode::NoAccess}, {EIO, ErrorCode::WriteError}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.injected);
    ProductRun run;
    run.rec->SoundingSystem = 2;
    run.request.RadiosondeType = 0;
    run.Put(".prof", Data("profile/ascent.prof"));
    SetWriteFaultForTests([&](const std::string&) { return r.injected; });
    EXPECT_FALSE(run.Make());
    SetWriteFaultForTests(nullptr);
    ASSERT_TRUE(run.product.failure);
    EXPECT_EQ(run.product.failure->kind(), ErrorKind::InputOutput);
    EXPECT_EQ(run.product.failure->errorCode(), r.code);
    EXPECT_EQ(run.product.failure->where(), run.dir / kShortName);
    EXPECT_EQ(run.dialogs.Texts(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(run.dir / kShortName));
  }
}

TEST(MakeBufrProduct, TheEncodersErrorComesBackWithItsKind) {
  ProductRun run;
  run.rec->SoundingSystem = 2;
  run.request.RadiosondeType = 300;  // no 8-bit code: the encoder refuses it
  run.Put(".prof", Data("profile/ascent.prof"));
  run.dialogs.Queue(Answer::Yes);  // keep 300 against the profile's 88
  EXPECT_FALSE(run.Make());
  ASSERT_EQ(run.dialogs.shown().size(), 1u);  // the question, no error box
  ASSERT_TRUE(run.product.failure);
  EXPECT_EQ(run.product.failure->kind(), ErrorKind::Range);
  EXPECT_FALSE(std::filesystem::exists(run.dir / kShortName));
}

// The operator's stop at a question is a cancel, not a fault; a missing surface layer the
// operator would not go without is a missing file.
TEST(MakeBufrProduct, AStopAtAQuestionSaysWhichStop) {
  {
    // Esc at the existing file.
    ProductRun run;
    run.rec->SoundingSystem = 2;
    run.rec->ShortName = true;
    run.request.RadiosondeType = 0;
    run.Put(".prof", Data("profile/ascent.prof"));
    test::WriteBytes(run.dir / kShortName, "earlier bulletin");
    run.dialogs.Queue(Answer::Cancel);
    EXPECT_FALSE(run.Make());
    ASSERT_TRUE(run.product.failure);
    EXPECT_EQ(run.product.failure->errorCode(), ErrorCode::Cancelled);
    EXPECT_EQ(test::ReadBytes(run.dir / kShortName), "earlier bulletin");
  }
  ProductRun run;
  run.rec->SoundingSystem = 1;
  run.Put(".tae3", Data("tae3/wide.tae3"));  // no .GROUND beside it
  run.dialogs.Queue(Answer::No);             // do not go on without the surface layer
  EXPECT_FALSE(run.Make());
  ASSERT_TRUE(run.product.failure);
  EXPECT_EQ(run.product.failure->errorCode(), ErrorCode::FileMissing);
  EXPECT_EQ(run.product.failure->text(),
            "Нет файла приземного слоя выпуска " + run.rec->AscentPath + ": BUFR не сформирован.");
}

// A pattern must cover the whole name, so "b.bi" finds nothing, and "?" stands for exactly one
// character, so "a?.bin" passes over a22.bin. Letter case is ignored in matching but not in
// ordering: "*" gives C.TXT, because a capital C sorts before a small a.
TEST(FindFirstName, Wildcards) {
  test::TempDir dir;
  for (const char* n : {"b.bin", "a1.bin", "a22.bin", "C.TXT", "x.y.z"}) {
    test::WriteBytes(dir / n, "");
  }
  // The only name here that begins with f, so the empty result for "f*" shows that folders are
  // skipped.
  std::filesystem::create_directory(dir / "folder.bin");
  struct Row {
    const char* pattern;
    const char* want;
  } rows[] = {
      {"b.bin", "b.bin"},  {"*.bin", "a1.bin"},   {"a?.bin", "a1.bin"}, {"a??.bin", "a22.bin"},
      {"a*2.bin", "a22.bin"}, {"c.txt", "C.TXT"}, {"*", "C.TXT"},      {"x*z", "x.y.z"},
      {"x.*.*", "x.y.z"},  {"f*", ""},            {"b.bi", ""},          {"*.bin*x", ""},
      {"", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pattern);
    EXPECT_EQ(FindFirstName(dir.path(), r.pattern), r.want);
  }
  // A folder that does not exist gives an empty name, the same as no match, and no exception.
  EXPECT_EQ(FindFirstName(dir / "missing/", "*"), "");
}

TEST(CompactHeading, DropsEverythingUpToBlank) {
  EXPECT_EQ(CompactHeading("IUSD01  XXXX 141200\r\n"), "IUSD01XXXX141200");
  // The length is given because the literal has a zero byte inside, which would otherwise end the
  // string after "A". The zero is dropped and 0x7f is kept: the limit is the blank, not whether a
  // character is printable.
  EXPECT_EQ(CompactHeading(std::string("A\0B\x7f", 4)), "AB\x7f");
  // Where char is signed these bytes are negative, so a plain comparison with a blank would drop
  // the Cyrillic letters.
  EXPECT_EQ(CompactHeading(Win1251("ИУ СД")), Win1251("ИУСД"));  // bytes above 127 are kept
  EXPECT_EQ(CompactHeading(""), "");
}

}  // namespace
}  // namespace varsel
