// Start-up reading of OSTREL.CNF / ASCVAR.CNF and the close writing of ASCVAR.CNF.
#include "station/config.h"

#include <gtest/gtest.h>

#include "station/record.h"
#include "station/settings.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/inifile.h"

namespace varsel {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

DateTime Dec14() { return test::At(2026, 12, 14, 12); }

struct Loaded {
  StartupResult result;
  Settings settings;
  std::unique_ptr<SoundingRecord> record = std::make_unique<SoundingRecord>();
  ScriptedDialogs dialogs;
};

std::unique_ptr<Loaded> Load(const std::string& ostrel, const std::string& ascvar = "",
                             bool writeAscvar = true) {
  auto l = std::make_unique<Loaded>();
  TempDir dir;
  WriteBytes(dir / "OSTREL.CNF", ostrel);
  if (writeAscvar) WriteBytes(dir / "ASCVAR.CNF", ascvar);
  l->result = ReadStartup(dir.path(), Dec14(), l->settings, *l->record, l->dialogs);
  return l;
}

TEST(Startup, MissingFilesGiveDefaults) {
  TempDir dir;
  Settings st;
  auto rec = std::make_unique<SoundingRecord>();
  ScriptedDialogs dlg;
  StartupResult r = ReadStartup(dir.path(), Dec14(), st, *rec, dlg);
  EXPECT_EQ(r.outcome, StartupOutcome::Ok);
  EXPECT_EQ(r.title, "Varsel 0");
  EXPECT_EQ(r.stationLabel, "0-центр сообщений(АП-ЗОРН)");
  EXPECT_EQ(rec->Center, 4);
  EXPECT_EQ(rec->CCCC, "XXXX");
  EXPECT_TRUE(rec->ShortName);
  EXPECT_EQ(st.TEMPTail, "NNNN");
  EXPECT_EQ(st.YYGGChar, "0");
  EXPECT_TRUE(st.SendingEMail);
  EXPECT_FALSE(st.RaRaOn);
  EXPECT_EQ(st.MailToT, kDefaultMailToT);
  EXPECT_EQ(st.CCToB0, kDefaultCCToB0);
  EXPECT_EQ(st.Src, "/");
  EXPECT_EQ(r.raRaSelected, 0);
  EXPECT_EQ(r.radiosondeList[0], "16:ПАЗА-22");
  EXPECT_EQ(st.RecentMask, "13.12.2026-*.info;14.12.2026-*.info");
  EXPECT_TRUE(dlg.shown().empty());
}

TEST(Startup, SoundingSystemCodes) {
  struct Row {
    const char* arvk;
    StartupOutcome outcome;
    int system;
    const char* label;
    const char* firstRadiosonde;
    const char* mask;
  } rows[] = {
      {"255", StartupOutcome::Ok, 0, "26063-центр сообщений(АП-ЗОРН)", "16:ПАЗА-22",
       "13.12.2026-*.info;14.12.2026-*.info"},
      {"-3", StartupOutcome::Ok, 3, "26063-центр сообщений(МАРЛ-А)", "29:АК2-02",
       "13.12.2026-*.info;14.12.2026-*.info"},
      {"4", StartupOutcome::Ok, 4, "26063-центр сообщений(МАРЛ-А)", "29:АК2-02",
       "13.12.2026-*.info;14.12.2026-*.info"},
      {"5", StartupOutcome::Ok, 5, "26063-центр сообщений(Вектор-М)", "29:АК2-02",
       "20261213-*.info;20261214-*.info"},
      {"7", StartupOutcome::Ok, 7, "26063-центр сообщений(Вектор-М)", "29:АК2-02",
       "20261213-*.info;20261214-*.info"},
      {"2", StartupOutcome::Ok, 2, "26063-центр сообщений(АП-ЗОРН)", "16:ПАЗА-22",
       "13.12.2026-*.info;14.12.2026-*.info"},
      {"8", StartupOutcome::InvalidSystem, 0, "", "", ""},
      {"263", StartupOutcome::InvalidSystem, 0, "", "", ""},
      {"x", StartupOutcome::Ok, 0, "26063-центр сообщений(АП-ЗОРН)", "16:ПАЗА-22",
       "13.12.2026-*.info;14.12.2026-*.info"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.arvk);
    auto l = Load(std::string("[Station]\r\nStationInd=26063\r\nARVK=") + r.arvk + "\r\n");
    EXPECT_EQ(l->result.outcome, r.outcome);
    EXPECT_EQ(l->result.title, "Varsel 26063");
    if (r.outcome != StartupOutcome::Ok) continue;
    EXPECT_EQ(l->record->SoundingSystem, r.system);
    EXPECT_EQ(l->result.stationLabel, r.label);
    EXPECT_EQ(l->result.radiosondeList[0], r.firstRadiosonde);
    EXPECT_EQ(l->settings.RecentMask, r.mask);
  }
}

TEST(Startup, ValuesTheRecordCannotHoldEndStartUpWithAMessage) {
  struct Row {
    const char* cnf;
    const char* message;
  } rows[] = {
      {"[Station]\nStationInd=-5\n",
       "Неверное значение StationInd = -5 в файле OSTREL.CNF: индекс станции не может быть "
       "отрицательным."},
      {"[BUFR]\nCenter=65536\n",
       "Неверное значение Center = 65536 в файле OSTREL.CNF: допустимо от 0 до 65535."},
      {"[BUFR]\nSubCenter=-70000\n",
       "Неверное значение SubCenter = 70000 в файле OSTREL.CNF: допустимо от 0 до 65535."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cnf);
    auto l = Load(r.cnf);
    EXPECT_EQ(l->result.outcome, StartupOutcome::ConfigError);
    ASSERT_EQ(l->dialogs.Texts().size(), 1u);
    EXPECT_EQ(l->dialogs.Texts()[0], r.message);
  }
  auto ok = Load("[BUFR]\nCenter=-65535\nSubCenter=$FFFF\n");
  // A TEMP heading keeps its line break, and a BUFR heading its blanks.
  auto headings = Load("[BUFR]\nIUKHead=IUKS01 RUSP {dd}{hh}00<BBB>\nBUFRBBBHead=#$20\n"
                       "[FM35]\nAHead=USRS01 RUSP {dd}{hh}00<BBB>#$0D#$0A\n");
  EXPECT_EQ(headings->result.outcome, StartupOutcome::Ok);
  EXPECT_TRUE(headings->dialogs.Texts().empty());
  EXPECT_EQ(ok->result.outcome, StartupOutcome::Ok);
  EXPECT_EQ(ok->record->Center, 65535);
  EXPECT_EQ(ok->record->SubCenter, 65535);
}

TEST(Startup, ValuesThatWouldBreakTheBulletinEndStartUpNamingTheKey) {
  // Inside the WMO envelope CR, LF, SOH or ETX split the bulletin at a switching centre; a NUL
  // in CCCC cut the file name short, a delimiter would leave the ascent's folder.
  const std::string heading = " в заголовке разорвал бы бюллетень BUFR.";
  struct Row {
    std::string cnf;
    std::string message;
  } rows[] = {
      {"[BUFR]\nIUKHead=IUKS01 RUSP {dd}{hh}00#$0D#$0A\n",
       "Неверное значение IUKHead в файле OSTREL.CNF: управляющий символ CR (#$0D)" + heading},
      {"[BUFR]\nIUSHead=IUSS01#$0ARUSP\n",
       "Неверное значение IUSHead в файле OSTREL.CNF: управляющий символ LF (#$0A)" + heading},
      {"[BUFR]\nIUSHead=#$01IUSS01 RUSP\n",
       "Неверное значение IUSHead в файле OSTREL.CNF: управляющий символ SOH (#$01)" + heading},
      {"[BUFR]\nBUFRBBBHead=#$03\n",
       "Неверное значение BUFRBBBHead в файле OSTREL.CNF: управляющий символ ETX (#$03)" + heading},
      {"[BUFR]\nBUFRBBBTail=x#$0d\n",
       "Неверное значение BUFRBBBTail в файле OSTREL.CNF: управляющий символ CR (#$0D)" + heading},
      {std::string("[BUFR]\nCCCC=RU\0SP\n", 18),
       "Неверное значение CCCC в файле OSTREL.CNF: управляющий символ NUL (#$00) в имени файла."},
      {"[BUFR]\nCCCC=../x\n",
       "Неверное значение CCCC в файле OSTREL.CNF: разделитель папок «/» в имени файла."},
      {"[BUFR]\nCCCC=RU\\SP\n",
       "Неверное значение CCCC в файле OSTREL.CNF: разделитель папок «\\» в имени файла."},
      {"[BUFR]\nCCCC=RU\tSP\n",
       "Неверное значение CCCC в файле OSTREL.CNF: управляющий символ #$09 в имени файла."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cnf);
    auto l = Load(r.cnf);
    EXPECT_EQ(l->result.outcome, StartupOutcome::ConfigError);
    ASSERT_EQ(l->dialogs.Texts().size(), 1u);
    EXPECT_EQ(l->dialogs.Texts()[0], r.message);
  }
}

// [QC] and [MAIL] SMTPDataTimeout take what they say they take; anything else is refused with
// the key named and the safe value taken, never read as 0 (a Block=yes read as 0 would send an
// ascent the check refuses); the start-up goes on, so the check and the other products work.
TEST(Startup, QcAndDataTimeoutAreRefusedUnlessTheyRead) {
  const std::string qcTail =
      ". До исправления выпуск, в котором проверка нашла ошибки, без вопроса не отправляется "
      "([QC] Confirm=1, Block=1).";
  const std::string timeoutTail = ". До исправления ответ на конец письма ждётся 600 с.";
  struct Row {
    std::string cnf;
    std::string message;  // empty: accepted
    bool confirm, block;
    int dataTimeout;
  } rows[] = {
      {"", "", true, false, 600},
      {"[QC]\nConfirm=0\nBlock=1\n", "", false, true, 600},
      {"[QC]\nBlock= 1 \n[MAIL]\nSMTPDataTimeout=900\n", "", true, true, 900},
      {"[QC]\nBlock=yes\n",
       "Неверное значение [QC] Block=yes в файле OSTREL.CNF: нужно 0 или 1" + qcTail, true, true,
       600},
      {"[QC]\nConfirm=0\nBlock=true\n",
       "Неверное значение [QC] Block=true в файле OSTREL.CNF: нужно 0 или 1" + qcTail, true, true,
       600},
      {Win1251("[QC]\nConfirm=да\n"),
       "Неверное значение [QC] Confirm=да в файле OSTREL.CNF: нужно 0 или 1" + qcTail, true, true,
       600},
      {"[QC]\nBlock=2\n", "Неверное значение [QC] Block=2 в файле OSTREL.CNF: нужно 0 или 1" + qcTail,
       true, true, 600},
      {"[MAIL]\nSMTPDataTimeout=0\n",
       "Неверное значение [MAIL] SMTPDataTimeout=0 в файле OSTREL.CNF: нужно целое число секунд "
       "от 1 до 86400" + timeoutTail,
       true, false, 600},
      {"[MAIL]\nSMTPDataTimeout=10m\n",
       "Неверное значение [MAIL] SMTPDataTimeout=10m в файле OSTREL.CNF: нужно целое число секунд "
       "от 1 до 86400" + timeoutTail,
       true, false, 600},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cnf);
    auto l = Load(r.cnf);
    EXPECT_EQ(l->result.outcome, StartupOutcome::Ok);
    EXPECT_EQ(l->dialogs.Texts(),
              r.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.message});
    EXPECT_EQ(l->settings.QcConfirm, r.confirm);
    EXPECT_EQ(l->settings.QcBlock, r.block);
    EXPECT_EQ(l->settings.SMTPDataTimeout, r.dataTimeout);
    // Kept for a face that must not run unattended on a refused value.
    ASSERT_EQ(l->settings.Refused.size(), r.message.empty() ? 0u : 1u);
    if (!r.message.empty()) EXPECT_EQ(l->settings.Refused[0].kind(), ErrorKind::Setting);
  }
}

