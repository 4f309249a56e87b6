// The desk's journal access point.
#include "app/journal_access.h"

#include <cmath>
#include <filesystem>

#include "station/clock.h"
#include "station/dialogs.h"
#include "util/cp1251.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {

// Stands between the sends and the delivery journal: it opens the journal when first needed and
// turns journal failures into refusals, questions or messages. A guarded send takes a row from
// Guard and hands it back to Complete with the outcome; row 0 means nothing was reserved, and
// Complete then does nothing. Methods with a message list catch errors and report them there,
// while Open, MarkReceived, RecentRows and Watchers let them reach the caller. The listing and row
// readers test Exists before Open, because opening would create the file.
int StaleSendingSeconds(int smtpTimeoutSetting) { return MailTimeoutSeconds(smtpTimeoutSetting); }

int StaleSendingSeconds(const Settings& settings) { return MailTimeoutSeconds(settings); }

namespace {

// A DateTime counts days, so 0.5 gives 43200 seconds. Rounding matters: a time that floating point
// holds as 43199.9999 still gives 43200, where truncation would give 43199 and the keys of one
// ascent would differ.
long long WholeSeconds(DateTime t) { return std::llround(t * 86400.0); }

}  // namespace

// The row's time passes through the same rounding as in KeyOfAscent, so the two keys can be
// compared exactly. Rows that differ only in BBB get different keys.
ProductKey KeyOfRow(const JournalEntry& row) {
  return {row.station, row.ascent, WholeSeconds(row.obsTime), row.product, row.bbb};
}

ProductKey KeyOfAscent(const std::string& station, const std::string& ascent, DateTime obsTime,
                       Product product) {
  return {station, ascent, WholeSeconds(obsTime), ProductName(product), ""};
}

// Touches no file. The dialogs and the clock are held by reference and must outlive this object.
JournalAccess::JournalAccess(std::string path, OperatorDialogs& dialogs, const Clock& clock)
    : path_(std::move(path)), dialogs_(dialogs), clock_(clock) {}

JournalAccess::~JournalAccess() = default;

bool JournalAccess::Exists() const { return journal_ || FileExists(path_); }

DeliveryJournal* JournalAccess::Open() {
  if (!journal_ && !absent_ && !path_.empty()) {
    // If this throws, neither journal_ nor absent_ has changed, so the next call tries again. A
    // null result is instead remembered in absent_, and no later call tries.
    journal_ = OpenDeliveryJournal(path_);
    absent_ = !journal_;
  }
  return journal_.get();
}

DeliveryJournal* JournalAccess::Get(std::vector<std::string>* messages) {
  // A null result has two causes, no journal kept or a failed opening; only the second leaves a
  // message.
  try {
    return Open();
  } catch (const std::exception& e) {
    if (messages) messages->push_back(Warning("не открыт", e));
    return nullptr;
  }
}

std::string JournalAccess::Warning(const std::string& what, const std::exception& e) const {
  return "Журнал отправок " + path_ + ": " + what + ".\r\n" + ErrorLine(e);
}

GuardPass JournalAccess::Guard(const DeliveryAttempt& attempt, int staleSeconds, bool unattended,
                               std::vector<std::string>& messages) {
  GuardPass pass;
  // Carries the error out of the handler. Every path that does not throw returns inside the try,
  // so the code below it can dereference this without a test.
  std::optional<VarselError> unusable;
  try {
    DeliveryJournal* j = Open();
    if (!j) {
      // This build keeps no journal (the window tells so at start-up): the watcher, which
      // knows what it sent only from the journal, would send the product at every scan.
      if (unattended) {
        pass.refused = true;
        messages.push_back("Журнал отправок не ведётся: без него автоматическая отправка не идёт.");
      }
      // An attended send goes ahead here with row 0 and neither flag set.
      return pass;
    }
    // The final false asks for the duplicate check; true, as used further down, writes the row
    // whatever was found.
    JournalGuard g = j->Reserve(attempt, clock_.NowUtc(), staleSeconds, false);
    if (g.row == 0) {
      // Sent, being sent, or it may have left (interrupted, outcome unknown): only the
      // operator, or --resend yes, sends it again.
      const bool mayHaveLeft = g.finding == GuardFinding::Interrupted ||
                               g.finding == GuardFinding::OutcomeUnknown;
      const std::string question = mayHaveLeft ? g.text + " Отправить ещё раз?" : g.text;
      // Any answer but Yes refuses, a cancelled box included.
      if (dialogs_.Question(QuestionId::Resend, question, "", Buttons::YesNo, Icon::Warning) !=
          Answer::Yes) {
        pass.refused = true;
        return pass;
      }
      // The clock is read again because the question may have stood open for some time.
      g = j->Reserve(attempt, clock_.NowUtc(), staleSeconds, true);
    } else if (g.finding == GuardFinding::Interrupted) {
      // A row was granted despite the earlier interrupted attempt, so the send proceeds and the
      // finding is only reported.
      messages.push_back(g.text);
    }
    pass.row = g.row;
    return pass;
  } catch (const std::exception& e) {
    unusable = AsVarselError(e);
  }
  // The journal is there but cannot be opened or written (locked past the wait, read-only,
  // a full disk, a damaged file): whether the product left before is unknown.
  pass.refused = true;
  // The refusal is already set at this point; only an explicit Yes below lifts it.
  if (unattended) {
    messages.push_back(Warning("недоступен", *unusable) +
                       "\r\nБез строки журнала автоматическая отправка не идёт: продукт не отправлен.");
    return pass;
  }
  const std::string question = "Журнал отправок " + path_ + " недоступен: " +
                               OneLine(unusable->text()) +
                               "\r\nОтправлялся ли этот продукт раньше, проверить нельзя, и отправка не "
                               "будет записана. Отправить без журнала?";
  if (dialogs_.Question(QuestionId::Resend, question, "Журнал отправок", Buttons::YesNoDefaultNo,
                        Icon::Warning) == Answer::Yes) {
    pass.refused = false;
    // The row stays 0, so a later Complete has nothing to settle.
    pass.unguarded = true;
    messages.push_back("Журнал отправок " + path_ +
                       " недоступен: продукт отправляется без проверки повторной отправки, "
                       "по решению оператора.");
  }
  return pass;
}

