// Start-up: OSTREL.CNF and ASCVAR.CNF read section by section into the settings and the
// sounding record; ASCVAR.CNF written at close.
#include "station/config.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "station/dialogs.h"
#include "station/record.h"
#include "station/sequence_store.h"
#include "station/settings.h"
#include "station/templates.h"
#include "station/value_checks.h"
#include "util/cp1251.h"
#include "util/error.h"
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

}  // namespace

const char* StationLabelSuffix(int system) {
  if (system <= 2) return "-центр сообщений(АП-ЗОРН)";
  if (system <= 4) return "-центр сообщений(МАРЛ-А)";
  return "-центр сообщений(Вектор-М)";
}

std::string SrcFolderOf(const IniFile& cnf, DateTime day) {
  std::string src = cnf.ReadString("OPTIONS", "Src", "");
  if (src.empty() || src.back() != '\\') src += '\\';
  src = Cp1251ToUtf8(ExpandDateFields(src, day));
#ifndef _WIN32
  if (src.back() == '\\') src.back() = kPathDelim;  // the folder, not a name ending in "\"
#endif
  return src;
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
  bool beside = FileExists(home + kOstrelCnf);
#ifdef _WIN32
  // Program Files is not the operator's to write (ASCVAR.CNF, the BUFR files): %APPDATA%.
  beside = beside && FolderWritable(home);
#endif
  if (!(env && *env) && !beside) {
    if (std::string user = UserConfigFolder(); !user.empty()) home = user;
  }
  return home;
}

namespace {

// A heading or separator text with its "#$hh" escapes decoded.
std::string Escaped(const IniFile& cnf, const char* section, const char* key, const char* def) {
  return DecodeEscapes(cnf.ReadString(section, key, def));
}
std::string EscapedTrimmed(const IniFile& cnf, const char* section, const char* key) {
  return DecodeEscapes(Trim(cnf.ReadString(section, key, "")));
}

std::string TitleOfIndex(long long ind) { return "Varsel " + std::to_string(ind).substr(0, 5); }

// [Station]: false when the program must end (r.outcome says why).
bool ReadStationSection(const IniFile& cnf, StartupResult& r, SoundingRecord& rec,
                 OperatorDialogs& dialogs) {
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
    return false;
  }
  rec.StationInd = static_cast<uint32_t>(ind);
  rec.StationIndText = std::to_string(ind).substr(0, 5);
  r.title = TitleOfIndex(ind);

  long long arvk = std::llabs(cnf.ReadInteger("Station", "ARVK", 0)) % 255;
  if (arvk >= 8) {
    r.outcome = StartupOutcome::InvalidSystem;
    return false;
  }
  rec.SoundingSystem = static_cast<uint8_t>(arvk);
  r.stationLabel = rec.StationIndText + StationLabelSuffix(static_cast<int>(arvk));
  return true;
}

void ReadOptionsSection(const IniFile& cnf, DateTime startup, StartupResult& r, Settings& st,
                 OperatorDialogs& dialogs) {
  st.Src = SrcFolderOf(cnf, startup);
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
}