// The one rule of SMTPTimeout: zero or less (or nothing) is 60 s, as every user takes it.
TEST(Startup, MailTimeoutRule) {
  EXPECT_EQ(MailTimeoutSeconds(Load("")->settings), 60);
  EXPECT_EQ(MailTimeoutSeconds(Load("[MAIL]\nSMTPTimeout=0\n")->settings), 60);
  EXPECT_EQ(MailTimeoutSeconds(Load("[MAIL]\nSMTPTimeout=-5\n")->settings), 60);
  EXPECT_EQ(MailTimeoutSeconds(Load("[MAIL]\nSMTPTimeout=3\n")->settings), 3);
  EXPECT_EQ(MailTimeoutSeconds(Load("[MAIL]\nSMTPTimeout=100000\n")->settings), 86400);
  Settings raw;
  raw.SMTPTimeout = 0;  // set by a caller that did not read OSTREL.CNF
  EXPECT_EQ(MailTimeoutSeconds(raw), 60);
}

TEST(Startup, StationValuesAndTextProcessing) {
  std::string cnf = Win1251(
      "[Station]\r\n"
      "StationLat=55.75\r\nStationLon=-37.5e0\r\nStationBarometerHeight=147.3\r\n"
      "StationGroundHeight=145\r\nStationRSReleaseHeight=146.5\r\n"
      "StationInd=1234567\r\nARVK=1\r\n"
      "[OPTIONS]\r\nRaRaOn=0\r\nSendingEMail=0\r\n"
      "[BUFR]\r\nIUKHead=IUKN01 RUMS {ddhh}00<BBB>#$21\r\nCCCC=RUMS\r\nShortName=0\r\n"
      "BUFRBBBHead=  #$20 \r\n"
      "[FM35]\r\nAHead=TTAA{dd}\r\nTEMPBBBHead= #$20\r\nTEMPBBBTail=\" x \"\r\nTEMPTail=NNNN#$0D#$0A\r\n"
      "InjectRaRa=1\r\nSLOYBBBHead=s\r\n"
      "[SLOY]\r\nSLOYHEAD=СЛОЙ {dd}\r\nSLOYLoc=1\r\nSLOYYYGG=1\r\nUTCBias=14\r\nYYGGChar=AB\r\n"
      "SLOYBBBHead=ignored\r\n"
      "[MAIL]\r\nSubjA=#$41 {dd}\r\nMailToT=\r\nCCToB0=\r\nClient=outbox\r\nOutboxPath=out\r\n");
  auto l = Load(cnf);
  const SoundingRecord& rec = *l->record;
  const Settings& st = l->settings;
  EXPECT_DOUBLE_EQ(rec.StationLat, 55.75);
  EXPECT_DOUBLE_EQ(rec.StationLon, -37.5);
  EXPECT_DOUBLE_EQ(rec.StationBarometerHeight, 147.3);
  EXPECT_EQ(rec.StationInd, 1234567u);
  EXPECT_EQ(rec.StationIndText, "12345");
  EXPECT_EQ(l->result.title, "Varsel 12345");
  EXPECT_EQ(rec.CCCC, "RUMS");
  EXPECT_FALSE(rec.ShortName);
  EXPECT_FALSE(st.SendingEMail);
  EXPECT_EQ(st.IUKHead, "IUKN01 RUMS {ddhh}00<BBB>!");  // decoded, date fields kept
  EXPECT_EQ(st.BUFRBBBHead, " ");
  EXPECT_EQ(st.TEMPBBBHead, " ");      // leading blank trimmed, escape decoded
  EXPECT_EQ(st.TEMPBBBTail, "x");      // quotes go first, then the trim
  EXPECT_EQ(st.TEMPTail, "NNNN\r\n");
  EXPECT_FALSE(st.InjectRaRa);         // RaRaOn off forces it off
  EXPECT_EQ(st.SLOYBBBHead, "s");      // from FM35, not SLOY
  EXPECT_EQ(st.SLOYHEAD, Win1251("СЛОЙ {dd}"));
  EXPECT_EQ(st.UTCBias, 1);
  EXPECT_EQ(l->result.layerCaption, "СЛОЙ(1)");
  EXPECT_EQ(st.YYGGChar, "A");
  EXPECT_EQ(st.SubjA, "#$41 {dd}");    // subjects are not decoded
  EXPECT_EQ(st.MailToT, "");           // present but empty: stays empty
  EXPECT_EQ(st.CCToB0, "");
  EXPECT_EQ(st.MailToB, kDefaultMailToB);
  EXPECT_EQ(st.MailClient, "outbox");
  EXPECT_EQ(st.OutboxPath.substr(st.OutboxPath.size() - 4), "out/");
}

