// The watcher: Src's folders of today and yesterday, watched by inotify where the folder gives
// events and listed again every RescanSeconds in any case (network folders give none). Each
// ascent whose files have not changed for SettleSeconds and that is not older than MaxAgeHours
// has every product of [AUTO] Products sent through the desk's one transaction, unless its
// journal rows say it is done, in progress elsewhere, interrupted or waiting for a retry.
// Between scans the process sleeps in poll(); SIGTERM and SIGINT only set a flag that is read
// between two sends, so a send under way always ends with its row and NNN settled.
#include "batch/watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "app/ascent.h"
#include "app/desk.h"
#include "app/unattended.h"
#include "app/watch_rules.h"
#include "app/wis2_desk.h"
#include "batch/batch_dialogs.h"
#include "batch/options.h"
#include "station/clock.h"
#include "station/config.h"
#include "station/templates.h"
#include "util/cp1251.h"
#include "util/error.h"
#include "util/fileio.h"
#include "util/inifile.h"
#include "util/misc.h"
#include "util/process_claim.h"

namespace varsel {
namespace {

namespace fs = std::filesystem;

constexpr double kSecond = 1.0 / 86400.0;

// The watcher's desk: as varsel-batch's, and a product that cannot be made is skipped.
constexpr DeskPolicy kWatchPolicy{false, false, true, true};

std::atomic<bool> stopRequested{false};
std::atomic<bool> stopped{false};  // the watcher's loop has ended: nothing is under way

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD event) {
  stopRequested = true;
  // Closing the console, a logoff and a shutdown end the process as soon as this returns:
  // first the send under way finishes (Windows allows some 5 s), its row and NNN settled.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    for (int waited = 0; !stopped && waited < 4500; waited += 50) ::Sleep(50);
  }
  return TRUE;
}
#else
int wakePipe[2] = {-1, -1};

void OnStopSignal(int) {
  stopRequested = true;
  const char c = 1;
  [[maybe_unused]] ssize_t n = write(wakePipe[1], &c, 1);
}
#endif

