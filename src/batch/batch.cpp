// varsel-batch: the commands, their options and how each runs on the desk.
#include "batch/batch.h"

#include <memory>
#include <optional>

#include "app/ascent.h"
#include "app/delivery_journal.h"
#include "app/desk.h"
#include "batch/batch_dialogs.h"
#include "batch/options.h"
#include "batch/watch.h"
#include "batch/wis2_commands.h"
#include "bufr/bulletin_reader.h"
#include "bulletins/compose.h"
#include "bulletins/dispatcher.h"
#include "check/diagram.h"
#include "check/diagram_svg.h"
#include "check/report_text.h"
#include "station/bbb.h"
#include "station/clock.h"
#include "station/config.h"
#include "station/record.h"
#include "station/settings.h"
#include "util/error.h"
#include "util/fileio.h"
#include "util/inifile.h"

namespace varsel {
namespace {

// The configuration folder: --home, or the one the program finds for itself; ends in a
// delimiter.
std::string HomeFolder(const Options& o, const std::string& exe) {
  std::string home = o.home;
  if (home.empty()) return ConfigFolder(exe);
  if (home.back() != '/' && home.back() != '\\') home += kPathDelim;
  return home;
}

// A bulletin that reached no one is no delivery here, and no window shows a send dialog; the
// check's errors are always put to the options ([QC] Block, --qc ignore), which answer them.
constexpr DeskPolicy kBatchPolicy{false, false, true};

// Takes the ascent as the window's ascent choice does; false after the reason was shown.
bool TakeAscent(const Options& o, Desk& desk, OperatorDialogs& dialogs) {
  if (!HasInfoExtension(o.ascent)) {
    dialogs.Message(o.ascent + " не индексный файл выпуска (.info)");
    return false;
  }
  return desk.TakeAscent(o.ascent).has_value();
}

constexpr const char* kNoRadiosondeFor31313 = "Не выбран радиозонд: нечего записать в группу 31313.";

void Show(const std::vector<std::string>& messages, OperatorDialogs& dialogs) {
  for (const std::string& m : messages) dialogs.Message(m);
}

// ttaa ... layer: the composed subject, an empty line and the body on stdout.
int WriteComposed(const SendRequest& request, Desk& desk, OperatorDialogs& dialogs,
                  std::ostream& out) {
  const std::string bbb = request.bbb.Text();
  const ComposedMail m =
      request.product == Product::Layer
          ? ComposeLayerBulletin(desk.settings(), desk.record(), bbb)
          : ComposeTempPart(static_cast<int>(request.product),
                            RadiosondeCode(request.radiosondePosition,
                                           desk.record().SoundingSystem),
                            desk.settings(), desk.record(), bbb, dialogs);
  if (!m.notice.empty()) dialogs.Message(m.notice);
  if (m.outcome != ComposeOutcome::Composed) {
    if (m.failure) dialogs.Message(m.failure->text());
    if (m.outcome == ComposeOutcome::Cancelled) dialogs.Message(kNoRadiosondeFor31313);
    return 1;
  }
  out << m.subject << "\n\n" << m.body;
  return out ? 0 : 1;
}

// bufr-ab, bufr-abcd: the bulletin file's path on stdout. The sequence number in its envelope
// is NNN as ASCVAR.CNF holds it, not advanced.
int WriteBufrPath(const SendRequest& request, Desk& desk, OperatorDialogs& dialogs,
                  std::ostream& out) {
  const std::optional<BufrProduct> product = desk.dispatcher().MakeBufr(request, desk.record());
  if (product) {
    // The run shows nothing itself: its error first, as its box came before, and the
    // reduction of a dense ascent.
    if (product->failure && product->failure->errorCode() != ErrorCode::Cancelled) {
      dialogs.ErrorBox(*product->failure);
    }
    if (const std::string notice = BufrRunNotice(*product); !notice.empty()) dialogs.Message(notice);
    if (product->ready && !product->notice.empty()) dialogs.Message(product->notice);
  }
  if (!product || (!product->ready && product->path.empty())) {
    dialogs.Message("Не выбран радиозонд или формирование BUFR отменено.");
  }
  if (!product || !product->ready) return 1;
  out << product->path << '\n';
  return 0;
}

// send-...: delivers as the button does, through the desk's transaction: the journal's
// duplicate guard (refused unless --resend yes), NNN reserved in ASCVAR.CNF before the
// bulletin leaves and given back when it reached no one, the journal row, the publication.
int Deliver(const SendRequest& request, Desk& desk, OperatorDialogs& dialogs) {
  const DeskOutcome done = desk.Send(request);
  Show(done.messages, dialogs);
  if (done.error) dialogs.ErrorBox(*done.error);
  if (done.refused) return 1;
  const SendOutcome& sent = done.delivery;
  // The window keeps the mail client's reason in its compose window; here it is said.
  if (sent.failure && sent.failure->kind() == ErrorKind::Mail && sent.status == SendStatus::Failed) {
    dialogs.Message(ErrorLine(*sent.failure));
  }
  if (sent.status == SendStatus::Cancelled) {
    if (IsBufr(request.product) && sent.destination.route == Route::XdgEmail) {
      dialogs.Message("BUFR не отправлен: письмо не отправлено оператором (--sent no).");
    } else {
      dialogs.Message(IsBufr(request.product)
                          ? "BUFR не отправлен: не выбран радиозонд или отправка отменена."
                          : kNoRadiosondeFor31313);
    }
  }
  if (sent.status != SendStatus::Delivered) return 1;
  // After the delivery and its NNN: a failed publication undoes neither, but is no success.
  return done.publication && !done.publication->published() ? 1 : 0;
}

// publish-wis2: announces a bulletin file again. The observation time comes from the ascent
// when one is given, else from the bulletin's own BUFR Section 1.
int Republish(const Options& o, Desk& desk, OperatorDialogs& dialogs) {
  if (!desk.Start().ok) return 1;  // the reason is shown
  if (!FileExists(o.bulletin)) {
    dialogs.Message("Файл бюллетеня не найден: " + o.bulletin);
    return 1;
  }
  DateTime obsTime = 0;
  if (!o.ascent.empty()) {
    if (!TakeAscent(o, desk, dialogs)) return 1;
    obsTime = desk.record().ObsTime;
  } else if (const std::optional<DateTime> t = BulletinObservationTime(ReadWholeFile(o.bulletin))) {
    obsTime = *t;
  } else {
    dialogs.Message("В файле " + o.bulletin + " нет сообщения BUFR (издание 4) со сроком наблюдения.");
    return 1;
  }
  std::vector<std::string> messages;
  const PublicationOutcome p = desk.Republish(o.bulletin, obsTime, messages);
  Show(messages, dialogs);
  return p.published() ? 0 : 1;
}

// check: the findings on stdout, as text or JSON; 0 without errors, 3 with, 1 when the ascent
// cannot be read.
int CheckCommand(const Options& o, Desk& desk, OperatorDialogs& dialogs, std::ostream& out) {
  if (!TakeAscent(o, desk, dialogs)) return 1;
  const DeskCheck& c = desk.Check();
  if (!c.report) {
    if (c.error) dialogs.Message(ErrorLine(*c.error));
    return 1;
  }
  out << (o.json ? CheckReportJson(o.ascent, *c.report) : CheckReportText(*c.report));
  if (!out) return 1;
  return c.report->errors() > 0 ? 3 : 0;
}

// diagram: the ascent's aerological diagram as SVG, the flagged levels marked.
int DiagramCommand(const Options& o, Desk& desk, OperatorDialogs& dialogs) {
  if (!TakeAscent(o, desk, dialogs)) return 1;
  const AscentPreview preview = desk.Preview(-1, Bbb{});
  if (preview.levels.empty()) {
    if (const DeskCheck& c = desk.Check(); c.error) dialogs.Message(ErrorLine(*c.error));
    return 1;
  }
  DiagramOptions options;
  options.southernHemisphere = desk.record().StationLat < 0;
  const Diagram diagram = MakeDiagram(preview.levels, preview.report, options);
  AtomicWriteFile(o.svg, DiagramSvg(diagram));
  return 0;
}

// journal: the rows on stdout (UTF-8), CSV or text.
int PrintJournal(const Options& o, const std::string& exe, std::ostream& out, std::ostream& err) {
  BatchDialogs dialogs(err, o.answers);
  SystemClock clock;
  Desk desk(HomeFolder(o, exe), dialogs, clock, kBatchPolicy);
  std::vector<std::string> messages;
  const std::optional<std::string> listing = desk.JournalListing(o.since, o.csv, messages);
  Show(messages, dialogs);
  if (!listing) return 1;
  out << *listing;
  return out ? 0 : 1;
}

int Run(const Options& o, const std::string& exe, std::ostream& out, std::ostream& err) {
  BatchDialogs dialogs(err, o.answers);
  SystemClock clock;
  Desk desk(HomeFolder(o, exe), dialogs, clock, kBatchPolicy);
  if (o.command == kPublishWis2) return Republish(o, desk, dialogs);
  const DeskStart start = desk.Start();
  if (!start.ok) return 1;
  dialogs.AnswerCheckErrors(o.qcIgnore || !desk.settings().QcBlock ? Answer::Yes : Answer::No);
  if (o.command == kCheck) return CheckCommand(o, desk, dialogs, out);
  if (o.command == kDiagram) return DiagramCommand(o, desk, dialogs);

  const auto [product, sending] = *ParseCommand(o.command);
  // xdg-email only opens the composer: whether the mail left, only the caller knows.
  if (sending && IsBufr(product) &&
      desk.dispatcher().DestinationOf(product).route == Route::XdgEmail && !o.sentGiven) {
    err << "varsel-batch: с Client=xdg-email для " << o.command
        << " нужен --sent yes|no: отправил ли оператор письмо, программа не видит.\n";
    return 2;
  }
  if (!TakeAscent(o, desk, dialogs)) return 1;
  SendRequest request;
  request.product = product;
  request.bbb = Bbb::Parse(o.bbb).value_or(Bbb{});
  request.radiosondePosition = o.radiosonde ? *o.radiosonde : start.raRaSelected;
  request.sequenceNumber = desk.settings().NNN;

  if (sending) return Deliver(request, desk, dialogs);
  if (IsBufr(product)) return WriteBufrPath(request, desk, dialogs, out);
  return WriteComposed(request, desk, dialogs, out);
}

}  // namespace

const char* BatchUsage() { return kUsage; }

int RunBatch(const std::vector<std::string>& args, const std::string& exe, std::ostream& out,
             std::ostream& err) {
  Options o;
  bool help = false;
  std::string usage = ParseArgs(args, o, help);
  if (help) {
    out << kUsage;
    return 0;
  }
  if (!usage.empty()) {
    err << UsageErrorLine(usage);
    return 2;
  }
  // A folder or file that is not there is named before anything is read from it; status keeps
  // its own code for a state it cannot tell.
  if (const std::string missing = MissingInput(o); !missing.empty()) {
    err << UsageErrorLine(missing);
    return o.command == kStatus ? 3 : 1;
  }
  if (o.command == "journal") return PrintJournal(o, exe, out, err);
  try {
    if (o.command == kStatus) return RunStatus(o, HomeFolder(o, exe), out, err);
    if (o.command == kMetadata || o.command == kPublishMetadata) {
      return RunMetadataCommand(o, HomeFolder(o, exe), out, err);
    }
    if (o.command == kWatch) return RunWatch(o, HomeFolder(o, exe), err);
    if (o.command == kPublishPending) return RunPublishPending(o, HomeFolder(o, exe), err);
    return Run(o, exe, out, err);
  } catch (const std::exception& e) {
    err << ErrorLine(e) << '\n';
    return o.command == kStatus ? 3 : 1;
  }
}

}  // namespace varsel
