// The station's session: settings, record, the chosen ascent and its check.
#include "app/station_session.h"

#include "app/ascent.h"
#include "util/misc.h"

namespace varsel {

StationSession::StationSession(std::string home)
    : home_(std::move(home)), record_(std::make_unique<SoundingRecord>()) {}

std::optional<std::string> StationSession::TakeAscent(const std::string& path,
                                                      OperatorDialogs& dialogs) {
  checkedPath_.clear();
  loaded_.reset();
  check_ = DeskCheck{};
  return AcceptAscent(path, settings_, *record_, dialogs);
}

const LoadedAscent* StationSession::Loaded() {
  Check();
  return loaded_ ? &*loaded_ : nullptr;
}

const DeskCheck& StationSession::Check() {
  const SoundingRecord& rec = *record_;
  if (rec.AscentPath.empty() || checkedPath_ == rec.AscentPath) return check_;
  checkedPath_ = rec.AscentPath;
  check_ = DeskCheck{};
  loaded_.reset();
  try {
    loaded_ = LoadAscentForCheck(rec);
    check_.report = CheckAscent(AscentToCheckOf(rec, settings_, *loaded_));
    check_.summary = SummaryLine(*check_.report);
    check_.tone = check_.report->errors() > 0     ? CheckTone::Errors
                  : check_.report->warnings() > 0 ? CheckTone::Warnings
                                                  : CheckTone::Clean;
  } catch (const std::exception& e) {
    // The products will say why when they are made; the line only says the check could not run.
    check_.error = AsVarselError(e);
    check_.summary = "Проверка: выпуск не прочитан — " + OneLine(check_.error->text());
    check_.tone = CheckTone::Errors;
  }
  return check_;
}

std::string StationSession::JournalFindings() {
  const DeskCheck& c = Check();
  // An ascent the check could not read says so under its caption; the product run that reads
  // it says why, in its own row.
  if (!c.report || c.report->clean()) return {};
  std::string s = c.summary;
  int shown = 0;
  const size_t all = c.report->findings.size();
  for (Severity severity : {Severity::Error, Severity::Warning}) {
    for (const Finding& f : c.report->findings) {
      if (f.severity != severity || shown == 10) continue;
      s += shown++ == 0 ? ": " : "; ";
      s += OneLine(FindingLine(f));
    }
  }
  if (all > static_cast<size_t>(shown)) s += "; и ещё " + std::to_string(all - shown);
  return s;
}

std::string StationSession::CheckErrorsQuestion() {
  const DeskCheck& c = Check();
  std::string text = "В выпуске ошибки: " + std::to_string(c.errors()) + ". Отправить?\r\n";
  if (c.report) {
    for (const Finding& f : c.report->findings) {
      if (f.severity == Severity::Error) text += "\r\n" + FindingLine(f);
    }
  }
  return text;
}

}  // namespace varsel
