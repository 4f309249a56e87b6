// One station's session: its configuration folder, the settings, the sounding record, the
// chosen ascent and the check of it (read and run once per ascent), and the findings a
// product leaves with, as the journal keeps them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "check/check.h"
#include "check/load_ascent.h"
#include "station/record.h"
#include "station/settings.h"
#include "util/error.h"

namespace varsel {

class OperatorDialogs;

// How the check's summary line is coloured.
enum class CheckTone {
  None,      // no ascent chosen
  Clean,     // nothing found: green
  Warnings,  // warnings only: amber
  Errors,    // at least one error, or the ascent could not be read: red
};

// The check of the chosen ascent as the faces show it.
struct DeskCheck {
  std::optional<CheckReport> report;  // none when the ascent could not be read
  std::optional<VarselError> error;   // why it could not be read
  std::string summary;                // «Проверка: …»
  CheckTone tone = CheckTone::None;
  int errors() const { return report ? report->errors() : 0; }
};

class StationSession {
 public:
  // `home`: the configuration folder (ends in a delimiter).
  explicit StationSession(std::string home);

  const std::string& home() const { return home_; }
  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }
  SoundingRecord& record() { return *record_; }
  const SoundingRecord& record() const { return *record_; }

  // Takes a chosen index file as the ascent of this session (see AcceptAscent); the check is
  // read again for it.
  std::optional<std::string> TakeAscent(const std::string& path, OperatorDialogs& dialogs);
  // The check of the chosen ascent: read and run once per ascent.
  const DeskCheck& Check();
  // The chosen ascent as the check read it; nothing when it could not be read.
  const LoadedAscent* Loaded();
  // The findings on one line for the journal: the summary, then the errors before the
  // warnings, at most ten of them; empty when the check found nothing or could not run.
  std::string JournalFindings();
  // The check's errors as the question before a send puts them.
  std::string CheckErrorsQuestion();

 private:
  std::string home_;
  Settings settings_;
  std::unique_ptr<SoundingRecord> record_;  // 2000 levels: kept off the stack
  std::string checkedPath_;
  std::optional<LoadedAscent> loaded_;
  DeskCheck check_;
};

}  // namespace varsel