TEST(Startup, SmallKeyRules) {
  struct Row {
    const char* name;
    std::string cnf;
    std::string ascvar;
    int utcBias;
    std::string yygg;
    int raRaSelected;
    unsigned nnn;
    std::string caption;
  } rows[] = {
      {"bias -15", "[SLOY]\nUTCBias=-15\nSLOYLoc=1\nSLOYYYGG=1\n", "", -2, "0", 0, 0, "СЛОЙ(-2)"},
      {"bias 13", "[SLOY]\nUTCBias=13\nSLOYLoc=1\nSLOYYYGG=1\n", "", 0, "0", 0, 0, "СЛОЙ(0)"},
      {"bias without YYGG", "[SLOY]\nUTCBias=3\nSLOYLoc=1\n", "", 3, "0", 0, 0, "СЛОЙ"},
      {"empty YYGGChar", "[SLOY]\nYYGGChar=\n", "", 0, "", 0, 0, "СЛОЙ"},
      {"RaRa 8", "", "[Ascent]\nRaRa=8\n", 0, "0", 1, 0, "СЛОЙ"},
      {"RaRa -1", "", "[Ascent]\nRaRa=-1\n", 0, "0", 1, 0, "СЛОЙ"},
      {"RaRa 6", "", "[Ascent]\nRaRa=6\n", 0, "0", -1, 0, "СЛОЙ"},
      // An NNN that does not read leaves the window starting (every BUFR send refuses it).
      {"NNN junk", "", "[BUFR]\nNNN=7x\n", 0, "0", 0, 0, "СЛОЙ"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto l = Load(r.cnf, r.ascvar);
    EXPECT_EQ(l->settings.UTCBias, r.utcBias);
    EXPECT_EQ(l->settings.YYGGChar, r.yygg);
    EXPECT_EQ(l->result.raRaSelected, r.raRaSelected);
    EXPECT_EQ(l->settings.NNN, r.nnn);
    EXPECT_EQ(l->result.layerCaption, r.caption);
  }
}

TEST(Startup, InjectRaRaNeedsRaRaOnAndBooleansAreIntegers) {
  EXPECT_TRUE(Load("[OPTIONS]\nRaRaOn=1\n")->settings.InjectRaRa);  // default true
  EXPECT_FALSE(Load("[OPTIONS]\nRaRaOn=1\n[FM35]\nInjectRaRa=0\n")->settings.InjectRaRa);
  EXPECT_FALSE(Load("[OPTIONS]\nRaRaOn=true\n[FM35]\nInjectRaRa=1\n")->settings.InjectRaRa);
  EXPECT_TRUE(Load("[OPTIONS]\nRaRaOn=$10\n")->result.raRaEnabled);
  EXPECT_TRUE(Load("[OPTIONS]\nSendingEMail=yes\n")->settings.SendingEMail);
}

TEST(Startup, SrcAndSendingFolder) {
  TempDir dir;
  std::string send = dir.path() + "send";
  struct Row {
    const char* name;
    std::string value;
    std::string want;
    std::string message;
  } rows[] = {
      {"existing, delimiter added", send, send + "/", ""},
      {"blanks trimmed", "  " + send + "/  ", send + "/", ""},
      {"drive form kept", "D:", "", "D: папка не найдена!"},
      {"missing folder", "/no/such/SEND", "", "/no/such/SEND/ папка не найдена!"},
      {"windows form missing", "D:\\SEND", "", "D:\\SEND/ папка не найдена!"},
      {"empty", "", "", ""},
  };
  test::WriteBytes(send + "/x", "");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto l = Load("[OPTIONS]\nSendingBUFRPath=" + r.value + "\nSrc=/data/{yyyy}\n");
    EXPECT_EQ(l->settings.SendingBUFRPath, r.want);
    if (r.message.empty()) {
      EXPECT_TRUE(l->dialogs.Texts().empty());
    } else {
      ASSERT_EQ(l->dialogs.Texts().size(), 1u);
      EXPECT_EQ(l->dialogs.Texts()[0], r.message);
    }
    EXPECT_EQ(l->settings.Src, "/data/2026/");
  }
  EXPECT_EQ(Load("[OPTIONS]\nSrc=D:\\DATA\\{yyyy}\n")->settings.Src, "D:\\DATA\\2026/");
  EXPECT_EQ(Load("[OPTIONS]\nSrc=/data/\\\n")->settings.Src, "/data//");
}

