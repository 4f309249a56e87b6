// One station's session and its send transaction.
#include "app/desk.h"

#include <charconv>
#include <chrono>
#include <future>

#include "app/ascent.h"
#include "app/wis2_desk.h"
#include "bulletins/compose.h"
#include "mail/outgoing_mail.h"
#include "station/clock.h"
#include "station/dialogs.h"
#include "station/templates.h"
#include "util/cp1251.h"
#include "util/fileio.h"
#include "util/misc.h"
#include "util/process_claim.h"

namespace varsel {
namespace {

DeliveryResult ResultOf(SendStatus status) {
  switch (status) {
    case SendStatus::Delivered: return DeliveryResult::Sent;
    case SendStatus::Cancelled: return DeliveryResult::Cancelled;
    case SendStatus::Failed: return DeliveryResult::Failed;
  }
  return DeliveryResult::Failed;
}

}  // namespace

Desk::Desk(std::string home, OperatorDialogs& dialogs, const Clock& clock, DeskPolicy policy)
    : home_(std::move(home)),
      dialogs_(dialogs),
      clock_(clock),
      policy_(policy),
      record_(std::make_unique<SoundingRecord>()),
      dispatcher_(settings_, dialogs, clock, policy.mailDialog),
      sequence_(home_ + kAscVarCnf),
      journalPath_(JournalPath(home_)) {}

Desk::~Desk() = default;

std::string Desk::Title() const { return ApplicationTitle(home_); }

DeskStart Desk::Start() {
  DeskStart s;
  const StartupResult r = ReadStartup(home_, clock_.NowUtc(), settings_, *record_, dialogs_);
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
  s.hiResShown = !settings_.WIGOSId.empty();
  // A refused [WIS2] value keeps the publication off; the desk works on without it.
  if (const std::string refused = publication_.Configure(home_); !refused.empty()) {
    dialogs_.Message(refused);
  }
  s.ok = true;
  return s;
}

std::optional<std::string> Desk::TakeAscent(const std::string& path) {
  checkedPath_.clear();  // the check is read again for the new choice
  loaded_.reset();
  check_ = DeskCheck{};
  return AcceptAscent(path, settings_, *record_, dialogs_);
}

const LoadedAscent* Desk::Loaded() {
  Check();
  return loaded_ ? &*loaded_ : nullptr;
}

const DeskCheck& Desk::Check() {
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

namespace {

std::string Utf8Text(const ComposedMail& m) {
  if (m.outcome == ComposeOutcome::Composed) return Cp1251ToUtf8(m.body);
  if (m.failure) return m.failure->text();
  return "Не составлено.";
}

// A number with `decimals` places and a point, whatever the process locale.
std::string Number(double v, int decimals) {
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

std::string TimeText(DateTime t) {
  return Cp1251ToUtf8(FormatDateTimeRu(Win1251("dd.mm.yyyy hh:nn"), t)) + " ВСВ";
}

// The main values of a BUFR message of `levels`: what the data centre will decode.
std::string BufrSummary(const std::string& heading, const SoundingRecord& rec,
                        const std::vector<TLevel>& levels, bool to100hPa, size_t limit,
                        const std::string& wigos) {
  size_t count = 0, standard = 0;
  float top = kMissing;
  for (const TLevel& l : levels) {
    if (to100hPa && Present(l.Pressure) && l.Pressure < 100.0f) break;
    if (count == limit) break;
    ++count;
    if (l.Sig & sfStandard) ++standard;
    if (Present(l.Pressure)) top = l.Pressure;
  }
  std::string s = "Заголовок: " + Cp1251ToUtf8(heading) + "\n";
  s += "Станция: " + rec.StationIndText + ", " + Number(rec.StationLat, 4) + " с.ш., " +
       Number(rec.StationLon, 4) + " в.д., " + Number(rec.StationGroundHeight, 0) + " м\n";
  if (!wigos.empty()) s += "Идентификатор WIGOS: " + Cp1251ToUtf8(wigos) + "\n";
  s += "Срок наблюдения: " + TimeText(rec.ObsTime) + "\n";
  s += "Выпуск зонда: " + TimeText(rec.LaunchTime) + "\n";
  s += "Уровней: " + std::to_string(count) + " (стандартных: " + std::to_string(standard) + ")";
  if (count < levels.size() && !to100hPa) s += ", из " + std::to_string(levels.size());
  s += "\n";
  if (Present(top)) s += "Верхний уровень: " + Number(top, 1) + " гПа\n";
  return s;
}

// The findings on one line for the journal: the summary, then the errors before the warnings,
// at most ten of them.
std::string JournalFindings(const DeskCheck& c) {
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

}  // namespace

AscentPreview Desk::Preview(int radiosondePosition, const Bbb& bbb) {
  AscentPreview p;
  const SoundingRecord& rec = *record_;
  const DeskCheck& c = Check();
  p.caption = FileNamePart(rec.AscentPath);
  p.stationIndText = rec.StationIndText;
  p.obsTime = rec.ObsTime;
  p.stationLat = rec.StationLat;
  if (c.report) p.report = *c.report;
  if (c.error) {
    p.report.findings.push_back(Finding{Severity::Error, "completeness", std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt,
                                        ErrorLine(*c.error)});
  }
  if (const LoadedAscent* l = Loaded()) p.levels = l->levels;
  const std::string bbbText = bbb.Text();
  const int raRa = RadiosondeCode(radiosondePosition, rec.SoundingSystem);
  // The texts are composed as the send would; nothing is asked, nothing leaves.
  class Quiet final : public OperatorDialogs {
   public:
    void Message(const std::string&) override {}
    void MessageWithCaption(const std::string&, const std::string&) override {}
    Answer Question(QuestionId, const std::string&, const std::string&, Buttons b,
                    Icon) override {
      return b == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
    }
    Answer Confirm(const std::string&) override { return Answer::Cancel; }
    void ErrorBox(const std::exception&) override {}
  } quiet;
  static constexpr const char* kParts[] = {"TTAA", "TTBB", "TTCC", "TTDD"};
  for (int part = 1; part <= 4; ++part) {
    std::string text;
    try {
      text = Utf8Text(ComposeTempPart(part, raRa, settings_, rec, bbbText, quiet));
    } catch (const std::exception& e) {
      text = ErrorLine(e);
    }
    p.texts.push_back({kParts[part - 1], text});
  }
  try {
    p.texts.push_back({"СЛОЙ", Utf8Text(ComposeLayerBulletin(settings_, rec, bbbText))});
  } catch (const std::exception& e) {
    p.texts.push_back({"СЛОЙ", ErrorLine(e)});
  }
  const std::string bufrBbb = BBBTextFor(BulletinKind::Bufr, settings_, bbbText);
  auto heading = [&](const std::string& head) {
    return InsertBBB(ExpandDateFields(head, rec.ObsTime), bufrBbb);
  };
  p.texts.push_back({"BUFR-AB", BufrSummary(heading(settings_.IUKHead), rec, p.levels, true,
                                            kMaxLevels, {})});
  p.texts.push_back({"BUFR-ABCD", BufrSummary(heading(settings_.IUSHead), rec, p.levels, false,
                                              kMaxLevels, {})});
  if (!settings_.WIGOSId.empty()) {
    p.texts.push_back({"BUFR-ВР", BufrSummary(heading(settings_.HiResHead), rec, p.levels, false,
                                              kMaxWideLevels, settings_.WIGOSId)});
  }
  return p;
}

// The check's errors are put to the operator before anything is reserved: no.
bool Desk::SendDespiteCheck(DeskOutcome& out) {
  const DeskCheck& c = Check();
  out.checkFindings = JournalFindings(c);
  if (c.errors() == 0) return true;
  if (!settings_.QcConfirm && !policy_.askOnCheckErrorsAlways) return true;
  std::string text = "В выпуске ошибки: " + std::to_string(c.errors()) + ". Отправить?\r\n";
  for (const Finding& f : c.report->findings) {
    if (f.severity == Severity::Error) text += "\r\n" + FindingLine(f);
  }
  if (dialogs_.Question(QuestionId::CheckErrors, text, "Проверка выпуска", Buttons::YesNoDefaultNo,
                        Icon::Warning) == Answer::Yes) {
    return true;
  }
  out.refused = true;
  out.refusedByCheck = true;
  return false;
}

std::string Desk::JournalWarning(const std::string& what, const std::exception& e) const {
  return "Журнал отправок " + journalPath_ + ": " + what + ".\r\n" + ErrorLine(e);
}

DeliveryJournal* Desk::OpenJournal() {
  if (!journal_ && !journalAbsent_ && !journalPath_.empty()) {
    journal_ = OpenDeliveryJournal(journalPath_);
    journalAbsent_ = !journal_;
  }
  return journal_.get();
}

DeliveryJournal* Desk::Journal(std::vector<std::string>* messages) {
  try {
    return OpenJournal();
  } catch (const std::exception& e) {
    // Tried again next time.
    if (messages) {
      messages->push_back(JournalWarning(
          "не открыт, повторная отправка не проверяется, результат не записывается", e));
    }
    return nullptr;
  }
}

std::optional<std::string> Desk::JournalListing(std::optional<DateTime> since, bool csv,
                                                std::vector<std::string>& messages) {
  if (!journal_ && !FileExists(journalPath_)) {
    messages.push_back("Журнал отправок " + journalPath_ + " ещё не создан: отправок не было.");
    return std::string(csv ? kJournalCsvHeader : "");
  }
  try {
    DeliveryJournal* j = OpenJournal();
    if (!j) {
      messages.push_back("Журнал отправок не ведётся.");
      return std::nullopt;
    }
    return j->Listing(since, csv);
  } catch (const std::exception& e) {
    messages.push_back("Журнал отправок " + journalPath_ + " не прочитан: " + ErrorLine(e));
    return std::nullopt;
  }
}

std::map<Product, std::string> Desk::SentMarks(std::vector<std::string>& messages) {
  // A journal that cannot be opened is warned about at the send, not here.
  DeliveryJournal* j = Journal(nullptr);
  if (!j) return {};
  try {
    return j->SentTooltips(record_->StationIndText, FileNamePart(record_->AscentPath),
                           record_->ObsTime);
  } catch (const std::exception& e) {
    messages.push_back(JournalWarning("не прочитан", e));
    return {};
  }
}

std::optional<std::string> Desk::SaveAtClose(int raRaPosition) {
  try {
    sequence_.SaveAtClose(raRaPosition, settings_.NNN);
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string("Файл ") + kAscVarCnf +
           " не сохранён: выбор радиозонда и номер NNN не записаны.\r\n" + ErrorLine(e);
  }
}

namespace {

DeliveryAttempt AttemptOf(const SendRequest& request, const SoundingRecord& rec) {
  DeliveryAttempt a;
  a.station = rec.StationIndText;
  a.ascent = FileNamePart(rec.AscentPath);
  a.obsTime = rec.ObsTime;
  a.product = request.product;
  a.bbb = request.bbb.Text();
  return a;
}

}  // namespace

// The duplicate guard: the look-up and the "sending" row in one transaction. The row, or 0.
int64_t Desk::Guard(const SendRequest& request, const Destination& d, DeskOutcome& out) {
  DeliveryJournal* j = Journal(&out.messages);
  if (!j) {
    // The watcher knows what it sent only from the journal: without a row it would send the
    // product again at every scan.
    if (policy_.unattended) Unjournaled(out);
    return 0;
  }
  DeliveryAttempt a = AttemptOf(request, *record_);
  a.route = RouteName(d.route);
  a.recipients = d.recipients;
  a.claim = ProcessClaim();
  try {
    JournalGuard g = j->Reserve(a, clock_.NowUtc(), settings_.SMTPTimeout, false);
    if (g.row == 0) {
      // An interrupted send may or may not have left: only the operator (or --resend yes)
      // sends it again.
      const bool unknown = g.finding == GuardFinding::Interrupted ||
                           g.finding == GuardFinding::OutcomeUnknown;
      const std::string question = unknown ? g.text + " Отправить ещё раз?" : g.text;
      if (dialogs_.Question(QuestionId::Resend, question, "", Buttons::YesNo, Icon::Warning) !=
          Answer::Yes) {
        out.refused = true;
        return 0;
      }
      g = j->Reserve(a, clock_.NowUtc(), settings_.SMTPTimeout, true);
    } else if (g.finding == GuardFinding::Interrupted) {
      out.messages.push_back(g.text);
    }
    return g.row;
  } catch (const std::exception& e) {
    if (policy_.unattended) {
      out.messages.push_back(JournalWarning("не записан", e));
      Unjournaled(out);
    } else {
      out.messages.push_back(JournalWarning("не записан, повторная отправка не проверена", e));
    }
    return 0;
  }
}

void Desk::Unjournaled(DeskOutcome& out) {
  out.refused = true;
  out.messages.push_back("Без строки журнала автоматическая отправка не идёт: продукт не отправлен.");
}

void Desk::Finish(int64_t row, const DeskOutcome& out, std::vector<std::string>& messages) {
  if (row == 0 || !journal_) return;
  DeliveryOutcome c;
  c.result = ResultOf(out.delivery.status);
  const FailureClass failure = ClassifyFailure(out.delivery, settings_.SendingBUFRPath);
  c.retry = c.result == DeliveryResult::Failed && failure == FailureClass::Transient;
  if (policy_.unattended && c.result != DeliveryResult::Sent && failure == FailureClass::NotMade) {
    c.result = DeliveryResult::Skipped;
  }
  if (c.result != DeliveryResult::Sent && out.delivery.failure) {
    c.detail = ErrorLine(*out.delivery.failure);
  }
  // The findings the product left with, beside the failure if there was one.
  if (!out.checkFindings.empty()) {
    if (!c.detail.empty()) c.detail += " | ";
    c.detail += out.checkFindings;
  }
  if (out.sequenceNumber) c.nnn = ZeroPadInt(*out.sequenceNumber, 3);
  c.heading = out.delivery.heading;
  c.file = out.delivery.bulletinFile;
  try {
    journal_->Complete(row, c, clock_.NowUtc());
  } catch (const std::exception& e) {
    messages.push_back(JournalWarning("результат отправки не записан", e));
  }
}

void Desk::SettleSequenceNumber(DeskOutcome& out, unsigned reserved) {
  out.sequenceUsed = true;
  settings_.NNN = NextSequenceNumber(reserved);
  if (out.delivered()) return;
  // Not delivered: the number goes back unless someone has taken the next one meanwhile.
  try {
    if (sequence_.GiveBack(reserved)) {
      out.sequenceUsed = false;
      settings_.NNN = reserved;
    }
  } catch (const std::exception& e) {
    out.messages.push_back("Номер NNN " + ZeroPadInt(reserved, 3) +
                           " не возвращён и будет пропущен.\r\n" + ErrorLine(e));
  }
}

// What the mail client cannot tell: xdg-email only opens the composer, so the operator says
// whether the BUFR mail left; and a bulletin only stored is no delivery where the policy says so.
void Desk::ConfirmDelivery(DeskOutcome& out) {
  SendOutcome& d = out.delivery;
  if (!out.delivered()) return;
  if (d.destination.route == Route::XdgEmail) {
    const std::string name = FileNamePart(d.bulletinFile);
    if (dialogs_.Question(QuestionId::MailSent, "Письмо с бюллетенем " + name + " отправлено?", "",
                          Buttons::YesNo, Icon::Question) != Answer::Yes) {
      // The composer was closed without sending: cancelled by the operator, no error box.
      d.status = SendStatus::Cancelled;
      d.failure = MailFailure(MAPI_USER_ABORT, "Письмо не отправлено (ответ оператора)",
                              d.bulletinFile);
    }
  } else if (d.destination.route == Route::StoredOnly && !policy_.storedOnlyIsDelivered) {
    const std::string text = "Бюллетень " + d.bulletinFile +
                             " сохранён, но никому не доставлен: почта выключена (SendingEMail=0), "
                             "а папка отправки не задана или не найдена.";
    out.messages.push_back(text);
    d.status = SendStatus::Failed;
    d.failure = VarselError(ErrorKind::Setting, text, std::string(kOstrelCnf) + " [OPTIONS] SendingEMail");
  }
}

DeskOutcome Desk::Send(SendRequest request) {
  DeskOutcome out;
  const bool bufr = IsBufr(request.product);
  // Where it goes, once: the journal's row and the delivery take the same.
  const Destination destination = dispatcher_.DestinationOf(request.product);
  if (!SendDespiteCheck(out)) return out;
  const int64_t row = Guard(request, destination, out);
  if (out.refused) return out;

  // The number is written to ASCVAR.CNF before the bulletin leaves; without it nothing leaves.
  if (bufr) {
    try {
      out.sequenceNumber = sequence_.Reserve();
    } catch (const std::exception& e) {
      out.delivery.status = SendStatus::Failed;
      out.delivery.failure = AsVarselError(e);
      out.messages.push_back("Бюллетень не отправлен: номер NNN не удалось зарезервировать.\r\n" +
                             ErrorLine(e));
      Finish(row, out, out.messages);
      return out;
    }
    request.sequenceNumber = *out.sequenceNumber;
  }

  try {
    out.delivery = dispatcher_.Send(request, destination, *record_);
  } catch (const std::exception& e) {
    // Shown in the error box; the number and the journal row are settled first.
    out.delivery = SendOutcome{SendStatus::Failed};
    out.delivery.failure = AsVarselError(e);
    out.error = out.delivery.failure;
  }
  if (!out.delivery.notice.empty()) out.messages.push_back(out.delivery.notice);
  if (bufr) ConfirmDelivery(out);
  if (out.sequenceNumber) SettleSequenceNumber(out, *out.sequenceNumber);
  out.failureClass = ClassifyFailure(out.delivery, settings_.SendingBUFRPath);
  Finish(row, out, out.messages);
  if (bufr) Publish(request, out);
  return out;
}

std::optional<VarselError> Desk::PublishWaiting(const PublicationItem& item) {
  if (!processEvents) return publication_.Publish(item, clock_.NowUtc());
  // A silent broker holds the publication up to [WIS2] Timeout: it runs on a thread of its
  // own while the window goes on repainting.
  const DateTime now = clock_.NowUtc();
  std::future<std::optional<VarselError>> task = std::async(
      std::launch::async, [this, item, now] { return publication_.Publish(item, now); });
  while (task.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    processEvents();
  }
  return task.get();
}

// The dataset's record before a bulletin's publication, when it is due, with its own row: a
// Global Broker drops the data of a topic whose record it has not seen, so without the record
// the bulletin is not announced either (its row fails and it waits in the queue). In the
// window it runs on a thread of its own, as the publication does.
std::optional<VarselError> Desk::PublishRecordWaiting(DateTime obsTime, std::vector<std::string>& messages) {
  if (!publication_.enabled()) return std::nullopt;
  DeliveryJournal* journal = OpenJournal();
  auto publish = [this, journal, obsTime] {
    std::vector<std::string> said;
    RecordPublication r = PublishRecordIfDue(publication_, journal, *record_, obsTime, clock_, RecordWhen::Due, said);
    return std::pair{r.failure, said};
  };
  std::pair<std::optional<VarselError>, std::vector<std::string>> r;
  if (!processEvents) {
    r = publish();
  } else {
    auto task = std::async(std::launch::async, publish);
    while (task.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) processEvents();
    r = task.get();
  }
  // The bulletin's failure tells the broker's reason; the journal's trouble is told here.
  for (const std::string& m : r.second) {
    if (!r.first || r.first->errorCode() == ErrorCode::ReadError || r.first->errorCode() == ErrorCode::WriteError) {
      messages.push_back(m);
    }
  }
  return r.first;
}

// The publication's own journal row: route "wis2", the broker as recipient. Never refused as
// a duplicate: the bulletin itself was already let through.
int64_t Desk::JournalPublication(const SendRequest& request, DateTime obsTime,
                                 std::vector<std::string>& messages) {
  DeliveryJournal* j = Journal(&messages);
  if (!j) return 0;
  DeliveryAttempt a = AttemptOf(request, *record_);
  a.obsTime = obsTime;
  a.route = RouteName(Route::Wis2);
  a.recipients = {publication_.broker()};
  a.claim = ProcessClaim();
  try {
    return j->Reserve(a, clock_.NowUtc(), settings_.SMTPTimeout, true).row;
  } catch (const std::exception& e) {
    messages.push_back(JournalWarning("публикация WIS2 не записана", e));
    return 0;
  }
}

// One publication with its journal row, completed with the delivery's heading, file and NNN.
PublicationOutcome Desk::PublishJournaled(const SendRequest& request, const PublicationItem& item,
                                          const DeskOutcome& delivered,
                                          std::vector<std::string>& messages) {
  std::optional<VarselError> recordFailure = PublishRecordWaiting(item.obsTime, messages);
  const int64_t row = JournalPublication(request, item.obsTime, messages);
  const PublicationOutcome p{recordFailure ? recordFailure : PublishWaiting(item)};
  DeskOutcome published;
  published.delivery = delivered.delivery;
  published.delivery.status = p.published() ? SendStatus::Delivered : SendStatus::Failed;
  published.delivery.failure = p.failure;
  published.sequenceNumber = delivered.sequenceNumber;
  Finish(row, published, messages);
  if (p.failure) messages.push_back(p.failure->text());
  return p;
}

// After the delivery and its NNN: a failed publication undoes neither.
void Desk::Publish(const SendRequest& request, DeskOutcome& out) {
  if (!publication_.enabled() || !out.delivered() || out.delivery.bulletinFile.empty()) return;
  const SoundingRecord& rec = *record_;
  const PublicationItem item{out.delivery.bulletinFile, rec.ObsTime, rec.StationLon,
                             rec.StationLat, rec.StationGroundHeight,
                             request.bbb.kind() == Bbb::Kind::Correction};
  out.publication = PublishJournaled(request, item, out, out.messages);
}

PublicationOutcome Desk::Republish(const std::string& file, DateTime obsTime,
                                   std::vector<std::string>& messages) {
  const SoundingRecord& rec = *record_;
  const PublicationItem item{file, obsTime, rec.StationLon, rec.StationLat,
                             rec.StationGroundHeight, Wis2Publication::IsCorrectionFile(file)};
  if (!publication_.enabled()) {
    // Off: nothing to journal, only the reason to show.
    const PublicationOutcome p{publication_.Publish(item, clock_.NowUtc())};
    if (p.failure) messages.push_back(p.failure->text());
    return p;
  }
  // The row names the product by the bulletin's name: "_HR.bin" for the high-resolution one,
  // the heading of BUFR-AB, else BUFR-ABCD.
  SendRequest request;
  const std::string name = FileNamePart(file);
  const std::string abHead = ExpandDateFields(settings_.IUKHead, obsTime).substr(0, 4);
  const bool hiRes = name.size() >= 7 && name.compare(name.size() - 7, 7, "_HR.bin") == 0;
  const bool ab = !abHead.empty() && name.find("_" + abHead) != std::string::npos;
  request.product = hiRes ? Product::BufrHiRes : ab ? Product::BufrAB : Product::BufrABCD;
  DeskOutcome republished;
  republished.delivery.bulletinFile = file;
  return PublishJournaled(request, item, republished, messages);
}

std::vector<JournalEntry> Desk::RecentRows(DateTime since) {
  if (!journal_ && !FileExists(journalPath_)) return {};
  DeliveryJournal* j = OpenJournal();
  return j ? j->List(since) : std::vector<JournalEntry>{};
}

void Desk::RecordSkipped(const SendRequest& request, const std::string& reason,
                         std::vector<std::string>& messages) {
  DeliveryJournal* j = Journal(&messages);
  if (!j) return;
  DeliveryAttempt a = AttemptOf(request, *record_);
  a.route = RouteName(dispatcher_.DestinationOf(request.product).route);
  a.claim = ProcessClaim();
  try {
    const JournalGuard g = j->Reserve(a, clock_.NowUtc(), settings_.SMTPTimeout, true);
    DeliveryOutcome c;
    c.result = DeliveryResult::Skipped;
    c.detail = reason;
    j->Complete(g.row, c, clock_.NowUtc());
  } catch (const std::exception& e) {
    messages.push_back(JournalWarning("пропуск продукта не записан", e));
  }
}

// A failed publication again, its row keyed as the failed one (station, ascent, observation
// time, product, BBB), so the journal shows the product's publication settled.
PublicationOutcome Desk::PublishRow(const JournalEntry& failed, std::vector<std::string>& messages) {
  const SoundingRecord& rec = *record_;
  const PublicationItem item{failed.file, failed.obsTime, rec.StationLon, rec.StationLat,
                             rec.StationGroundHeight, failed.bbb.rfind("CC", 0) == 0};
  DeliveryAttempt a;
  a.station = Utf8ToCp1251(failed.station);
  a.ascent = failed.ascent;
  a.obsTime = failed.obsTime;
  a.product = ProductFromName(failed.product).value_or(Product::BufrABCD);
  a.bbb = Utf8ToCp1251(failed.bbb);
  a.route = RouteName(Route::Wis2);
  a.recipients = {publication_.broker()};
  a.claim = ProcessClaim();
  std::optional<VarselError> recordFailure = PublishRecordWaiting(failed.obsTime, messages);
  int64_t row = 0;
  try {
    if (DeliveryJournal* j = OpenJournal()) {
      row = j->Reserve(a, clock_.NowUtc(), settings_.SMTPTimeout, true).row;
    }
  } catch (const std::exception& e) {
    messages.push_back(JournalWarning("публикация WIS2 не записана", e));
  }
  const PublicationOutcome p{recordFailure ? recordFailure : PublishWaiting(item)};
  DeskOutcome published;
  published.delivery.destination.route = Route::Wis2;
  published.delivery.bulletinFile = failed.file;
  published.delivery.status = p.published() ? SendStatus::Delivered : SendStatus::Failed;
  published.delivery.failure = p.failure;
  published.sequenceNumber = std::nullopt;
  Finish(row, published, messages);
  if (p.failure) messages.push_back(p.failure->text());
  return p;
}

namespace {

// How far back the unattended station looks: the oldest ascent it may still send, and the
// longest a retry may run after that.
DateTime LookBack(DateTime now, const AutoSettings& a) {
  return now - (a.maxAgeHours + a.retryHours + 24) / 24.0;
}

}  // namespace

namespace {

// The waiting publications of `rows` (newest first) whose retry is due now by [AUTO]
// RetryMinutes, or all of them when `all`; none past RetryHours. `waiting` counts the others.
std::vector<JournalEntry> DuePublications(const std::vector<JournalEntry>& rows, DateTime now,
                                          const AutoSettings& autoSettings, int staleSeconds,
                                          bool all, int& waiting) {
  std::vector<JournalEntry> due;
  for (const PendingPublication& p : PendingPublications(rows, now, autoSettings)) {
    if (p.expired) continue;
    if (!all) {
      // The product's publication rows, newest first, decide as a delivery's would.
      std::vector<JournalEntry> attempts;
      for (const JournalEntry& e : rows) {
        if (IsPublicationRow(e) && e.station == p.row.station && e.ascent == p.row.ascent &&
            e.obsTime == p.row.obsTime && e.product == p.row.product && e.bbb == p.row.bbb) {
          attempts.push_back(e);
        }
      }
      if (DecideProduct(attempts, now, autoSettings, staleSeconds).step != AutoStep::Send) {
        ++waiting;
        continue;
      }
    }
    due.push_back(p.row);
  }
  return due;
}

}  // namespace

PendingRound Desk::PublishPending(const AutoSettings& autoSettings, bool all,
                                  std::vector<std::string>& messages) {
  PendingRound round;
  if (!publication_.enabled()) return round;
  const DateTime now = clock_.NowUtc();
  std::vector<JournalEntry> rows;
  try {
    rows = RecentRows(LookBack(now, autoSettings));
  } catch (const std::exception& e) {
    messages.push_back(JournalWarning("не прочитан", e));
    return round;
  }
  for (const JournalEntry& row :
       DuePublications(rows, now, autoSettings, settings_.SMTPTimeout, all, round.waiting)) {
    if (PublishRow(row, messages).published()) {
      ++round.published;
    } else {
      ++round.failed;
      ++round.waiting;
    }
  }
  return round;
}

UnattendedState Desk::Unattended(const AutoSettings& autoSettings) {
  UnattendedState u;
  if (!journal_ && !FileExists(journalPath_)) return u;
  try {
    DeliveryJournal* j = OpenJournal();
    if (!j) return u;
    const DateTime now = clock_.NowUtc();
    for (const WatcherEntry& w : j->Watchers()) {  // the latest scan first
      const WatcherState ws = WatcherStateAt(w, now);
      if (ws.running) {
        u.watcher = ws;
        break;
      }
    }
    if (publication_.enabled()) {
      const std::vector<JournalEntry> rows = RecentRows(LookBack(now, autoSettings));
      int waiting = 0;
      u.duePublications = static_cast<int>(
          DuePublications(rows, now, autoSettings, settings_.SMTPTimeout, false, waiting).size());
      u.pendingPublications = u.duePublications + waiting;
    }
  } catch (const std::exception&) {
    // The journal's trouble is told at the send, not every half minute.
  }
  return u;
}

StationStatus Desk::Status(const AutoSettings& autoSettings) {
  const DateTime now = clock_.NowUtc();
  try {
    std::vector<JournalEntry> rows = RecentRows(LookBack(now, autoSettings));
    std::vector<WatcherEntry> watchers;
    if (journal_) watchers = journal_->Watchers();
    StationStatus s = EvaluateStatus(rows, watchers, now, autoSettings, settings_.SMTPTimeout);
    // The publications the Global Cache has not confirmed ([WIS2] read here when the desk was
    // not started, as for the status).
    Wis2Publication readHere;
    if (!publication_.enabled()) readHere.Configure(home_);
    AddReceiptFindings(s, publication_.enabled() ? publication_ : readHere, rows, now);
    s.journalPath = journalPath_;
    return s;
  } catch (const std::exception& e) {
    return JournalFailureStatus(journalPath_, ErrorLine(e));
  }
}

}  // namespace varsel
