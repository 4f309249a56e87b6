// Loading a TAE-3 ascent: which files each sounding system reads, the operator's choice when
// the surface layer is missing, and the wind top.
#include "sounding/load.h"

#include <gtest/gtest.h>

#include <map>

#include "ascent_files.h"
#include "support/scripted_dialogs.h"
#include "util/error.h"

namespace varsel {
namespace {

using test::Cp1251Lines;

// Runs LoadTae3AndSurface on ascent folders built for each case and checks the result, the texts
// shown, the level count and the wind top. Ascent writes the files into a temporary folder under
// this common base name and points the record at the .info path, from which the loader has to find
// the rest. Answers must be queued in the scripted dialogs before Load runs, since the loader asks
// its questions during the call.
const std::string kBase = "14.12.2026-05.30";

std::string FixtureBytes(const std::string& name) {
  return test::ReadBytes(test::Fixture("sounding/data/" + name));
}

// An ascent folder: file extension -> contents.
struct Ascent {
  test::TempDir dir;
  std::unique_ptr<SoundingRecord> rec;
  ScriptedDialogs dialogs;

  // The .info file is written empty: these tests need its path and not its contents. A map key is
  // the whole extension with its dot and its letter case, so a test controls exactly which names
  // exist.
  Ascent(int system, const std::map<std::string, std::string>& files) {
    rec = test::StationRecord(dir / (kBase + ".info"));
    rec->SoundingSystem = static_cast<uint8_t>(system);
    test::WriteBytes(dir / (kBase + ".info"), "");
    for (const auto& [ext, bytes] : files) test::WriteBytes(dir / (kBase + ext), bytes);
  }
  bool Load() { return LoadTae3AndSurface(*rec, ReadOptions{}, dialogs); }
  // Looks at the first LevelCount levels, the ones that belong to the sounding, and counts marks
  // instead of stopping at one, so that a second mark left behind by the loader would show.
  int WindTops() const {
    int n = 0;
    for (int i = 0; i < rec->LevelCount; ++i) n += (rec->Levels[i].Sig & sfWindTop) != 0;
    return n;
  }
};

// Has neither a header nor a level line, so a loader that opened it in place of the right file
// could not reach the level count the row expects.
const std::string kNotATable = "this file must not be read\r\n";

TEST(LoadTae3AndSurface, FilesBySoundingSystem) {
  const std::string narrow = FixtureBytes("full/narrow.tae3");
  const std::string wide = FixtureBytes("full/wide.tae3");
  const std::string glayer = FixtureBytes("full/narrow.GLAYER");
  const std::string ground = FixtureBytes("full/wide.GROUND");
  struct Row {
    const char* name;
    int system;
    std::map<std::string, std::string> files;
    bool result;
    // Texts of all dialogs in the order shown; an empty list also proves that nothing was asked.
    std::vector<std::string> shown;
    int levels;  // -1: the record's levels are untouched
  };
  // The full tables hold 327 (narrow) and 312 (wide) levels; each layer adds its 21 lines but
  // the first, which repeats the surface level.
  const Row rows[] = {
      {"0: narrow table and .GLAYER", 0, {{".tae3", narrow}, {".GLAYER", glayer}, {".GROUND", kNotATable}},
       true, {}, 327 + 20},
      {"7: narrow table and .GLAYER", 7, {{".tae3", narrow}, {".GLAYER", glayer}}, true, {}, 327 + 20},
      {"1: wide table and .GROUND", 1, {{".tae3", wide}, {".GROUND", ground}, {".GLAYER", kNotATable}},
       true, {}, 312 + 20},
      {"4: .tae03 when there is no .tae3", 4, {{".tae03", wide}, {".GROUND", ground}}, true, {}, 312 + 20},
      {"6: .tae3 wins over .tae03", 6, {{".tae3", wide}, {".tae03", kNotATable}, {".GROUND", ground}},
       true, {}, 312 + 20},
      {"0: a .tae03 table is not looked for", 0, {{".tae03", narrow}, {".GLAYER", glayer}}, false,
       {"Нет файла tae3!"}, -1},
      {"7: no table", 7, {}, false, {"Нет файла tae3!"}, -1},
      {"1: no table of either name", 1, {{".GROUND", ground}}, false, {"Нет файлов tae3/tae03!"}, -1},
      {"0: narrow table without levels stops before the layer", 0,
       {{".tae3", FixtureBytes("tae3/narrow-no-levels.tae3")}, {".GLAYER", glayer}}, false, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ascent a(row.system, row.files);
    // The odd start value tells two failures apart: with no table the count stays 7, while a table
    // without levels has already reset it to 0.
    a.rec->LevelCount = 7;  // left from an earlier run
    EXPECT_EQ(a.Load(), row.result);
    EXPECT_EQ(a.dialogs.Texts(), row.shown);
    EXPECT_EQ(a.rec->LevelCount, row.levels < 0 ? 7 : row.levels);
    if (row.result) {
      // Every level keeps a wind up to the burst: the top level carries the mark, alone.
      EXPECT_EQ(a.WindTops(), 1);
      EXPECT_NE(a.rec->Levels[a.rec->LevelCount - 1].Sig & sfWindTop, 0u);
      // Pressure must fall strictly across the seam between layer and table too. If the layer's
      // line for the surface were stored beside the table's own, two equal pressures would follow
      // each other and fail here.
      for (int i = 1; i < a.rec->LevelCount; ++i) {
        ASSERT_LT(a.rec->Levels[i].Pressure, a.rec->Levels[i - 1].Pressure) << i;
      }
    }
  }
}

// The table's extension is in capitals and the layer's in small letters, the reverse of the other
// tests, so on a case-sensitive file system the lookup itself has to ignore case.
TEST(LoadTae3AndSurface, NamesInAnotherCase) {
  Ascent a(1, {{".TAE3", FixtureBytes("full/wide.tae3")}, {".ground", FixtureBytes("full/wide.GROUND")}});
  EXPECT_TRUE(a.Load());
  EXPECT_EQ(a.rec->LevelCount, 312 + 20);
  EXPECT_TRUE(a.dialogs.shown().empty());
}

TEST(LoadTae3AndSurface, MissingSurfaceLayerIsTheOperatorsCall) {
  struct Row {
    const char* name;
    int system;
    const char* presentLayer;  // the file of the other systems, which must not count
    Answer answer;
    bool result;
  };
  const Row rows[] = {
      {"wide, Yes loads the table alone", 1, ".GLAYER", Answer::Yes, true},
      {"wide, No stops", 4, ".GLAYER", Answer::No, false},
      {"narrow, Yes loads the table alone", 0, ".GROUND", Answer::Yes, true},
      {"narrow, No stops", 7, ".GROUND", Answer::No, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool narrow = row.system == 0 || row.system == 7;
    // The layer file present holds a well-formed layer but bears the other systems' extension. The
    // name alone has to rule it out; if it were read, no question would come.
    Ascent a(row.system, {{".tae3", FixtureBytes(narrow ? "full/narrow.tae3" : "full/wide.tae3")},
                          {row.presentLayer, FixtureBytes("full/wide.GROUND")}});
    a.dialogs.Queue(row.answer);
    EXPECT_EQ(a.Load(), row.result);
    // Stops the test here if nothing was shown, because the next line takes the first element.
    ASSERT_EQ(a.dialogs.shown().size(), 1u);
    const auto& q = a.dialogs.shown()[0];
    EXPECT_EQ(q.kind, ScriptedDialogs::Kind::Question);
    EXPECT_EQ(q.caption, "Нет файла GLAYER(LAYER)!");
    EXPECT_EQ(q.text, "Продолжить формирование BUFR?\rДа-продолжить без приземного слоя?!\rНет-прекратить");
    EXPECT_EQ(q.buttons, Buttons::YesNo);
    EXPECT_EQ(q.icon, Icon::Question);
    if (row.result) {
      // The bare table counts, without the 20 levels that a layer would add.
      EXPECT_EQ(a.rec->LevelCount, narrow ? 327 : 312);
      EXPECT_EQ(a.WindTops(), 1);
    }
  }
}

TEST(LoadTae3AndSurface, CancelledSurfaceLayerStillLoads) {
  // The layer has its header, but the pressure "99x.6" in its one line does not convert.
  Ascent a(1, {{".tae3", FixtureBytes("full/wide.tae3")},
               {".GROUND", Cp1251Lines({"ПРИЗЕМНЫЙ СЛОЙ", "  0 99x.6  0   0  -1.2 100  0.0"})}});
  // Cancel gives up the layer and not the ascent: the bad line is quoted, the question follows, a
  // last message reports the layer as unread, and Load still returns true with the 312 levels of
  // the table.
  a.dialogs.Queue(Answer::Cancel);
  EXPECT_TRUE(a.Load());
  EXPECT_EQ(a.dialogs.Texts(),
            (std::vector<std::string>{"!Ошибка чтения ПРИЗЕМНЫЙ!\r  0 99x.6  0   0  -1.2 100  0.0",
                                      "Продолжить ввод?\rДа-продолжить\rНет-прекратить\rОтмена-отменить",
                                      "Ошибка чтения GLAYER(LAYER)!"}));
  EXPECT_EQ(a.rec->LevelCount, 312);
  EXPECT_EQ(a.WindTops(), 1);
}

TEST(LoadTae3AndSurface, WindTopIsNeverTheFirstLevel) {
  // Only the surface has a wind: nothing is marked. With one more level with wind, that one is.
  const std::vector<std::string> head = {"СИНОПТИЧЕСКИЙ ИНДЕКС СТАНЦИИ: 26063", "ОБЛАЧНОСТЬ: 9////",
                                         "ОТМЕТКИ       H       P       T"};
  const std::string surface = "        0.074  997.60   -1.2   93  210    3    0.5";
  // Slashes for direction and speed mean that the level has no wind.
  const std::string noWind = "        0.500  950.00   -3.0   90  ///   //    0.8";
  const std::string wind = "        0.600  940.00   -3.5   90  220    6    0.8";
  struct Row {
    const char* name;
    std::vector<std::string> levels;
    int markedAt;  // -1: none
  };
  const Row rows[] = {
      {"only the surface has wind", {surface, noWind, noWind}, -1},
      {"a wind above the surface", {surface, wind, noWind}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> lines = head;
    lines.insert(lines.end(), row.levels.begin(), row.levels.end());
    // No layer file is written, so the loader asks whether to go on; the Yes queued below lets it
    // load the table alone.
    Ascent a(1, {{".tae3", Cp1251Lines(lines)}});
    a.dialogs.Queue(Answer::Yes);
    ASSERT_TRUE(a.Load());
    ASSERT_EQ(a.rec->LevelCount, 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ((a.rec->Levels[i].Sig & sfWindTop) != 0, i == row.markedAt) << i;
    }
  }
}

TEST(LoadTae3AndSurface, ReaderErrorsPassThrough) {
  struct Row {
    const char* name;
    int system;
    std::map<std::string, std::string> files;
    ErrorKind kind;
    // The folder is known only once Ascent exists, hence the placeholders. Errors in the table
    // name the .info path, while an error in the layer names the layer's own file.
    std::string text;  // "{asc}" stands for the ascent's .info path, "{dir}" for its folder
  };
  const Row rows[] = {
      {"another station", 0, {{".tae3", FixtureBytes("tae3/narrow-other-station.tae3")}},
       ErrorKind::Header, "{asc}:Не та станция!"},
      {"wide table read as narrow", 7, {{".tae3", FixtureBytes("full/wide.tae3")}},
       ErrorKind::Header, "{asc}:Ошибка заголовка!"},
      {"surface layer without its header", 1,
       {{".tae3", FixtureBytes("full/wide.tae3")}, {".GROUND", Cp1251Lines({"СЛОЙ"})}},
       ErrorKind::Header, "{dir}" + kBase + ".GROUND:Ошибка заголовка!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ascent a(row.system, row.files);
    std::string text = row.text;
    if (text.rfind("{asc}", 0) == 0) text.replace(0, 5, a.rec->AscentPath);
    // The folder is put straight before the base name, so path() has to bring the separator with
    // it for the texts to match.
    if (text.rfind("{dir}", 0) == 0) text.replace(0, 5, a.dir.path());
    try {
      a.Load();
      ADD_FAILURE() << "no error";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), row.kind);
      EXPECT_EQ(e.text(), text);
    }
  }
}

}  // namespace
}  // namespace varsel