// [BUFR]: false (after its message) when a centre does not fit its 16 bits.
bool ReadBufrSection(const IniFile& cnf, StartupResult& r, Settings& st, SoundingRecord& rec,
              OperatorDialogs& dialogs) {
  long long center = std::llabs(cnf.ReadInteger("BUFR", "Center", 4));
  long long sub = std::llabs(cnf.ReadInteger("BUFR", "SubCenter", 0));
  for (auto [key, value] : {std::pair{"Center", center}, std::pair{"SubCenter", sub}}) {
    if (value > 65535) {
      r.outcome = StartupOutcome::ConfigError;
      dialogs.Message(std::string("Неверное значение ") + key + " = " + std::to_string(value) +
                      " в файле OSTREL.CNF: допустимо от 0 до 65535.");
      return false;
    }
  }
  rec.Center = static_cast<uint16_t>(center);
  rec.SubCenter = static_cast<uint16_t>(sub);
  // The sonde system's codes; the defaults are what the bulletins carried before the keys.
  struct SondeCode {
    const char* key;
    long long fallback, max;
    uint16_t& field;
  };
  for (const SondeCode& c : {SondeCode{"SolarCorrection", 5, 15, rec.SolarCorrection},
                             SondeCode{"TrackingTechnique", 3, 127, rec.TrackingTechnique},
                             SondeCode{"MeasuringEquipment", 3, 15, rec.MeasuringEquipment}}) {
    const long long value = cnf.ReadInteger("BUFR", c.key, c.fallback);
    if (value < 0 || value > c.max) {
      r.outcome = StartupOutcome::ConfigError;
      dialogs.Message(std::string("Неверное значение ") + c.key + " = " + std::to_string(value) +
                      " в файле OSTREL.CNF: допустимо от 0 до " + std::to_string(c.max) + ".");
      return false;
    }
    c.field = static_cast<uint16_t>(value);
  }
  st.IUKHead = Escaped(cnf, "BUFR", "IUKHead", "");
  st.IUSHead = Escaped(cnf, "BUFR", "IUSHead", "");
  st.HiResHead = DecodeEscapes(
      cnf.ReadString("BUFR", "HiResHead", cnf.ReadString("BUFR", "IUSHead", "")));
  st.WIGOSId = Trim(cnf.ReadString("BUFR", "WIGOSId", ""));
  rec.CCCC = cnf.ReadString("BUFR", "CCCC", "XXXX");
  rec.ShortName = cnf.ReadBool("BUFR", "ShortName", true);
  st.BUFRBBBHead = EscapedTrimmed(cnf, "BUFR", "BUFRBBBHead");
  st.BUFRBBBTail = EscapedTrimmed(cnf, "BUFR", "BUFRBBBTail");
  for (auto [key, value] : {std::pair{"IUKHead", &st.IUKHead}, std::pair{"IUSHead", &st.IUSHead},
                            std::pair{"BUFRBBBHead", &st.BUFRBBBHead},
                            std::pair{"BUFRBBBTail", &st.BUFRBBBTail}}) {
    if (std::string fault = BufrHeadingFault(*value); !fault.empty()) {
      r.outcome = StartupOutcome::ConfigError;
      dialogs.Message(RefusedValueMessage(key, fault));
      return false;
    }
  }
  if (std::string fault = FileNamePieceFault(rec.CCCC); !fault.empty()) {
    r.outcome = StartupOutcome::ConfigError;
    dialogs.Message(RefusedValueMessage("CCCC", fault));
    return false;
  }
  return true;
}

void ReadFm35Section(const IniFile& cnf, Settings& st) {
  st.AHead = Escaped(cnf, "FM35", "AHead", "");
  st.BHead = Escaped(cnf, "FM35", "BHead", "");
  st.CHead = Escaped(cnf, "FM35", "CHead", "");
  st.DHead = Escaped(cnf, "FM35", "DHead", "");
  st.ASecHead = Escaped(cnf, "FM35", "ASecHead", "");
  st.BSecHead = Escaped(cnf, "FM35", "BSecHead", "");
  st.CSecHead = Escaped(cnf, "FM35", "CSecHead", "");
  st.DSecHead = Escaped(cnf, "FM35", "DSecHead", "");
  st.TEMPSep = Escaped(cnf, "FM35", "TEMPSep", "");
  st.TEMPTail = Escaped(cnf, "FM35", "TEMPTail", "NNNN");
  st.TEMPBBBHead = EscapedTrimmed(cnf, "FM35", "TEMPBBBHead");
  st.TEMPBBBTail = EscapedTrimmed(cnf, "FM35", "TEMPBBBTail");
  st.InjectRaRa = st.RaRaOn ? cnf.ReadBool("FM35", "InjectRaRa", true) : false;
  // The layer bulletin's BBB frame is kept in [FM35] too.
  st.SLOYBBBHead = EscapedTrimmed(cnf, "FM35", "SLOYBBBHead");
  st.SLOYBBBTail = EscapedTrimmed(cnf, "FM35", "SLOYBBBTail");
}