void JournalAccess::Complete(int64_t row, const DeliveryOutcome& outcome,
                             std::vector<std::string>& messages) {
  // Uses journal_ directly instead of Open: a nonzero row can only come from a journal this object
  // has already opened.
  if (row == 0 || !journal_) return;
  try {
    journal_->Complete(row, outcome, clock_.NowUtc());
  } catch (const std::exception& e) {
    messages.push_back(Warning("результат отправки не записан", e));
  }
}

int64_t JournalAccess::Record(const DeliveryAttempt& attempt, const std::string& what,
                              std::vector<std::string>& messages) {
  try {
    DeliveryJournal* j = Open();
    // Forced, so the stale age of 0 stands in for a check that is not wanted.
    return j ? j->Reserve(attempt, clock_.NowUtc(), 0, true).row : 0;
  } catch (const std::exception& e) {
    messages.push_back(Warning(what + " не записана", e));
    return 0;
  }
}

int64_t JournalAccess::ClaimPublication(const DeliveryAttempt& attempt, int64_t queued,
                                        std::vector<std::string>& messages) {
  try {
    DeliveryJournal* j = Open();
    // Of the cases that give 0, only a failure adds a message; a row taken by another worker and a
    // missing journal are silent.
    return j ? j->ClaimPublication(attempt, queued, clock_.NowUtc()) : 0;
  } catch (const std::exception& e) {
    messages.push_back(Warning("публикация WIS2 не записана, не публикуется", e));
    return 0;
  }
}

bool JournalAccess::MarkReceived(int64_t row, DateTime when) {
  DeliveryJournal* j = Open();
  return j && j->MarkReceived(row, when);
}

std::optional<VarselError> JournalAccess::Unusable() {
  // Without a path no journal is kept, which counts as no trouble, in line with Keeps.
  if (path_.empty()) return std::nullopt;
  try {
    if (Exists()) {
      // A failure to open or to write both end in the handler below, which returns the error as
      // the reason.
      if (DeliveryJournal* j = Open()) j->CheckWritable();
      return std::nullopt;
    }
#ifdef VARSEL_HAVE_JOURNAL
    // A first send creates the file and writes a few pages and its write-ahead log: a folder
    // that cannot take a small file of its own cannot take the journal either.
    const std::string probe = path_ + ".probe";
    AtomicWriteFile(probe, std::string(64 * 1024, '\0'));
    // A probe that cannot be removed does not make the journal unusable, so that error is dropped
    // instead of thrown.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::u8path(probe), ignored);
#endif
    return std::nullopt;
  } catch (const std::exception& e) {
    return AsVarselError(e);
  }
}

std::optional<std::string> JournalAccess::Listing(std::optional<DateTime> since, bool csv,
                                                  std::vector<std::string>& messages) {
  if (!Exists()) {
    messages.push_back("Журнал отправок " + path_ + " ещё не создан: отправок не было.");
    // An empty listing is still a success; nullopt is kept for a journal that could not be read.
    return std::string(csv ? kJournalCsvHeader : "");
  }
  try {
    DeliveryJournal* j = Open();
    // Reached when the file exists but no journal is kept.
    if (!j) {
      messages.push_back("Журнал отправок не ведётся.");
      return std::nullopt;
    }
    return j->Listing(since, csv);
  } catch (const std::exception& e) {
    messages.push_back("Журнал отправок " + path_ + " не прочитан: " + ErrorLine(e));
    return std::nullopt;
  }
}

std::map<Product, std::string> JournalAccess::SentMarks(const SoundingRecord& rec,
                                                        std::vector<std::string>& messages) {
  // A journal that cannot be opened is told of at the send, not here.
  DeliveryJournal* j = Get(nullptr);
  if (!j) return {};
  try {
    // Only the file name is passed, so the folder the ascent was read from plays no part in the
    // match.
    return j->SentTooltips(rec.StationIndText, FileNamePart(rec.AscentPath), rec.ObsTime);
  } catch (const std::exception& e) {
    messages.push_back(Warning("не прочитан", e));
    return {};
  }
}

std::vector<JournalEntry> JournalAccess::RecentRows(DateTime since) {
  // Returns before Open, so asking for rows never creates the journal.
  if (!Exists()) return {};
  DeliveryJournal* j = Open();
  return j ? j->List(since) : std::vector<JournalEntry>{};
}

std::vector<WatcherEntry> JournalAccess::Watchers() {
  if (!Exists()) return {};
  DeliveryJournal* j = Open();
  return j ? j->Watchers() : std::vector<WatcherEntry>{};
}

}  // namespace varsel
