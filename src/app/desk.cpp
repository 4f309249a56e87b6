// The desk over its pieces: start-up and the forwards the faces use.
#include "app/desk.h"

#include "app/preview_content.h"
#include "app/station_status.h"
#include "app/wis2_desk.h"
#include "station/clock.h"
#include "station/dialogs.h"
#include "util/cp1251.h"
#include "util/fileio.h"
#include "util/misc.h"
#include "util/process_claim.h"

namespace varsel {

Desk::Desk(std::string home, OperatorDialogs& dialogs, const Clock& clock, DeskPolicy policy)
    : session_(std::move(home)),
      dialogs_(dialogs),
      clock_(clock),
      policy_(policy),
      dispatcher_(session_.settings(), dialogs, clock, policy.mailDialog),
      sequence_(session_.home() + kAscVarCnf),
      journal_(JournalPath(session_.home()), dialogs, clock),
      queue_(publication_, journal_, session_.settings(), session_.record(), clock, processEvents) {}

Desk::~Desk() = default;

std::string Desk::Title() const { return ApplicationTitle(home()); }

DeskStart Desk::Start() {
  DeskStart s;
  const StartupResult r = ReadStartup(home(), clock_.NowUtc(), settings(), record(), dialogs_);
  s.outcome = r.outcome;
  s.title = r.title;
  if (r.outcome == StartupOutcome::InvalidSystem) {
    dialogs_.MessageWithCaption("Проверьте настройки в файле OSTREL.CNF",
                                "Система зондирования указана неверно!");
  }
  if (r.outcome != StartupOutcome::Ok) return s;  // a configuration error has shown its box
  s.stationLabel = r.stationLabel;
  s.layerCaption = r.layerCaption;
  s.raRaEnabled = r.raRaEnabled;
  s.radiosondeList.assign(r.radiosondeList.begin(), r.radiosondeList.end());
  s.raRaSelected = r.raRaSelected;
  // The high-resolution BUFR needs the station's WIGOS identifier.
  s.hiResShown = !settings().WIGOSId.empty();
  // A refused [WIS2] value keeps the publication off; the desk works on without it.
  if (const std::string refused = publication_.Configure(home()); !refused.empty()) {
    dialogs_.Message(refused);
  }
  // A refused [GTS] value is shown; the products then fail at the hub rather than leave by a
  // route the station did not choose for them.
  if (const std::string refused = dispatcher_.ConfigureGts(home()); !refused.empty()) {
    dialogs_.Message(refused);
  }
  s.ok = true;
  return s;
}

std::optional<std::string> Desk::TakeAscent(const std::string& path) {
  return session_.TakeAscent(path, dialogs_);
}

const DeskCheck& Desk::Check() { return session_.Check(); }

AscentPreview Desk::Preview(int radiosondePosition, const Bbb& bbb) {
  return PreviewOf(session_, radiosondePosition, bbb);
}

DeskOutcome Desk::Send(SendRequest request) {
  const SendParts parts{session_, dialogs_, clock_, dispatcher_, sequence_, journal_, queue_, policy_};
  return SendTransaction(parts, std::move(request)).Run();
}

PublicationOutcome Desk::Republish(const std::string& file, DateTime obsTime,
                                   std::vector<std::string>& messages) {
  return queue_.Republish(file, obsTime, messages);
}

DeliveryJournal* Desk::OpenJournal() { return journal_.Open(); }

DeliveryJournal* Desk::Journal(std::vector<std::string>* messages) { return journal_.Get(messages); }

std::optional<std::string> Desk::JournalListing(std::optional<DateTime> since, bool csv,
                                                std::vector<std::string>& messages) {
  return journal_.Listing(since, csv, messages);
}

std::map<Product, std::string> Desk::SentMarks(std::vector<std::string>& messages) {
  return journal_.SentMarks(record(), messages);
}

std::vector<JournalEntry> Desk::RecentRows(DateTime since) { return journal_.RecentRows(since); }

void Desk::RecordSkipped(const SendRequest& request, const std::string& reason,
                         std::vector<std::string>& messages) {
  const SoundingRecord& rec = record();
  DeliveryAttempt a;
  a.station = rec.StationIndText;
  a.ascent = FileNamePart(rec.AscentPath);
  a.obsTime = rec.ObsTime;
  a.product = request.product;
  a.bbb = request.bbb.Text();
  a.route = RouteName(dispatcher_.DestinationOf(request.product).route);
  a.claim = ProcessClaim();
  const int64_t row = journal_.Record(a, "запись о пропуске продукта", messages);
  if (row == 0) return;
  DeliveryOutcome c;
  c.result = DeliveryResult::Skipped;
  c.detail = reason;
  journal_.Complete(row, c, messages);
}

PendingRound Desk::PublishPending(const AutoSettings& autoSettings, bool all,
                                  std::vector<std::string>& messages) {
  return queue_.PublishPending(autoSettings, all, messages);
}

UnattendedState Desk::Unattended(const AutoSettings& autoSettings) {
  UnattendedState u;
  if (!journal_.Exists()) return u;
  try {
    const DateTime now = clock_.NowUtc();
    for (const WatcherEntry& w : journal_.Watchers()) {  // the latest scan first
      const WatcherState ws = WatcherStateAt(w, now);
      if (ws.running) {
        u.watcher = ws;
        break;
      }
    }
    const QueueState q = queue_.State(autoSettings);
    u.pendingPublications = q.pending;
    u.duePublications = q.due;
  } catch (const std::exception&) {
    // The journal's trouble is told at the send, not every half minute.
  }
  return u;
}

StationStatus Desk::Status(const AutoSettings& autoSettings, const std::vector<AscentOnDisk>& onDisk) {
  const DateTime now = clock_.NowUtc();
  StationStatus s = ReadStationStatus(journal_, autoSettings, StaleSendingSeconds(settings()), now, onDisk);
  if (s.journalError) return s;
  // The publications the Global Cache has not confirmed; [WIS2] is read here when the desk was
  // not started (the status reads only the settings).
  Wis2Publication readHere;
  if (!publication_.enabled()) readHere.Configure(home());
  try {
    const DateTime since = now - (autoSettings.maxAgeHours + autoSettings.retryHours + 24) / 24.0;
    const std::vector<JournalEntry> rows = journal_.RecentRows(since);
    AddLastDeliveries(s, rows);
    AddReceiptFindings(s, publication_.enabled() ? publication_ : readHere, rows, now);
  } catch (const std::exception&) {
    // Read a moment ago: a journal that fails now is told at the next status.
  }
  return s;
}

std::optional<std::string> Desk::SaveAtClose(int raRaPosition) {
  try {
    sequence_.SaveAtClose(raRaPosition, settings().NNN);
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string("Файл ") + kAscVarCnf +
           " не сохранён: выбор радиозонда и номер NNN не записаны.\r\n" + ErrorLine(e);
  }
}

}  // namespace varsel
