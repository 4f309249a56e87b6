// Initialization files: the private-profile reading rules and in-place, atomic writing.
#include "util/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/locale_guard.h"
#include "support/test_support.h"
#include "util/error.h"

namespace varsel {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(IniFile, ReadingRules) {
  TempDir dir;
  // The byte-order mark stands right before the first header. If it were taken as part of the
  // line, [Station] would not be found and StationInd would read as the default.
  WriteBytes(dir / "a.cnf",
             "\xEF\xBB\xBF[Station]\r\n"
             "StationInd = 26063 \r\n"
             "; a comment line\r\n"
             "[fm35]\r\n"
             "SLOYTAIL=  tail  \r\n"
             "Quoted=\"  keep blanks  \"\r\n"
             "Single='x'\r\n"
             "Unbalanced=\"x\r\n"
             "Hex=$1F\r\n"
             "Hex2=0x10\r\n"
             "Bad=12a\r\n"
             "Word=true\r\n"
             "Neg=-7\r\n"
             "Real=1.5e2\r\n"
             "Empty=\r\n"
             "Dup=first\r\n"
             "Dup=second\r\n"
             "[Other]\r\n"
             "Key=other\r\n");
  IniFile ini(dir / "a.cnf");
  EXPECT_EQ(ini.ReadInteger("STATION", "stationind", 0), 26063);
  EXPECT_EQ(ini.ReadString("FM35", "SlOYTail", "d"), "tail");
  EXPECT_EQ(ini.ReadString("FM35", "Quoted", "d"), "  keep blanks  ");
  EXPECT_EQ(ini.ReadString("FM35", "Single", "d"), "x");
  // Quotes come off only as a matching pair, so a lone opening quote stays part of the value.
  EXPECT_EQ(ini.ReadString("FM35", "Unbalanced", "d"), "\"x");
  EXPECT_EQ(ini.ReadInteger("FM35", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("FM35", "Hex2", 0), 16);
  // The whole value has to be a number: "12a" gives the default 5, not the 12 it begins with.
  EXPECT_EQ(ini.ReadInteger("FM35", "Bad", 5), 5);
  // "true" is not a word ReadBool knows. Asking with both defaults shows this, since each one
  // comes back unchanged.
  EXPECT_EQ(ini.ReadBool("FM35", "Word", true), true);
  EXPECT_EQ(ini.ReadBool("FM35", "Word", false), false);
  EXPECT_EQ(ini.ReadInteger("FM35", "Neg", 0), -7);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("FM35", "Real", 0), 150.0);
  // An empty value counts as missing for a number, which takes the default 2.5, but as present for
  // a string, which is returned empty instead of "d".
  EXPECT_DOUBLE_EQ(ini.ReadFloat("FM35", "Empty", 2.5), 2.5);
  EXPECT_EQ(ini.ReadString("FM35", "Empty", "d"), "");
  EXPECT_EQ(ini.ReadString("FM35", "Dup", "d"), "first");
  EXPECT_EQ(ini.ReadString("FM35", "Key", "d"), "d");  // belongs to [Other]
  EXPECT_EQ(ini.ReadString("Missing", "Key", "d"), "d");
}

// Real numbers of the configuration (the station's position and heights) use "." whatever the
// desktop's locale; under ru_RU a C-library conversion stops at the "." and gives the default.
void ExpectRealNumbersReadTheSame() {
  // `value` is compared only where `ok` is true; the refused rows carry a 0 that is not used.
  struct Row {
    const char* text;
    bool ok;
    double value;
  };
  const Row rows[] = {
      {"59.95", true, 59.95},   {"-30.7", true, -30.7}, {"+78.5", true, 78.5},
      {" 4.5 ", true, 4.5},     {".5", true, 0.5},      {"7.", true, 7.0},
      {"1.5e2", true, 150.0},   {"2E-1", true, 0.2},    {"12", true, 12.0},
      {"59,95", false, 0},      {"1e", false, 0},       {"+-1", false, 0},
      {"1e999", false, 0},      {"inf", false, 0},      {"0x1p3", false, 0},
      {"", false, 0},           {"1.2.3", false, 0},    {"+", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    double v = -1;
    EXPECT_EQ(IniFile::ParseFloat(r.text, v), r.ok);
    if (r.ok) {
      EXPECT_DOUBLE_EQ(v, r.value);
    }
  }
}

TEST(IniFile, RealNumbersUseThePointInTheCLocale) { ExpectRealNumbersReadTheSame(); }

TEST(IniFile, RealNumbersUseThePointUnderTheRussianLocale) {
  VARSEL_UNDER_RUSSIAN_LOCALE();
  ExpectRealNumbersReadTheSame();
}

TEST(IniFile, LongValuesAreCutAnd32BitOverflowGivesDefault) {
  TempDir dir;
  WriteBytes(dir / "a.cnf", "[S]\nLong=" + std::string(3000, 'x') + "\nBig=99999999999\n");
  IniFile ini(dir / "a.cnf");
  // Of the 3000 characters, the first 2047 are returned and the rest is dropped without an error.
  EXPECT_EQ(ini.ReadString("S", "Long", "").size(), 2047u);
  // 99999999999 is above the 32-bit maximum of 2147483647; it is neither clamped nor wrapped but
  // answered with the default.
  EXPECT_EQ(ini.ReadInteger("S", "Big", 3), 3);
}

TEST(IniFile, MissingFileGivesDefaults) {
  // A missing file is no error for the constructor: the object is simply empty, and exists() tells
  // the difference.
  IniFile ini("/nonexistent/OSTREL.CNF");
  EXPECT_FALSE(ini.exists());
  EXPECT_EQ(ini.ReadInteger("Station", "ARVK", 4), 4);
}

TEST(IniFile, WriteReplacesOneValueAndKeepsEveryOtherByte) {
  TempDir dir;
  const std::string before =
      "; ASCVAR of station 26063\r\n"
      "[Ascent]\r\n"
      "RaRa = 2   \r\n"
      "\r\n"
      "[BUFR]\r\n"
      "nnn=41\r\n"
      "Other=kept \xC0\xC1\r\n";
  WriteBytes(dir / "ASCVAR.CNF", before);
  IniFile ini(dir / "ASCVAR.CNF");
  // The key is found without regard to case and keeps the spelling of the file, so "nnn" is not
  // renamed or added a second time.
  ini.WriteString("BUFR", "NNN", "42");
  // Even an equal value rewrites what follows the "=": "RaRa = 2   " becomes "RaRa =2", the blank
  // before the sign kept and those around the value lost. The bytes C0 C1 further down are not
  // valid UTF-8 and must pass through undecoded.
  ini.WriteString("Ascent", "RaRa", "2");
  ini.Save();
  EXPECT_EQ(ReadBytes(dir / "ASCVAR.CNF"),
            "; ASCVAR of station 26063\r\n"
            "[Ascent]\r\n"
            "RaRa =2\r\n"
            "\r\n"
            "[BUFR]\r\n"
            "nnn=42\r\n"
            "Other=kept \xC0\xC1\r\n");
}

TEST(IniFile, WriteCreatesFileSectionAndKey) {
  TempDir dir;
  {
    IniFile ini(dir / "new.cnf");
    // Nothing reaches the disk until Save. In a file that does not exist yet, sections follow the
    // order of the writes and lines end in CR LF.
    ini.WriteString("Ascent", "RaRa", "1");
    ini.WriteString("BUFR", "NNN", "7");
    ini.Save();
  }
  EXPECT_EQ(ReadBytes(dir / "new.cnf"), "[Ascent]\r\nRaRa=1\r\n[BUFR]\r\nNNN=7\r\n");
  // A key missing from an existing section goes after its last value line, LF ends kept.
  WriteBytes(dir / "lf.cnf", "[Ascent]\nRaRa=1\n\n[BUFR]\nX=1");
  IniFile ini(dir / "lf.cnf");
  ini.WriteString("Ascent", "New", "v");
  // X=1 is the last line and has no line feed, so one must be put in before NNN, or the two would
  // run together as "X=1NNN=3".
  ini.WriteString("BUFR", "NNN", "3");
  ini.Save();
  EXPECT_EQ(ReadBytes(dir / "lf.cnf"), "[Ascent]\nRaRa=1\nNew=v\n\n[BUFR]\nX=1\nNNN=3\n");
}

TEST(IniFile, FailedWriteKeepsTheOldFile) {
  if (geteuid() == 0) {
    // root ignores folder permissions: make the target a folder name that cannot be replaced.
    TempDir dir;
    WriteBytes(dir / "sub/keep.txt", "x");
    // Opening a folder as an initialization file raises nothing; the error comes from Save, when
    // the folder would have to be replaced.
    IniFile ini(dir / "sub");
    ini.WriteString("A", "B", "1");
    EXPECT_THROW(ini.Save(), VarselError);
    EXPECT_EQ(ReadBytes(dir / "sub/keep.txt"), "x");
    return;
  }
  TempDir dir;
  WriteBytes(dir / "ro/ASCVAR.CNF", "[BUFR]\r\nNNN=5\r\n");
  // The file itself stays writable, so writing straight into it would succeed. What fails is
  // creating a new file beside it, which the atomic replacement depends on.
  chmod((dir / "ro").c_str(), 0555);
  IniFile ini(dir / "ro/ASCVAR.CNF");
  ini.WriteString("BUFR", "NNN", "6");
  EXPECT_THROW(ini.Save(), VarselError);
  // Permissions come back before the folder goes out of scope, because files in a read-only folder
  // cannot be deleted.
  chmod((dir / "ro").c_str(), 0755);
  EXPECT_EQ(ReadBytes(dir / "ro/ASCVAR.CNF"), "[BUFR]\r\nNNN=5\r\n");
}

TEST(IniFile, ArbitraryBytesNeverCrash) {
  TempDir dir;
  std::string junk;
  // 7919 is odd, so its multiples run through all 256 byte values in every 256 steps: the junk
  // holds zero bytes, line ends and brackets in scattered order.
  for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 7919) % 256);
  WriteBytes(dir / "junk.cnf", junk + "\n[S]\n=\n[\n]\n[S\nK=\x01\n");
  IniFile ini(dir / "junk.cnf");
  // K holds the single byte 1, which is not a number, so the default comes back whether or not the
  // unclosed "[S" counts as a header.
  EXPECT_EQ(ini.ReadInteger("S", "K", 9), 9);
  ini.WriteString("S", "K", "1");
  ini.Save();
  // A second object reads the file again from disk, so the value is the saved one and not the one
  // held in memory.
  EXPECT_EQ(IniFile(dir / "junk.cnf").ReadInteger("S", "K", 9), 1);
}

}  // namespace
}  // namespace varsel
