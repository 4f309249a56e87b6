// varsel-batch's wrong calls and missing inputs, run as the real program: each prints one
// Russian line on stderr that names what is wrong (the command, the argument, the option and
// the forms this command takes, the folder, the file) and points to --help, nothing on stdout,
// and ends with the documented code (2 a wrong call, 1 a missing folder or file; status 3).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace varsel {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A station folder and one ascent's index file in it.
struct Station {
  TempDir dir;
  std::string info;
  Station() {
    const std::string src = std::string(VARSEL_SOURCE_DIR) + "/demo/";
    WriteBytes(dir / "OSTREL.CNF", ReadBytes(src + "OSTREL.CNF"));
    WriteBytes(dir / "ASCVAR.CNF", ReadBytes(src + "ASCVAR.CNF"));
    info = dir / "ascents/14.12.2026-05.30.info";
    WriteBytes(info, ReadBytes(src + "ascents/D0-05.30.info"));
  }
};

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Ran {
  int status = -1;
  std::string out, err;
};

// The program with `args` under the Russian locale, VARSEL_HOME as given (unset when empty).
Ran Batch(const std::vector<std::string>& args, const std::string& varselHome) {
  TempDir errDir;
  std::string cmd = "env -u VARSEL_HOME LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 ";
  if (!varselHome.empty()) cmd += "VARSEL_HOME=" + Quoted(varselHome) + " ";
  cmd += Quoted(VARSEL_BATCH_EXE);
  for (const std::string& a : args) cmd += " " + Quoted(a);
  cmd += " 2>" + Quoted(errDir / "err") + " </dev/null";
  Ran r;
  r.out = test::RunCommand(cmd, &r.status);
  r.err = ReadBytes(errDir / "err");
  return r;
}

TEST(BatchUsage, EachWrongCallOrMissingInputIsOneLineNamingIt) {
  Station s;
  const std::string home = s.dir.path();
  const std::string A = s.info;
  const std::string help = "; справка: varsel-batch --help";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string varselHome;
    int status;
    std::string line;  // stderr, without its newline
  } rows[] = {
      {"no command", {}, "", 2, "varsel-batch: не задана КОМАНДА" + help},
      {"an unknown command alone", {"--home", home, "foo"}, "", 2,
       "varsel-batch: неизвестная команда: foo" + help},
      {"an unknown command with an ascent", {"--home", home, "ttee", A}, "", 2,
       "varsel-batch: неизвестная команда: ttee" + help},
      {"no ascent", {"--home", home, "check"}, "", 2,
       "varsel-batch: check: не задан ВЫПУСК.info" + help},
      {"the ascent twice", {"--home", home, "check", A, A}, "", 2,
       "varsel-batch: check: лишний аргумент: " + A + help},
      {"a file after journal", {"--home", home, "journal", A}, "", 2,
       "varsel-batch: journal: лишний аргумент: " + A + " (journal — без ВЫПУСК.info)" + help},
      {"no bulletin", {"--home", home, "publish-wis2"}, "", 2,
       "varsel-batch: publish-wis2: не задан БЮЛЛЕТЕНЬ.bin" + help},
      {"a form check does not write", {"--home", home, "check", "--format", "xml", A}, "", 2,
       "varsel-batch: неверное значение --format: xml (у check: text или json)" + help},
      {"csv is journal's, not check's", {"--home", home, "check", "--format", "csv", A}, "", 2,
       "varsel-batch: неверное значение --format: csv (у check: text или json)" + help},
      {"json is not journal's", {"--home", home, "journal", "--format", "json"}, "", 2,
       "varsel-batch: неверное значение --format: json (у journal: text или csv)" + help},
      {"csv is not status's", {"--home", home, "status", "--format", "csv"}, "", 2,
       "varsel-batch: неверное значение --format: csv (у status: text, json или openmetrics)" + help},
      {"openmetrics is status's only", {"--home", home, "journal", "--format", "openmetrics"}, "", 2,
       "varsel-batch: неверное значение --format: openmetrics (у journal: text или csv)" + help},
      {"metadata takes no ascent", {"--home", home, "metadata", A}, "", 2,
       "varsel-batch: metadata: лишний аргумент: " + A + " (metadata — без ВЫПУСК.info)" + help},
      {"a product has no forms", {"--home", home, "--format", "json", "ttaa", A}, "", 2,
       "varsel-batch: неверное значение --format: json (у ttaa нет --format; он есть у journal, "
       "check и status)" + help},
      {"--format without its value", {"--home", home, "check", A, "--format"}, "", 2,
       "varsel-batch: нет значения для --format" + help},
      {"an answer option without its value", {"--home", home, "bufr-ab", A, "--existing"}, "", 2,
       "varsel-batch: нет значения для --existing" + help},
      {"an unknown option", {"--home", home, "--fast", "ttaa", A}, "", 2,
       "varsel-batch: неизвестный параметр: --fast" + help},
      {"--once off watch", {"--home", home, "--once", "ttaa", A}, "", 2,
       "varsel-batch: --once только для watch" + help},
      {"diagram without --svg", {"--home", home, "diagram", A}, "", 2,
       "varsel-batch: diagram: нужен --svg ФАЙЛ" + help},
      // Inputs that are not there: named before anything is read.
      {"no such --home, check", {"--home", "/nonexistent", "check", A}, "", 1,
       "varsel-batch: папка настроек не найдена: /nonexistent (--home)" + help},
      {"no such --home, journal", {"--home", "/nonexistent", "journal"}, "", 1,
       "varsel-batch: папка настроек не найдена: /nonexistent (--home)" + help},
      {"no such --home, status cannot tell", {"--home", "/nonexistent", "status"}, "", 3,
       "varsel-batch: папка настроек не найдена: /nonexistent (--home)" + help},
      {"no such VARSEL_HOME", {"ttaa", A}, "/nonexistent/station", 1,
       "varsel-batch: папка настроек не найдена: /nonexistent/station (VARSEL_HOME)" + help},
      {"no such ascent, check", {"--home", home, "check", "/nonexistent.info"}, "", 1,
       "varsel-batch: файл выпуска не найден: /nonexistent.info" + help},
      {"no such ascent, send", {"--home", home, "send-ttaa", home + "ascents/15.12.2026-05.30.info"}, "", 1,
       "varsel-batch: файл выпуска не найден: " + home + "ascents/15.12.2026-05.30.info" + help},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Ran got = Batch(r.args, r.varselHome);
    EXPECT_EQ(got.status, r.status) << got.err;
    EXPECT_EQ(got.err, r.line + "\n");
    EXPECT_EQ(got.out, "");
  }
  // None of them went as far as the station's journal.
  EXPECT_FALSE(std::filesystem::exists(home + "journal.sqlite"));
}

// --help is the only way to the whole text: on stdout, exit 0, whatever else is on the line.
TEST(BatchUsage, HelpIsPrintedOnlyWhenAskedFor) {
  const Ran help = Batch({"check", "--format", "xml", "--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Использование / Usage:", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("check [--format text|json]"), std::string::npos);
}

}  // namespace
}  // namespace varsel
