#include "app/config.h"

#include <cstdlib>
#include <string>

#include "app/dialogs.h"
#include "app/settings.h"
#include "app/templates.h"
#include "sounding/record.h"
#include "util/cp1251.h"
#include "util/fileio.h"
#include "util/inifile.h"
#include "util/misc.h"
#include "util/user_folders.h"

namespace varsel {
namespace {

constexpr std::array<const char*, 6> kFirstList = {"16:ПАЗА-22", "27:МРЗ-3А",   "28:АК2-02",
                                                   "58:МРЗ-3АК1", "68:РЗМ-2", "90:неизв"};
constexpr std::array<const char*, 6> kSecondList = {"29:АК2-02", "48:ПАЗА-22М", "69:РЗМ-2",
                                                    "88:МРЗ-3А", "89:МРЗ-3АК1", "90:неизв"};
constexpr std::array<int, 6> kFirstCodes = {16, 27, 28, 58, 68, 90};
constexpr std::array<int, 6> kSecondCodes = {29, 48, 69, 88, 89, 90};

bool EndsWithDelimiter(const std::string& s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

std::string Dec(const std::string& s) { return DecodeEscapes(s); }

}  // namespace

const char* StationLabelSuffix(int system) {
  if (system <= 2) return "-центр сообщений(АП-ЗОРН)";
  if (system <= 4) return "-центр сообщений(МАРЛ-А)";
  return "-центр сообщений(Вектор-М)";
}

int RadiosondeCode(int position, int system) {
  if (position < 0 || position > 5) return -1;
  return system < 3 ? kFirstCodes[static_cast<size_t>(position)]
                    : kSecondCodes[static_cast<size_t>(position)];
}

std::string MakeRecentMask(DateTime startup, int system) {
  const char* fmt = system <= 4 ? "d.m.yyyy-" : "yyyymmdd-";
  double day = static_cast<double>(static_cast<long long>(startup));
  return FormatDateTimeRu(fmt, day - 1) + "*.info;" + FormatDateTimeRu(fmt, day) + "*.info";
}

std::string ConfigFolder(const std::string& exe) {
  const char* env = std::getenv("VARSEL_HOME");
  std::string home = (env && *env) ? std::string(env) : FolderPart(exe);
  if (home.empty()) home = ".";
  if (!EndsWithDelimiter(home)) home += kPathDelim;
  // An installed program has no OSTREL.CNF beside it: the station lives in the user's folder.
  if (!(env && *env) && !FileExists(home + kOstrelCnf)) {
    if (std::string user = UserConfigFolder(); !user.empty()) home = user;
  }
  return home;
}

StartupResult ReadStartup(const std::string& home, DateTime startup, Settings& st,
                          SoundingRecord& rec, OperatorDialogs& dialogs) {
  StartupResult r;
  IniFile cnf(home + kOstrelCnf);

  // Station
  rec.StationLat = cnf.ReadFloat("Station", "StationLat", 0);
  rec.StationLon = cnf.ReadFloat("Station", "StationLon", 0);
  rec.StationBarometerHeight = cnf.ReadFloat("Station", "StationBarometerHeight", 0);
  rec.StationGroundHeight = cnf.ReadFloat("Station", "StationGroundHeight", 0);
  rec.StationRSReleaseHeight = cnf.ReadFloat("Station", "StationRSReleaseHeight", 0);
  long long ind = cnf.ReadInteger("Station", "StationInd", 0);
  if (ind < 0) {
    r.outcome = StartupOutcome::ConfigError;
    dialogs.Message("Неверное значение StationInd = " + std::to_string(ind) +
                    " в файле OSTREL.CNF: индекс станции не может быть отрицательным.");
    return r;
  }
  rec.StationInd = static_cast<uint32_t>(ind);
  rec.StationIndText = std::to_string(ind).substr(0, 5);
  r.title = "Varsel " + rec.StationIndText;

  long long arvk = std::llabs(cnf.ReadInteger("Station", "ARVK", 0)) % 255;
  if (arvk >= 8) {
    r.outcome = StartupOutcome::InvalidSystem;
    return r;
  }
  rec.SoundingSystem = static_cast<uint8_t>(arvk);
  r.stationLabel = rec.StationIndText + StationLabelSuffix(static_cast<int>(arvk));

  // OPTIONS
  std::string src = cnf.ReadString("OPTIONS", "Src", "");
  if (src.empty() || src.back() != '\\') src += '\\';
  src = Cp1251ToUtf8(ExpandDateFields(src, startup));
#ifndef _WIN32
  if (src.back() == '\\') src.back() = kPathDelim;  // the folder, not a name ending in "\"
#endif
  st.Src = src;
  st.RaRaOn = cnf.ReadBool("OPTIONS", "RaRaOn", false);
  r.raRaEnabled = st.RaRaOn;
  st.SendingEMail = cnf.ReadBool("OPTIONS", "SendingEMail", true);
  std::string send = Trim(cnf.ReadString("OPTIONS", "SendingBUFRPath", ""));
  if (!send.empty() && send.back() != ':' && !EndsWithDelimiter(send)) send += kPathDelim;
  send = Cp1251ToUtf8(send);
  if (!send.empty() && !DirectoryExists(send)) {
    dialogs.Message(send + " папка не найдена!");
    send.clear();
  }
  st.SendingBUFRPath = send;

  // BUFR
  long long center = std::llabs(cnf.ReadInteger("BUFR", "Center", 4));
  long long sub = std::llabs(cnf.ReadInteger("BUFR", "SubCenter", 0));
  for (auto [key, value] : {std::pair{"Center", center}, std::pair{"SubCenter", sub}}) {
    if (value > 65535) {
      r.outcome = StartupOutcome::ConfigError;
      dialogs.Message(std::string("Неверное значение ") + key + " = " + std::to_string(value) +
                      " в файле OSTREL.CNF: допустимо от 0 до 65535.");
      return r;
    }
  }
  rec.Center = static_cast<uint16_t>(center);
  rec.SubCenter = static_cast<uint16_t>(sub);
  st.IUKHead = Dec(cnf.ReadString("BUFR", "IUKHead", ""));
  st.IUSHead = Dec(cnf.ReadString("BUFR", "IUSHead", ""));
  rec.CCCC = cnf.ReadString("BUFR", "CCCC", "XXXX");
  rec.ShortName = cnf.ReadBool("BUFR", "ShortName", true);
  st.BUFRBBBHead = Dec(Trim(cnf.ReadString("BUFR", "BUFRBBBHead", "")));
  st.BUFRBBBTail = Dec(Trim(cnf.ReadString("BUFR", "BUFRBBBTail", "")));

  // FM35
  st.AHead = Dec(cnf.ReadString("FM35", "AHead", ""));
  st.BHead = Dec(cnf.ReadString("FM35", "BHead", ""));
  st.CHead = Dec(cnf.ReadString("FM35", "CHead", ""));
  st.DHead = Dec(cnf.ReadString("FM35", "DHead", ""));
  st.ASecHead = Dec(cnf.ReadString("FM35", "ASecHead", ""));
  st.BSecHead = Dec(cnf.ReadString("FM35", "BSecHead", ""));
  st.CSecHead = Dec(cnf.ReadString("FM35", "CSecHead", ""));
  st.DSecHead = Dec(cnf.ReadString("FM35", "DSecHead", ""));
  st.TEMPSep = Dec(cnf.ReadString("FM35", "TEMPSep", ""));
  st.TEMPTail = Dec(cnf.ReadString("FM35", "TEMPTail", "NNNN"));
  st.TEMPBBBHead = Dec(Trim(cnf.ReadString("FM35", "TEMPBBBHead", "")));
  st.TEMPBBBTail = Dec(Trim(cnf.ReadString("FM35", "TEMPBBBTail", "")));
  st.InjectRaRa = st.RaRaOn ? cnf.ReadBool("FM35", "InjectRaRa", true) : false;

  // SLOY
  st.SLOYHEAD = Dec(cnf.ReadString("SLOY", "SLOYHEAD", ""));
  st.SloySecHead = Dec(cnf.ReadString("SLOY", "SloySecHead", ""));
  st.SLOYSep = Dec(cnf.ReadString("SLOY", "SLOYSep", ""));
  st.SlOYTail = Dec(cnf.ReadString("SLOY", "SlOYTail", ""));
  st.SLOYLoc = cnf.ReadBool("SLOY", "SLOYLoc", false);
  st.SLOYYYGG = cnf.ReadBool("SLOY", "SLOYYYGG", false);
  st.SLOYYYGG1st = cnf.ReadBool("SLOY", "SLOYYYGG1st", false);
  st.SLOYNoIndex = cnf.ReadBool("SLOY", "SLOYNoIndex", false);
  st.YYGGChar = cnf.ReadString("SLOY", "YYGGChar", "0").substr(0, 1);
  st.SLOYmph = cnf.ReadBool("SLOY", "SLOYmph", false);
  st.UTCBias = static_cast<int>(cnf.ReadInteger("SLOY", "UTCBias", 0) % 13);
  r.layerCaption = "СЛОЙ";
  if (st.SLOYYYGG && st.SLOYLoc) r.layerCaption = "СЛОЙ(" + std::to_string(st.UTCBias) + ")";
  st.SLOYBBBHead = Dec(Trim(cnf.ReadString("FM35", "SLOYBBBHead", "")));
  st.SLOYBBBTail = Dec(Trim(cnf.ReadString("FM35", "SLOYBBBTail", "")));

  // MAIL
  st.SubjA = cnf.ReadString("MAIL", "SubjA", "");
  st.SubjB = cnf.ReadString("MAIL", "SubjB", "");
  st.SubjC = cnf.ReadString("MAIL", "SubjC", "");
  st.SubjD = cnf.ReadString("MAIL", "SubjD", "");
  st.SubjSloy = cnf.ReadString("MAIL", "SubjSloy", "");
  st.Subj2AB = cnf.ReadString("MAIL", "Subj2AB", "");
  st.Subj2ABCD = cnf.ReadString("MAIL", "Subj2ABCD", "");
  st.MailToT = cnf.ReadString("MAIL", "MailToT", kDefaultMailToT);
  st.CCToT0 = cnf.ReadString("MAIL", "CCToT0", "");
  st.CCToT1 = cnf.ReadString("MAIL", "CCToT1", "");
  st.MailToB = cnf.ReadString("MAIL", "MailToB", kDefaultMailToB);
  st.CCToB0 = cnf.ReadString("MAIL", "CCToB0", kDefaultCCToB0);
  st.CCToB1 = cnf.ReadString("MAIL", "CCToB1", "");
#ifdef _WIN32
  st.MailClient = cnf.ReadString("MAIL", "Client", "mapi");
#else
  st.MailClient = cnf.ReadString("MAIL", "Client", "xdg-email");
#endif
  st.SMTPServer = cnf.ReadString("MAIL", "SMTPServer", "");
  st.SMTPFrom = cnf.ReadString("MAIL", "SMTPFrom", "");
  st.SMTPTLS = cnf.ReadBool("MAIL", "SMTPTLS", true);
  st.SMTPTimeout = static_cast<int>(cnf.ReadInteger("MAIL", "SMTPTimeout", 60));
  if (st.SMTPTimeout <= 0) st.SMTPTimeout = 60;
  std::string outbox = Cp1251ToUtf8(Trim(cnf.ReadString("MAIL", "OutboxPath", "")));
  if (!outbox.empty()) {
    if (outbox[0] != '/' && outbox[0] != '\\' && outbox.find(':') == std::string::npos) {
      outbox = home + outbox;  // relative to the configuration folder
    }
    if (!EndsWithDelimiter(outbox)) outbox += kPathDelim;
  }
  st.OutboxPath = outbox;

  // ASCVAR.CNF
  IniFile asc(home + kAscVarCnf);
  const auto& list = rec.SoundingSystem < 3 ? kFirstList : kSecondList;
  for (size_t i = 0; i < 6; ++i) r.radiosondeList[i] = list[i];
  long long rara = std::llabs(asc.ReadInteger("Ascent", "RaRa", 0)) % 7;
  st.RaRa = static_cast<int>(rara);
  r.raRaSelected = rara == 6 ? -1 : static_cast<int>(rara);
  st.NNN = static_cast<unsigned>(std::llabs(asc.ReadInteger("BUFR", "NNN", 0)) % 1000);

  st.RecentMask = MakeRecentMask(startup, rec.SoundingSystem);
  return r;
}

void WriteAscVar(const std::string& home, int raRaSelected, unsigned nnn) {
  IniFile asc(home + kAscVarCnf);
  asc.WriteString("Ascent", "RaRa", std::to_string(raRaSelected));
  asc.WriteString("BUFR", "NNN", std::to_string(nnn));
  asc.Save();
}

}  // namespace varsel