void ReadSloySection(const IniFile& cnf, StartupResult& r, Settings& st) {
  st.SLOYHEAD = Escaped(cnf, "SLOY", "SLOYHEAD", "");
  st.SloySecHead = Escaped(cnf, "SLOY", "SloySecHead", "");
  st.SLOYSep = Escaped(cnf, "SLOY", "SLOYSep", "");
  st.SlOYTail = Escaped(cnf, "SLOY", "SlOYTail", "");
  st.SLOYLoc = cnf.ReadBool("SLOY", "SLOYLoc", false);
  st.SLOYYYGG = cnf.ReadBool("SLOY", "SLOYYYGG", false);
  st.SLOYYYGG1st = cnf.ReadBool("SLOY", "SLOYYYGG1st", false);
  st.SLOYNoIndex = cnf.ReadBool("SLOY", "SLOYNoIndex", false);
  st.YYGGChar = cnf.ReadString("SLOY", "YYGGChar", "0").substr(0, 1);
  st.SLOYmph = cnf.ReadBool("SLOY", "SLOYmph", false);
  st.UTCBias = static_cast<int>(cnf.ReadInteger("SLOY", "UTCBias", 0) % 13);
  r.layerCaption = "СЛОЙ";
  if (st.SLOYYYGG && st.SLOYLoc) r.layerCaption = "СЛОЙ(" + std::to_string(st.UTCBias) + ")";
}

void ReadMailSection(const IniFile& cnf, const std::string& home, Settings& st) {
  st.SubjA = cnf.ReadString("MAIL", "SubjA", "");
  st.SubjB = cnf.ReadString("MAIL", "SubjB", "");
  st.SubjC = cnf.ReadString("MAIL", "SubjC", "");
  st.SubjD = cnf.ReadString("MAIL", "SubjD", "");
  st.SubjSloy = cnf.ReadString("MAIL", "SubjSloy", "");
  st.Subj2AB = cnf.ReadString("MAIL", "Subj2AB", "");
  st.Subj2ABCD = cnf.ReadString("MAIL", "Subj2ABCD", "");
  st.Subj2HiRes = cnf.ReadString("MAIL", "Subj2HiRes", st.Subj2ABCD);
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
  st.SMTPTimeout = MailTimeoutSeconds(cnf.ReadInteger("MAIL", "SMTPTimeout", 0));
  std::string outbox = Cp1251ToUtf8(Trim(cnf.ReadString("MAIL", "OutboxPath", "")));
  if (!outbox.empty()) {
    if (outbox[0] != '/' && outbox[0] != '\\' && outbox.find(':') == std::string::npos) {
      outbox = home + outbox;  // relative to the configuration folder
    }
    if (!EndsWithDelimiter(outbox)) outbox += kPathDelim;
  }
  st.OutboxPath = outbox;
}

// [MAIL] SMTPDataTimeout and [QC]: a value that does not read is refused with a message naming
// the key, and the safe value stands in until it is corrected (the check and the other
// products still work): the RFC's 10 minutes, and for [QC] both the question and the block,
// so that neither the window nor the watcher sends an ascent whose check finds errors unasked.
void ReadCheckedSettings(const IniFile& cnf, Settings& st, OperatorDialogs& dialogs) {
  try {
    st.SMTPDataTimeout = ReadSmtpDataTimeout(cnf);
  } catch (const VarselError& e) {
    st.Refused.push_back(e);
    st.SMTPDataTimeout = 600;
    dialogs.Message(e.text() + ". До исправления ответ на конец письма ждётся 600 с.");
  }
  try {
    const QcSettings qc = ReadQcSettings(cnf);
    st.QcConfirm = qc.confirm;
    st.QcBlock = qc.block;
  } catch (const VarselError& e) {
    st.Refused.push_back(e);
    st.QcConfirm = true;
    st.QcBlock = true;
    dialogs.Message(e.text() +
                    ". До исправления выпуск, в котором проверка нашла ошибки, без вопроса не "
                    "отправляется ([QC] Confirm=1, Block=1).");
  }
}

// The text of a key as written, for a message (Windows-1251 converted, blanks trimmed).
std::string ValueText(const IniFile& file, const char* section, const char* key) {
  return Cp1251ToUtf8(Trim(file.ReadString(section, key, "")));
}

// Whole decimal digits only (no sign, no hexadecimal, nothing after them), or nothing.
std::optional<long long> DecimalDigits(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  long long v = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

[[noreturn]] void RefuseKey(const IniFile& file, const char* section, const char* key,
                            const std::string& takes) {
  const std::string name = FileNamePart(file.path());
  throw VarselError(ErrorKind::Setting,
                    "Неверное значение [" + std::string(section) + "] " + key + "=" +
                        ValueText(file, section, key) + " в файле " + name + ": " + takes,
                    file.path() + " [" + section + "] " + key);
}

void ReadAscVarFile(const std::string& home, int soundingSystem, StartupResult& r, Settings& st) {
  IniFile asc(home + kAscVarCnf);
  const auto& list = soundingSystem < 3 ? kFirstList : kSecondList;
  for (size_t i = 0; i < 6; ++i) r.radiosondeList[i] = list[i];
  long long rara = std::llabs(asc.ReadInteger("Ascent", "RaRa", 0)) % 7;
  st.RaRa = static_cast<int>(rara);
  r.raRaSelected = rara == 6 ? -1 : static_cast<int>(rara);
  // A refused NNN stops each BUFR send with its message (the sequence store reads it again
  // under its lock); the other products still go.
  try {
    st.NNN = ReadSequenceNumber(asc);
  } catch (const VarselError&) {
    st.NNN = 0;
  }
}

}  // namespace

