// Start-up reading of OSTREL.CNF and ASCVAR.CNF into the settings and the sounding record,
// and the close writing of ASCVAR.CNF.
#pragma once

#include <array>
#include <string>

#include "util/datetime.h"

namespace varsel {

struct Settings;
struct SoundingRecord;
class OperatorDialogs;
class IniFile;

enum class StartupOutcome {
  Ok,
  InvalidSystem,  // ARVK 8 or more: the program ends after its box
  ConfigError,    // a value the record cannot hold: the program ends after its message
};

struct StartupResult {
  StartupOutcome outcome = StartupOutcome::Ok;
  std::string title;          // "Varsel 12345" (UTF-8)
  std::string stationLabel;   // "12345-центр сообщений(МАРЛ-А)" (UTF-8)
  std::string layerCaption;   // "СЛОЙ" or "СЛОЙ(3)" (UTF-8)
  bool raRaEnabled = false;
  std::array<std::string, 6> radiosondeList;  // UTF-8 entries "16:ПАЗА-22" ...
  int raRaSelected = 0;       // 0..5, or -1 for no selection
};

// The configuration folder with a final delimiter: `VARSEL_HOME` when set, else the
// executable's folder when it holds OSTREL.CNF, else the user's folder (UserConfigFolder:
// ~/.config/varsel, created on first use; on Windows %APPDATA%\Varsel, also taken when the
// executable's folder is not writable).
std::string ConfigFolder(const std::string& executablePath);

// The application title "Varsel " + the station index of OSTREL.CNF in `home` (UTF-8; the
// index as the start-up reading takes it, 0 without the file). Read on its own so that the
// title stands before the start-up reading can show a box.
std::string ApplicationTitle(const std::string& home);

// Reads both files from `home` (a folder ending in a delimiter), in the order the station
// relies on; shows its own messages (a missing sending folder, the invalid sounding system,
// a value out of range). `startup` is the start-up time (UTC).
StartupResult ReadStartup(const std::string& home, DateTime startup, Settings& settings,
                          SoundingRecord& record, OperatorDialogs& dialogs);

// The BUFR sequence number NNN in ASCVAR.CNF, written in decimal; after 999 comes 0. Read as
// the program writes it: 0 to 999 in decimal digits. A missing ASCVAR.CNF (a fresh station)
// reads as 0; an existing file whose NNN is missing, empty or anything else ("18;last", "-7",
// "1005") is refused with VarselError(Setting) naming the file and the value: the next number
// cannot be known, and a guess could give two bulletins one number.
unsigned ReadSequenceNumber(const IniFile& ascVar);
void WriteSequenceNumber(IniFile& ascVar, unsigned nnn);
unsigned NextSequenceNumber(unsigned nnn);

// [QC] of OSTREL.CNF: Confirm (default 1) and Block (default 0), each 0 or 1. Any other value
// ("yes", "true", "да") is refused with VarselError(Setting) naming the key, never read as 0;
// the start-up reading then says so and takes Confirm=1, Block=1 until it is corrected.
struct QcSettings {
  bool confirm = true;
  bool block = false;
};
QcSettings ReadQcSettings(const IniFile& cnf);

// [MAIL] SMTPDataTimeout of OSTREL.CNF: whole seconds from 1 to 86400, 600 when missing or
// empty; any other value is refused with VarselError(Setting) naming the key (the start-up
// reading then says so and takes 600).
int ReadSmtpDataTimeout(const IniFile& cnf);

// Writes RaRa (-1 when nothing is selected) and NNN into ASCVAR.CNF in place. Raises an
// input/output error when the file cannot be written; the old file is then kept whole.
void WriteAscVar(const std::string& home, int raRaSelected, unsigned nnn);

// The two-digit WMO radiosonde type of a list position for the sounding system; -1 when the
// position has no entry.
int RadiosondeCode(int position, int soundingSystem);

// [OPTIONS] Src of OSTREL.CNF, the ascents' folder, with its date fields expanded for `day`
// (UTF-8, ends in a delimiter): the one reading of the key, for the start-up and the watcher.
std::string SrcFolderOf(const IniFile& cnf, DateTime day);

// Station label text after the index, by sounding system (UTF-8).
const char* StationLabelSuffix(int soundingSystem);

// Mask of the ascents of the day before `startup` and of its day.
std::string MakeRecentMask(DateTime startup, int soundingSystem);

inline constexpr const char* kOstrelCnf = "OSTREL.CNF";
inline constexpr const char* kAscVarCnf = "ASCVAR.CNF";

}  // namespace varsel