TEST(AscVar, UntouchedWithoutChangesAndWrittenInPlace) {
  TempDir dir;
  const std::string original = "; station 26063\r\n[Ascent]\r\nRaRa=2\r\n\r\n[BUFR]\r\nNNN=41\r\n";
  WriteBytes(dir / "ASCVAR.CNF", original);
  WriteAscVar(dir.path(), 2, 42);
  EXPECT_EQ(ReadBytes(dir / "ASCVAR.CNF"),
            "; station 26063\r\n[Ascent]\r\nRaRa=2\r\n\r\n[BUFR]\r\nNNN=42\r\n");
  WriteAscVar(dir.path(), -1, 0);
  EXPECT_EQ(ReadBytes(dir / "ASCVAR.CNF"),
            "; station 26063\r\n[Ascent]\r\nRaRa=-1\r\n\r\n[BUFR]\r\nNNN=0\r\n");
}

TEST(RadiosondeCode, ByListAndPosition) {
  EXPECT_EQ(RadiosondeCode(0, 0), 16);
  EXPECT_EQ(RadiosondeCode(4, 2), 68);
  EXPECT_EQ(RadiosondeCode(0, 3), 29);
  EXPECT_EQ(RadiosondeCode(5, 7), 90);
  EXPECT_EQ(RadiosondeCode(-1, 3), -1);
  EXPECT_EQ(RadiosondeCode(6, 3), -1);
}

}  // namespace
}  // namespace varsel
