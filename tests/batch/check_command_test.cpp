// varsel-batch and the check: `check` (text and JSON, exit 0 / 3 / 1), `diagram --svg`, and
// send-* on an ascent with errors under [QC] Block=0 (sent, the findings on stderr), Block=1
// (refused, nothing journaled, no number) and Block=1 with --qc ignore.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "support/profile_faults.h"
#include "support/test_support.h"
#include "util/inifile.h"

namespace fs = std::filesystem;

namespace varsel {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The demo profile station with its morning ascent dated 14.12.2026; `heightError` metres
// added to the 500 hPa height of the profile.
struct ProfileStation {
  TempDir dir;
  std::string info;
  explicit ProfileStation(int heightError = 0) {
    const std::string src = std::string(VARSEL_SOURCE_DIR) + "/demo-profile/";
    WriteBytes(dir / "OSTREL.CNF", ReadBytes(src + "OSTREL.CNF"));
    WriteBytes(dir / "ASCVAR.CNF", ReadBytes(src + "ASCVAR.CNF"));
    IniFile cnf(dir / "OSTREL.CNF");
    cnf.WriteString("OPTIONS", "SendingBUFRPath", "");
    cnf.WriteString("OPTIONS", "Src", dir / "ascents/");
    cnf.WriteString("MAIL", "OutboxPath", dir / "outbox/");
    cnf.Save();
    const std::string from = src + "ascents/D0-05.30.";
    const std::string to = dir / "ascents/14.12.2026-05.30.";
    for (const char* ext : {"info", "KN04", "LAYERS"}) WriteBytes(to + ext, ReadBytes(from + ext));
    std::string profile = ReadBytes(from + "prof.1");
    if (heightError != 0) profile = test::RaiseHeight(profile, "500.00", heightError);
    WriteBytes(to + "prof.1", profile);
    info = to + "info";
  }
  void Set(const char* section, const char* key, const std::string& value) {
    IniFile cnf(dir / "OSTREL.CNF");
    cnf.WriteString(section, key, value);
    cnf.Save();
  }
  size_t Mails() const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "outbox", ec)) n += e.path().extension() == ".eml";
    return n;
  }
};

struct Result {
  int status;
  std::string out, err;
};

Result Exe(const ProfileStation& s, const std::string& args, const std::string& env = "") {
  TempDir errDir;
  int status = -1;
  std::string out = test::RunCommand(env + " '" + VARSEL_BATCH_EXE + "' --home '" + s.dir.path() +
                                         "' " + args + " 2>'" + (errDir / "err") + "'",
                                     &status);
  return {status, out, ReadBytes(errDir / "err")};
}

TEST(BatchCheck, ExitStatusTellsErrorsFromWarningsAndFromAnUnreadableAscent) {
  ProfileStation clean, faulty(60), unreadable;
  fs::remove(unreadable.dir / "ascents/14.12.2026-05.30.prof.1");
  struct Row {
    const char* name;
    const ProfileStation& station;
    int status;
    const char* firstLine;
  } rows[] = {
      {"warnings only", clean, 0, "Проверка: ошибок — 0, предупреждений — "},
      {"height 60 m off at 500 hPa", faulty, 3, "Проверка: ошибок — "},
      {"no profile", unreadable, 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result r = Exe(row.station, "check '" + row.station.info + "'");
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(r.out.rfind(row.firstLine, 0), 0u) << r.out;
  }
  const Result faultyText = Exe(faulty, "check '" + faulty.info + "'");
  EXPECT_NE(faultyText.out.find("\nошибка, гидростатика, 500 гПа: "), std::string::npos) << faultyText.out;
  EXPECT_NE(Exe(unreadable, "check '" + unreadable.info + "'").err.find("не прочитаны"),
            std::string::npos);
}

// The JSON shape the monitoring reads, with numbers in C notation under the Russian desktop
// locale too.
TEST(BatchCheck, JsonNamesTheLevelAndTheHeightThatFits) {
  ProfileStation faulty(60);
  for (const char* locale : {"C.UTF-8", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(locale);
    const Result r = Exe(faulty, "check --format json '" + faulty.info + "'",
                         std::string("LANG=") + locale + " LC_ALL=" + locale);
    ASSERT_EQ(r.status, 3) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["ascent"], faulty.info);
    int errors = 0, warnings = 0;
    bool at500 = false;
    for (const auto& f : j["findings"]) {
      ASSERT_EQ(f.size(), 7u) << f.dump();
      errors += f["severity"] == "error";
      warnings += f["severity"] == "warning";
      if (f["check"] == "hydrostatic" && f["pressure"] == 500.0) {
        at500 = true;
        EXPECT_EQ(f["severity"], "error");
        // The height found and the one that fits, about 60 m lower.
        EXPECT_NEAR(f["value"].get<double>() - f["expected"].get<double>(), 60.0, 15.0) << f.dump();
      }
      for (const char* key : {"pressure", "height", "value", "expected"}) {
        EXPECT_TRUE(f[key].is_null() || f[key].is_number()) << f.dump();
      }
    }
    EXPECT_TRUE(at500) << r.out;
    EXPECT_EQ(j["errors"], errors);
    EXPECT_EQ(j["warnings"], warnings);
    EXPECT_NE(r.out.find("\"pressure\": 500.0,"), std::string::npos) << r.out;
  }
}

TEST(BatchCheck, DiagramWritesTheSvg) {
  ProfileStation s;
  const std::string svg = s.dir / "ascent.svg";
  const Result r = Exe(s, "diagram --svg '" + svg + "' '" + s.info + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = ReadBytes(svg);
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("</svg>"), std::string::npos);
  EXPECT_EQ(Exe(s, "diagram '" + s.info + "'").status, 2);  // --svg is required
}

TEST(BatchCheck, BlockDecidesWhetherAnAscentWithErrorsIsSent) {
  struct Row {
    const char* name;
    const char* block;
    const char* options;
    int status;
    size_t mails;
    const char* said;
  } rows[] = {
      {"Block=0 (default)", nullptr, "", 0, 1, "Отправляется, несмотря на ошибки проверки."},
      {"Block=1", "1", "", 1, 0, "--qc ignore"},
      {"Block=1, --qc ignore", "1", "--qc ignore", 0, 1, "Отправляется, несмотря на ошибки проверки."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProfileStation s(60);
    if (row.block) s.Set("QC", "Block", row.block);
    const Result r = Exe(s, std::string(row.options) + " send-ttaa '" + s.info + "'");
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(s.Mails(), row.mails);
    // The findings on stderr, one to a line, then what was done.
    EXPECT_NE(r.err.find("В выпуске ошибки: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nошибка, гидростатика, 500 гПа: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
    const Result journal = Exe(s, "journal --format csv");
    EXPECT_EQ(journal.out.find("гидростатика, 500") != std::string::npos, row.mails == 1) << journal.out;
  }
  // A BUFR bulletin refused for the check takes no number.
  ProfileStation s(60);
  s.Set("QC", "Block", "1");
  const std::string before = ReadBytes(s.dir / "ASCVAR.CNF");
  EXPECT_EQ(Exe(s, "send-bufr-abcd '" + s.info + "'").status, 1);
  EXPECT_EQ(ReadBytes(s.dir / "ASCVAR.CNF"), before);
}

}  // namespace
}  // namespace varsel