void InstallStopHandlers() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  if (wakePipe[0] < 0 && pipe(wakePipe) == 0) {
    for (int fd : wakePipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (int fd : wakePipe) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction sa = {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
#endif
}

// Reads [AUTO]; the refusal names its key.
std::optional<AutoSettings> LoadAuto(const std::string& home, OperatorDialogs& dialogs) {
  try {
    return ReadAutoSettings(IniFile(home + kOstrelCnf));
  } catch (const std::exception& e) {
    dialogs.Message(ErrorLine(e));
    return std::nullopt;
  }
}

// The settings the start-up would refuse ([QC], SMTPDataTimeout), read without the start-up's
// boxes; the first refusal, or nothing.
std::optional<VarselError> RefusedSetting(const std::string& home) {
  const IniFile cnf(home + kOstrelCnf);
  try {
    ReadQcSettings(cnf);
    ReadSmtpDataTimeout(cnf);
  } catch (const VarselError& e) {
    return e;
  }
  return std::nullopt;
}

// The ascents folder of the day of `t`, by the one reading of Src.
std::string SrcFolder(const std::string& home, DateTime t) {
  return SrcFolderOf(IniFile(home + kOstrelCnf), t);
}

// One ascent found in a folder: its index file and what the rules look at.
struct Candidate {
  std::string path;  // the index file
  AscentSeen seen;
};

// The index files of `folder`, with how long their files (the index file's name up to its
// extension, then any extension) have been unchanged.
std::vector<Candidate> Ascents(const std::string& folder) {
  std::vector<Candidate> out;
  const std::vector<std::string> names = ListFolder(folder);
  const auto fileNow = fs::file_time_type::clock::now();
  for (const std::string& name : names) {
    if (!HasInfoExtension(name)) continue;
    Candidate c;
    c.path = folder + name;
    c.seen.name = name;
    try {
      c.seen.launch = TimeFromFileName(name).launchTime;
    } catch (const std::exception&) {
      continue;  // not an ascent's name
    }
    if (c.seen.launch == 0) continue;
    const std::string stem = name.substr(0, name.size() - 5) + ".";
    double quiet = 1e9;
    for (const std::string& other : names) {
      if (other.size() < stem.size() || !SameTextAscii(other.substr(0, stem.size()), stem)) continue;
      std::error_code ec;
      const auto t = fs::last_write_time(fs::u8path(folder + other), ec);
      if (ec) continue;
      quiet = std::min(quiet, std::chrono::duration<double>(fileNow - t).count());
    }
    c.seen.quietSeconds = quiet;
    out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(),
            [](const Candidate& x, const Candidate& y) { return x.seen.launch < y.seen.launch; });
  return out;
}

std::string TimeText(DateTime t) { return FormatDateTimeRu("dd.mm.yy hh:nn:ss", t) + " ВСВ"; }

class Watcher {
 public:
  Watcher(const std::string& home, std::ostream& err, bool once)
      : home_(home), dialogs_(err, BatchAnswers{}), desk_(home, dialogs_, clock_, kWatchPolicy),
        once_(once) {}

  int Run() {
    // However it ends, nothing is under way any more for the console handler to wait for.
    struct MarkStopped {
      ~MarkStopped() { stopped = true; }
    } markStopped;
    const DeskStart start = desk_.Start();
    if (!start.ok) return 1;
    // A value the start-up refused stands in with its safe value for the window, where the
    // operator sees the message; unattended, nobody does, and the ascents the safe value holds
    // back would wait without a word: the watcher does not run until it is corrected.
    if (!desk_.settings().Refused.empty()) {
      dialogs_.Message("Наблюдение не запущено: исправьте настройку в " + home_ + kOstrelCnf + ".");
      return 1;
    }
    raRaSelected_ = start.raRaSelected;
    std::optional<AutoSettings> a = LoadAuto(home_, dialogs_);
    if (!a) return 1;
    auto_ = *a;
    if (!Unattendable()) return 1;
    // The check's errors stop the product where [QC] Block says so; nobody is there to ask.
    dialogs_.AnswerCheckErrors(desk_.settings().QcBlock ? Answer::No : Answer::Yes);
    if (auto_.products.empty()) {
      dialogs_.Message("[AUTO] Products пуст: выпуски автоматически не отправляются, "
                       "только ожидающие публикации WIS2.");
    }
    InstallStopHandlers();
    started_ = clock_.NowUtc();
    // The Global Cache's receipts mark the publications' rows while the watcher runs.
    const Wis2ReceiptMarker receipts(desk_.publication(), desk_.journalPath(), clock_);
    Listen();
    while (!stopRequested) {
      const DateTime next = Scan();
      if (once_ || stopRequested) break;
      Sleep(next);
    }
    if (DeliveryJournal* j = desk_.Journal(nullptr)) {
      try {
        j->EndWatcher(ProcessClaim());
      } catch (const std::exception&) {
      }
    }
    return 0;
  }

 private:
  // What the watcher cannot do without: the journal (it alone tells what was sent, so
  // without it every scan would send everything again), and a mail client that tells whether
  // the mail left (xdg-email only opens a composer that nobody watches).
  bool Unattendable() {
    try {
      if (!desk_.OpenJournal()) {
        dialogs_.Message("Журнал отправок не ведётся: без него автоматическая отправка "
                         "невозможна (он один знает, что уже отправлено).");
        return false;
      }
    } catch (const std::exception& e) {
      dialogs_.Message("Журнал отправок не открыт: автоматическая отправка невозможна. " +
                       ErrorLine(e));
      return false;
    }
    for (Product p : auto_.products) {
      if (desk_.dispatcher().DestinationOf(p).route == Route::XdgEmail) {
        dialogs_.Message("[MAIL] Client=xdg-email только открывает окно письма, которое "
                         "никто не отправит: для автоматической отправки нужен Client=smtp "
                         "или outbox, или папка отправки ([OPTIONS] SendingEMail=0).");
        return false;
      }
    }
    return true;
  }

  // One pass; returns when the next pass is due (a settle or a retry), at the latest after
  // RescanSeconds.
  DateTime Scan() {
    const DateTime now = clock_.NowUtc();
    DateTime next = now + auto_.rescanSeconds * kSecond;
    if (DeliveryJournal* j = desk_.Journal(&warnings_)) {
      try {
        j->MarkWatcher(ProcessClaim(), started_, now);
      } catch (const std::exception& e) {
        warnings_.push_back("Журнал отправок: проверка не записана. " + ErrorLine(e));
      }
    }
    std::vector<std::string> messages;
    desk_.PublishPending(auto_, false, messages);
    if (desk_.publication().enabled()) {
      // The dataset's record again once a day, and at once when [WIS2] changed it.
      PublishRecordIfDue(desk_.publication(), desk_.Journal(&warnings_), desk_.record(), 0, clock_,
                         RecordWhen::Daily, messages);
    }
    Say(messages);
    std::set<std::string> folders;
    for (DateTime day : {now, now - 1.0}) folders.insert(SrcFolder(home_, day));
    Watch(folders);
    std::vector<AscentView> views;
    std::vector<ProductPlan> plans;
    for (const std::string& folder : folders) {
      for (const Candidate& c : Ascents(folder)) {
        if (stopRequested) return next;
        const AscentView view = ViewOfAscent(c.seen, now, auto_);
        if (view.stage == AscentStage::Ignored) continue;
        views.push_back(view);
        if (view.stage == AscentStage::Settling) {
          // Still being written: looked at again once it may have settled.
          if (once_) dialogs_.Message(SettlingText(c.seen, auto_));
          continue;
        }
        const std::vector<ProductPlan> planned = SendAscent(c, view, next);
        plans.insert(plans.end(), planned.begin(), planned.end());
      }
    }
    next = std::min(next, NextWake(now, auto_, views, plans));
    Say(warnings_);
    warnings_.clear();
    return next;
  }

  // The products of one settled ascent, as the rules plan them; `next` is brought forward to
  // the retry of a product that failed now.
  std::vector<ProductPlan> SendAscent(const Candidate& c, const AscentView& view, DateTime& next) {
    std::vector<JournalEntry> rows;
    const DateTime now = clock_.NowUtc();
    try {
      rows = desk_.RecentRows(c.seen.launch - 1.0);
    } catch (const std::exception& e) {
      // Without the journal nothing can be known to be sent: nothing is sent.
      Once("journal", "Журнал отправок не прочитан, выпуски не отправляются: " + ErrorLine(e));
      return {};
    }
    const std::vector<ProductPlan> plans =
        PlanAscent(desk_.record().StationIndText, c.seen, view, rows, now, auto_,
                   StaleSendingSeconds(desk_.settings()), StateOfClaim);
    bool taken = false;
    for (const ProductPlan& plan : plans) {
      if (stopRequested) break;
      const AutoDecision& d = plan.decision;
      const std::string what = std::string(ProductName(plan.product)) + " выпуска " + c.seen.name;
      switch (d.step) {
        case AutoStep::Interrupted:
          Once("interrupted " + std::to_string(d.latest->id),
               "Прерванная отправка: " + what + ", начата " + TimeText(d.latest->time) +
                   "; дошла ли она, неизвестно. Автоматически не повторяется: решите в окне или "
                   "командой varsel-batch --resend yes.");
          continue;
        case AutoStep::OutcomeUnknown:
          Once("unknown " + std::to_string(d.latest->id),
               "Исход отправки неизвестен: " + what + ", " + TimeText(d.latest->time) +
                   "; сервер не ответил, принял ли он её. Автоматически не повторяется: решите в "
                   "окне или командой varsel-batch --resend yes.");
          continue;
        case AutoStep::GaveUp:
          Once("gave-up " + std::to_string(d.latest->id),
               what + " не отправлен: повторы прекращены через [AUTO] RetryHours=" +
                   std::to_string(auto_.retryHours) + ". " + d.latest->detail);
          continue;
        case AutoStep::Send: break;
        default: continue;
      }
      if (!taken) {
        if (!desk_.TakeAscent(c.path)) return plans;
        taken = true;
      }
      next = std::min(next, SendOne(plan.product, what));
    }
    return plans;
  }

  DateTime SendOne(Product p, const std::string& what) {
    SendRequest request;
    request.product = p;
    request.radiosondePosition = raRaSelected_;
    request.sequenceNumber = desk_.settings().NNN;
    const DeskOutcome done = desk_.Send(request);
    Say(done.messages);
    if (done.error) dialogs_.Message(ErrorLine(*done.error));
    if (done.refusedByCheck) {
      std::vector<std::string> messages;
      desk_.RecordSkipped(request,
                          "Проверка нашла ошибки, [QC] Block=1: " + done.checkFindings, messages);
      Say(messages);
      dialogs_.Message(what + " пропущен: проверка нашла ошибки ([QC] Block=1).");
      return 1e9;
    }
    if (done.refused) return 1e9;  // sent or being sent meanwhile by another process
    std::string line = what;
    switch (done.failureClass) {
      case FailureClass::None: line += " отправлен"; break;
      case FailureClass::Transient: line += " не отправлен, будет повтор"; break;
      case FailureClass::Permanent: line += " не отправлен, без повтора"; break;
      case FailureClass::NotMade: line += " не может быть составлен: пропущен"; break;
      case FailureClass::Unknown: line += ": исход неизвестен, без повтора"; break;
    }
    if (done.sequenceNumber && done.delivered()) {
      line += " (NNN " + ZeroPadInt(*done.sequenceNumber, 3) + ")";
    }
    if (done.delivery.failure) line += ": " + ErrorLine(*done.delivery.failure);
    dialogs_.Message(line);
    if (done.failureClass != FailureClass::Transient) return 1e9;
    const int pause = auto_.retryMinutes.empty() ? 1 : auto_.retryMinutes.front();
    return clock_.NowUtc() + pause * 60.0 * kSecond;
  }

  void Say(const std::vector<std::string>& messages) {
    for (const std::string& m : messages) dialogs_.Message(m);
  }

  // Said once per run, not at every scan.
  void Once(const std::string& key, const std::string& text) {
    if (said_.insert(key).second) dialogs_.Message(text);
  }

#ifdef _WIN32
  void Listen() {}
  void Watch(const std::set<std::string>&) {}
  void Sleep(DateTime until) {
    while (!stopRequested && clock_.NowUtc() < until) ::Sleep(250);
  }
#else
  void Listen() {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }

  void Watch(const std::set<std::string>& folders) {
    if (inotify_ < 0) return;
    for (const std::string& f : folders) {
      if (watched_.count(f)) continue;
      // A folder that does not exist yet (tomorrow's) is tried again at the next scan.
      const int wd = inotify_add_watch(inotify_, f.c_str(),
                                       IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY |
                                           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
      if (wd >= 0) watched_[f] = wd;
    }
  }

  // Waits for `until`, an event of a watched folder or a stop signal. Events come in bursts
  // while a file is written, so a burst is taken whole before the next scan.
  void Sleep(DateTime until) {
    while (!stopRequested) {
      const double left = (until - clock_.NowUtc()) / kSecond;
      if (left <= 0) return;
      pollfd fds[2] = {{wakePipe[0], POLLIN, 0}, {inotify_, POLLIN, 0}};
      const int n = poll(fds, inotify_ >= 0 ? 2 : 1,
                         static_cast<int>(std::min(left * 1000.0 + 1, 3600000.0)));
      if (n <= 0) continue;
      if (fds[1].revents & POLLIN) {
        Drain(inotify_);
        // A settled ascent is the aim, so a short pause costs nothing and spares scans.
        poll(nullptr, 0, 200);
        Drain(inotify_);
        // A folder moved or removed is watched afresh at the scan.
        watched_.clear();
        close(inotify_);
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return;
      }
    }
  }

  static void Drain(int fd) {
    char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  }

  int inotify_ = -1;
  std::map<std::string, int> watched_;
#endif

  std::string home_;
  SystemClock clock_;
  BatchDialogs dialogs_;
  Desk desk_;
  bool once_;
  AutoSettings auto_;
  DateTime started_ = 0;
  int raRaSelected_ = 0;
  std::vector<std::string> warnings_;
  std::set<std::string> said_;
};

}  // namespace

int RunWatch(const Options& o, const std::string& home, std::ostream& err) {
  return Watcher(home, err, o.once).Run();
}

int RunPublishPending(const Options&, const std::string& home, std::ostream& err) {
  BatchDialogs dialogs(err, BatchAnswers{});
  SystemClock clock;
  Desk desk(home, dialogs, clock, kWatchPolicy);
  if (!desk.Start().ok) return 1;
  std::optional<AutoSettings> a = LoadAuto(home, dialogs);
  if (!a) return 1;
  if (!desk.publication().enabled()) {
    dialogs.Message("Публикация WIS2 выключена: раздел [WIS2] не задан.");
    return 1;
  }
  std::vector<std::string> messages;
  const PendingRound round = desk.PublishPending(*a, true, messages);
  for (const std::string& m : messages) dialogs.Message(m);
  dialogs.Message("Опубликовано: " + std::to_string(round.published) +
                  ", не удалось: " + std::to_string(round.failed) + ".");
  return round.failed > 0 ? 1 : 0;
}

int RunStatus(const Options& o, const std::string& home, std::ostream& out, std::ostream& err) {
  BatchDialogs dialogs(err, BatchAnswers{});
  SystemClock clock;
  Desk desk(home, dialogs, clock, kWatchPolicy);
  // Only the settings are read: status shows no start-up boxes and changes nothing.
  std::optional<AutoSettings> a = LoadAuto(home, dialogs);
  const std::optional<VarselError> refused = a ? RefusedSetting(home) : std::nullopt;
  if (refused) dialogs.Message(ErrorLine(*refused));
  if (!a || refused || !FileExists(home + kOstrelCnf)) {
    if (a && !refused) dialogs.Message("Нет файла " + home + kOstrelCnf + ": состояние станции неизвестно.");
    StationStatus unknown;
    unknown.level = StatusLevel::Unknown;
    const std::optional<std::string> metrics = o.format == "openmetrics" ? StatusOpenMetrics(unknown) : std::nullopt;
    if (metrics) out << *metrics;
    else if (o.json) out << "{\"status\":3,\"state\":\"unknown\"}\n";
    else out << "Состояние: НЕИЗВЕСТНО\n";
    return 3;
  }
  // The stale age of a "sending" row as the send reads it (StaleSendingSeconds).
  desk.settings().SMTPTimeout = MailTimeoutSeconds(IniFile(home + kOstrelCnf).ReadInteger("MAIL", "SMTPTimeout", 0));
  // The settled ascents of the Src folders within MaxAgeHours: a product of [AUTO] Products
  // the journal does not hold for one of them is not yet delivered.
  std::vector<AscentOnDisk> onDisk;
  const DateTime now = clock.NowUtc();
  std::set<std::string> folders;
  for (DateTime day : {now, now - 1.0}) folders.insert(SrcFolder(home, day));
  for (const std::string& folder : folders) {
    for (const Candidate& c : Ascents(folder)) {
      const AscentView view = ViewOfAscent(c.seen, now, *a);
      if (view.stage == AscentStage::Settled && !view.retriesOnly) onDisk.push_back({c.seen.name, view.obsTime});
    }
  }
  const StationStatus s = desk.Status(*a, onDisk);
  if (o.format == "openmetrics") {
    const std::optional<std::string> metrics = StatusOpenMetrics(s);
    if (!metrics) {
      dialogs.Message("--format openmetrics: эта сборка программы не умеет OpenMetrics.");
      return 3;
    }
    out << *metrics;
    return out ? static_cast<int>(s.level) : 3;
  }
  out << (o.json ? StatusJson(s) : StatusText(s));
  return out ? static_cast<int>(s.level) : 3;
}

}  // namespace varsel