unsigned ReadSequenceNumber(const IniFile& ascVar) {
  if (!ascVar.exists()) return 0;
  const std::optional<long long> nnn = DecimalDigits(ValueText(ascVar, "BUFR", "NNN"));
  if (!nnn || *nnn > 999) {
    const std::string name = FileNamePart(ascVar.path());
    const std::string value = ValueText(ascVar, "BUFR", "NNN");
    throw VarselError(ErrorKind::Setting,
                      "Номер бюллетеня BUFR в файле " + name + " не прочитан (" +
                          (value.empty() ? std::string("[BUFR] NNN не задан")
                                         : "[BUFR] NNN=" + value) +
                          "): нужно число от 0 до 999. Сообщения BUFR не отправляются, пока "
                          "номер не исправлен.",
                      ascVar.path() + " [BUFR] NNN");
  }
  return static_cast<unsigned>(*nnn);
}

QcSettings ReadQcSettings(const IniFile& cnf) {
  QcSettings qc;
  for (auto [key, value] : {std::pair{"Confirm", &qc.confirm}, std::pair{"Block", &qc.block}}) {
    const std::string text = ValueText(cnf, "QC", key);
    if (text.empty()) continue;
    if (text != "0" && text != "1") RefuseKey(cnf, "QC", key, "нужно 0 или 1");
    *value = text == "1";
  }
  return qc;
}

int ReadSmtpDataTimeout(const IniFile& cnf) {
  const std::string text = ValueText(cnf, "MAIL", "SMTPDataTimeout");
  if (text.empty()) return 600;
  const std::optional<long long> v = DecimalDigits(text);
  if (!v || *v < 1 || *v > 86400) {
    RefuseKey(cnf, "MAIL", "SMTPDataTimeout", "нужно целое число секунд от 1 до 86400");
  }
  return static_cast<int>(*v);
}

void WriteSequenceNumber(IniFile& ascVar, unsigned nnn) {
  ascVar.WriteString("BUFR", "NNN", std::to_string(nnn));
}

unsigned NextSequenceNumber(unsigned nnn) { return (nnn + 1) % 1000; }

std::string ApplicationTitle(const std::string& home) {
  return TitleOfIndex(IniFile(home + kOstrelCnf).ReadInteger("Station", "StationInd", 0));
}

StartupResult ReadStartup(const std::string& home, DateTime startup, Settings& st,
                          SoundingRecord& rec, OperatorDialogs& dialogs) {
  StartupResult r;
  const IniFile cnf(home + kOstrelCnf);
  if (!ReadStationSection(cnf, r, rec, dialogs)) return r;
  ReadOptionsSection(cnf, startup, r, st, dialogs);
  if (!ReadBufrSection(cnf, r, st, rec, dialogs)) return r;
  ReadFm35Section(cnf, st);
  ReadSloySection(cnf, r, st);
  ReadMailSection(cnf, home, st);
  ReadCheckedSettings(cnf, st, dialogs);
  // A folder or a pipe in place of ASCVAR.CNF would read as empty and restart NNN at 000.
  try {
    CheckAscVarFile(home + kAscVarCnf);
  } catch (const VarselError& e) {
    dialogs.Message(e.text());
    r.outcome = StartupOutcome::ConfigError;
    return r;
  }
  ReadAscVarFile(home, rec.SoundingSystem, r, st);
  st.RecentMask = MakeRecentMask(startup, rec.SoundingSystem);
  return r;
}

void WriteAscVar(const std::string& home, int raRaSelected, unsigned nnn) {
  IniFile asc(home + kAscVarCnf);
  asc.WriteString("Ascent", "RaRa", std::to_string(raRaSelected));
  WriteSequenceNumber(asc, nnn);
  asc.Save();
}

}  // namespace varsel
