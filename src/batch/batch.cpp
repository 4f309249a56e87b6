#include "batch/batch.h"

#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <charconv>

#include "app/ascent.h"
#include "app/delivery_journal.h"
#include "app/publication.h"
#include "app/send_service.h"
#include "batch/batch_dialogs.h"
#include "bufr/bulletin_reader.h"
#include "bulletins/compose.h"
#include "bulletins/dispatcher.h"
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

constexpr const char* kUsage =
    "Использование / Usage:\n"
    "  varsel-batch [параметры] КОМАНДА ВЫПУСК.info\n"
    "  varsel-batch [options] COMMAND ASCENT.info\n"
    "  varsel-batch [параметры] publish-wis2 БЮЛЛЕТЕНЬ.bin [ВЫПУСК.info]\n"
    "  varsel-batch [options] publish-wis2 BULLETIN.bin [ASCENT.info]\n"
    "\n"
    "Команды / Commands:\n"
    "  ttaa | ttbb | ttcc | ttdd | layer\n"
    "      составить и вывести тему, пустую строку и текст (Windows-1251)\n"
    "      compose; write the subject, an empty line and the body to stdout\n"
    "  bufr-ab | bufr-abcd | bufr-hires\n"
    "      сформировать BUFR и вывести путь к файлу бюллетеня (bufr-hires: BUFR высокого\n"
    "      разрешения, все уровни выпуска; нужен [BUFR] WIGOSId)\n"
    "      run the product run; print the bulletin file's path (bufr-hires: high-resolution\n"
    "      BUFR with every level of the ascent; needs [BUFR] WIGOSId)\n"
    "  send-ttaa | send-ttbb | send-ttcc | send-ttdd | send-layer | send-bufr-ab | send-bufr-abcd\n"
    "  | send-bufr-hires\n"
    "      отправить, как кнопка окна, через настроенный почтовый клиент без диалога\n"
    "      deliver as the button does, through the configured client without a dialog;\n"
    "      send-bufr-* затем публикует бюллетень в WIS2, если задан раздел [WIS2]\n"
    "      send-bufr-* then publishes the bulletin on WIS2 when [WIS2] is configured\n"
    "  publish-wis2\n"
    "      опубликовать файл бюллетеня в WIS2 ещё раз (срок наблюдения - из выпуска,\n"
    "      если он указан, иначе из раздела 1 BUFR; CCx в имени файла - исправление)\n"
    "      publish a bulletin file on WIS2 again (observation time from the ascent when\n"
    "      given, else from BUFR Section 1; CCx in the file name makes it a correction)\n"
    "  journal [--since ГГГГ-ММ-ДД] [--format text|csv]   (без ВЫПУСК.info / no ASCENT)\n"
    "      вывести журнал отправок / print the delivery journal\n"
    "\n"
    "Параметры / Options:\n"
    "  --home DIR          папка настроек (иначе VARSEL_HOME, иначе папка программы, если в ней\n"
    "                      есть OSTREL.CNF, иначе ~/.config/varsel)\n"
    "                      configuration folder (else VARSEL_HOME, else the executable's folder\n"
    "                      if it holds OSTREL.CNF, else ~/.config/varsel)\n"
    "  --bbb CCx|RRx       указатель BBB, x - буква A..Z (по умолчанию выключен)\n"
    "                      BBB indicator, x a letter A to Z (default: off)\n"
    "  --radiosonde N      позиция в списке радиозондов (по умолчанию из ASCVAR.CNF)\n"
    "                      position in the radiosonde list (default: the one in ASCVAR.CNF)\n"
    "  --existing replace|reuse|cancel\n"
    "                      файл BUFR с этими данными уже есть (по умолчанию replace)\n"
    "                      an existing BUFR file of the same data (default replace)\n"
    "  --no-surface-layer continue|stop\n"
    "                      нет файла приземного слоя (по умолчанию stop)\n"
    "                      missing surface-layer file (default stop)\n"
    "  --on-read-error continue|stop|cancel\n"
    "                      ошибочная строка в файле выпуска (по умолчанию cancel)\n"
    "                      a bad line in an ascent file (default cancel)\n"
    "  --radiosonde-mismatch keep|file|cancel\n"
    "                      код радиозонда в профиле другой (по умолчанию cancel)\n"
    "                      profile's radiosonde code differs (default cancel)\n"
    "  --resend yes        отправить ещё раз то, что журнал знает как отправленное\n"
    "                      send again what the journal holds as sent\n"
    "  --sent yes|no       Client=xdg-email, send-bufr-*: письмо отправлено оператором или нет\n"
    "                      (обязателен) / whether the operator sent the mail (required)\n"
    "  --since ГГГГ-ММ-ДД  journal: строки с этой даты (UTC) / rows from this date on (UTC)\n"
    "  --format text|csv   journal: вид вывода (по умолчанию text) / output form (default text)\n"
    "  --help              эта справка / this help\n"
    "\n"
    "Код завершения / Exit status: 0 готово / done; 1 отказ или ошибка, в том числе\n"
    "  неудачная публикация WIS2 / refused or failed, a failed WIS2 publication included;\n"
    "  2 неверный вызов / wrong usage.\n";

struct Options {
  std::string home;
  std::string bbb;  // "" or "CCA".."RRZ"
  std::optional<int> radiosonde;
  BatchAnswers answers;
  bool resend = false;          // --resend yes: send again what the journal holds as sent
  std::optional<bool> sent;     // --sent yes|no: the operator's word on an xdg-email mail
  std::optional<DateTime> since;  // journal --since
  bool csv = false;               // journal --format csv
  std::string command;
  std::string ascent;    // empty for publish-wis2 without an ascent
  std::string bulletin;  // publish-wis2: the bulletin file
};

// "2024-05-01" as the start of that day (UTC).
std::optional<DateTime> ParseDay(const std::string& v) {
  int y = 0, m = 0, d = 0;
  auto num = [&](size_t pos, size_t len, int& out) {
    if (pos + len > v.size()) return false;
    for (size_t i = pos; i < pos + len; ++i) {
      if (v[i] < '0' || v[i] > '9') return false;
    }
    return std::from_chars(v.data() + pos, v.data() + pos + len, out).ec == std::errc();
  };
  DateTime t = 0;
  if (v.size() != 10 || v[4] != '-' || v[7] != '-' || !num(0, 4, y) || !num(5, 2, m) ||
      !num(8, 2, d) || !TryEncodeDate(y, m, d, t)) {
    return std::nullopt;
  }
  return t;
}

constexpr std::string_view kPublishWis2 = "publish-wis2";

bool ParseAnswer(const std::string& v, const std::map<std::string, Answer>& names, Answer& out) {
  auto it = names.find(v);
  if (it == names.end()) return false;
  out = it->second;
  return true;
}

// Returns an error text for wrong usage, empty when fine.
std::string ParseArgs(const std::vector<std::string>& args, Options& o, bool& help) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      help = true;
      return {};
    } else if (a == "--home") {
      if (!value(o.home)) return "нет значения для --home";
    } else if (a == "--bbb") {
      if (!value(v)) return "нет значения для --bbb";
      if (!Bbb::Parse(v)) {
        return "неверное значение --bbb: " + v + " (нужно CCx или RRx, x от A до Z)";
      }
      o.bbb = v;
    } else if (a == "--radiosonde") {
      if (!value(v)) return "нет значения для --radiosonde";
      if (v.size() != 1 || v[0] < '0' || v[0] > '5') {
        return "неверное значение --radiosonde: " + v + " (позиция от 0 до 5)";
      }
      o.radiosonde = v[0] - '0';
    } else if (a == "--existing") {
      if (!value(v) || !ParseAnswer(v, {{"replace", Answer::Yes}, {"reuse", Answer::No},
                                         {"cancel", Answer::Cancel}},
                                    o.answers.existing)) {
        return "неверное значение --existing: " + v;
      }
    } else if (a == "--no-surface-layer") {
      if (!value(v) || !ParseAnswer(v, {{"continue", Answer::Yes}, {"stop", Answer::No}},
                                    o.answers.noSurfaceLayer)) {
        return "неверное значение --no-surface-layer: " + v;
      }
    } else if (a == "--on-read-error") {
      if (!value(v) || !ParseAnswer(v, {{"continue", Answer::Yes}, {"stop", Answer::No},
                                         {"cancel", Answer::Cancel}},
                                    o.answers.onReadError)) {
        return "неверное значение --on-read-error: " + v;
      }
    } else if (a == "--radiosonde-mismatch") {
      if (!value(v) || !ParseAnswer(v, {{"keep", Answer::Yes}, {"file", Answer::No},
                                         {"cancel", Answer::Cancel}},
                                    o.answers.radiosondeMismatch)) {
        return "неверное значение --radiosonde-mismatch: " + v;
      }
    } else if (a == "--resend") {
      if (!value(v) || (v != "yes" && v != "no")) return "неверное значение --resend: " + v + " (yes или no)";
      o.resend = v == "yes";
    } else if (a == "--sent") {
      if (!value(v) || (v != "yes" && v != "no")) return "неверное значение --sent: " + v + " (yes или no)";
      o.sent = v == "yes";
    } else if (a == "--since") {
      if (!value(v) || !(o.since = ParseDay(v))) return "неверное значение --since: " + v + " (ГГГГ-ММ-ДД)";
    } else if (a == "--format") {
      if (!value(v) || (v != "text" && v != "csv")) return "неверное значение --format: " + v + " (text или csv)";
      o.csv = v == "csv";
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return "неизвестный параметр: " + a;
    } else {
      positional.push_back(a);
    }
  }
  if (!positional.empty() && positional[0] == kPublishWis2) {
    if (positional.size() != 2 && positional.size() != 3) return "нужен БЮЛЛЕТЕНЬ.bin [ВЫПУСК.info]";
    o.command = positional[0];
    o.bulletin = positional[1];
    if (positional.size() == 3) o.ascent = positional[2];
    return {};
  }
  if (positional.size() == 1 && positional[0] == "journal") {
    o.command = positional[0];
    return {};
  }
  if (positional.size() != 2) return "нужны КОМАНДА и ВЫПУСК.info";
  o.command = positional[0];
  o.ascent = positional[1];
  return {};
}

const std::map<std::string, Product> kProducts = {
    {"ttaa", Product::TTAA},   {"ttbb", Product::TTBB},     {"ttcc", Product::TTCC},
    {"ttdd", Product::TTDD},   {"layer", Product::Layer},   {"bufr-ab", Product::BufrAB},
    {"bufr-abcd", Product::BufrABCD}, {"bufr-hires", Product::BufrHiRes}};

constexpr std::string_view kSendPrefix = "send-";

// The product of a command, and whether the command delivers it.
std::optional<std::pair<Product, bool>> ParseCommand(const std::string& command) {
  const bool sending = command.compare(0, kSendPrefix.size(), kSendPrefix) == 0;
  auto it = kProducts.find(sending ? command.substr(kSendPrefix.size()) : command);
  if (it == kProducts.end()) return std::nullopt;
  return std::pair{it->second, sending};
}

// The station and the ascent, as the window has them after the ascent choice.
struct Desk {
  std::string home;
  Settings settings;
  std::unique_ptr<SoundingRecord> record = std::make_unique<SoundingRecord>();
  int raRaSelected = -1;
  Wis2Publication publication;
};

// The configuration folder: --home, or the one the program finds for itself; ends in a
// delimiter.
std::string HomeFolder(const Options& o, const std::string& exe) {
  std::string home = o.home;
  if (home.empty()) return ConfigFolder(exe);
  if (home.back() != '/' && home.back() != '\\') home += kPathDelim;
  return home;
}

// Reads the configuration; false after the reason was shown.
bool OpenDesk(const Options& o, const std::string& exe, const Clock& clock, Desk& desk,
              OperatorDialogs& dialogs) {
  desk.home = HomeFolder(o, exe);
  const StartupResult start =
      ReadStartup(desk.home, clock.NowUtc(), desk.settings, *desk.record, dialogs);
  if (start.outcome == StartupOutcome::InvalidSystem) {
    dialogs.MessageWithCaption("Проверьте настройки в файле OSTREL.CNF",
                               "Система зондирования указана неверно!");
    return false;
  }
  if (start.outcome != StartupOutcome::Ok) return false;
  desk.raRaSelected = start.raRaSelected;
  // A refused [WIS2] value keeps the publication off, as in the window.
  if (const std::string refused = desk.publication.Configure(desk.home); !refused.empty()) {
    dialogs.Message(refused);
  }
  return true;
}

// Takes the ascent as the window's ascent choice does; false after the reason was shown.
bool TakeAscent(const Options& o, Desk& desk, OperatorDialogs& dialogs) {
  if (!HasInfoExtension(o.ascent)) {
    dialogs.Message(o.ascent + " не индексный файл выпуска (.info)");
    return false;
  }
  return AcceptAscent(o.ascent, desk.settings, *desk.record, dialogs).has_value();
}

constexpr const char* kNoRadiosondeFor31313 = "Не выбран радиозонд: нечего записать в группу 31313.";

// ttaa ... layer: the composed subject, an empty line and the body on stdout.
int WriteComposed(const SendRequest& request, const Desk& desk, OperatorDialogs& dialogs,
                  std::ostream& out) {
  const std::string bbb = request.bbb.Text();
  const ComposedMail m =
      request.product == Product::Layer
          ? ComposeLayerBulletin(desk.settings, *desk.record, bbb, dialogs)
          : ComposeTempPart(static_cast<int>(request.product),
                            RadiosondeCode(request.radiosondePosition,
                                           desk.record->SoundingSystem),
                            desk.settings, *desk.record, bbb, dialogs);
  if (m.outcome != ComposeOutcome::Composed) {
    if (m.outcome == ComposeOutcome::Cancelled) dialogs.Message(kNoRadiosondeFor31313);
    return 1;
  }
  out << m.subject << "\n\n" << m.body;
  return out ? 0 : 1;
}

// bufr-ab, bufr-abcd: the bulletin file's path on stdout. The sequence number in its envelope
// is NNN as ASCVAR.CNF holds it, not advanced.
int WriteBufrPath(const SendRequest& request, Desk& desk, Dispatcher& dispatcher,
                  OperatorDialogs& dialogs, std::ostream& out) {
  const std::optional<BufrProduct> product = dispatcher.MakeBufr(request, *desk.record);
  if (!product || (!product->ready && product->path.empty())) {
    dialogs.Message("Не выбран радиозонд или формирование BUFR отменено.");
  }
  if (!product || !product->ready) return 1;
  out << product->path << '\n';
  return 0;
}

// send-...: delivers as the button does, through the desk's pipeline: the journal's duplicate
// guard (refused unless --resend yes), NNN reserved in ASCVAR.CNF before the bulletin leaves and
// given back when it reached no one, and the journal row completed with the result.
int Deliver(const SendRequest& request, Desk& desk, SendService& service, const Options& o,
            OperatorDialogs& dialogs, const Clock& clock) {
  service.storedOnlyIsDelivered = false;  // a bulletin that reached no one is no delivery
  service.confirmResend = [&](const std::string& text) {
    dialogs.Message(o.resend ? text + " Отправляется ещё раз (--resend yes)."
                             : text + " Не отправлено; отправить ещё раз: --resend yes.");
    return o.resend;
  };
  service.confirmMailSent = [&](const std::string&) { return o.sent.value_or(false); };
  const DeskOutcome done = service.Send(request, *desk.record);
  if (done.refused) return 1;
  const SendOutcome& sent = done.sent;
  if (sent.status == SendStatus::Failed && !sent.mailError.empty()) dialogs.Message(sent.mailError);
  if (sent.status == SendStatus::Cancelled) {
    if (IsBufr(request.product) && sent.route.route == "xdg-email") {
      dialogs.Message("BUFR не отправлен: письмо не отправлено оператором (--sent no).");
    } else {
      dialogs.Message(IsBufr(request.product)
                          ? "BUFR не отправлен: не выбран радиозонд или отправка отменена."
                          : kNoRadiosondeFor31313);
    }
  }
  if (sent.status != SendStatus::Delivered) return 1;
  // After the delivery and its NNN: a failed publication undoes neither.
  if (desk.publication.enabled() && !sent.bulletinFile.empty()) {
    const auto failed = desk.publication.PublishDelivered(sent, *desk.record, request.bbb, clock);
    service.RecordPublication(request, *desk.record, done, desk.publication.broker(), failed);
    if (failed) {
      dialogs.Message(*failed);
      return 1;
    }
  }
  return 0;
}

// publish-wis2: announces a bulletin file again. The observation time comes from the ascent
// when one is given, else from the bulletin's own BUFR Section 1.
int Republish(const Options& o, const std::string& exe, const Clock& clock, OperatorDialogs& dialogs) {
  Desk desk;
  if (!OpenDesk(o, exe, clock, desk, dialogs)) return 1;
  if (!FileExists(o.bulletin)) {
    dialogs.Message("Файл бюллетеня не найден: " + o.bulletin);
    return 1;
  }
  DateTime obsTime = 0;
  if (!o.ascent.empty()) {
    if (!TakeAscent(o, desk, dialogs)) return 1;
    obsTime = desk.record->ObsTime;
  } else if (const std::optional<DateTime> t = BulletinObservationTime(ReadWholeFile(o.bulletin))) {
    obsTime = *t;
  } else {
    dialogs.Message("В файле " + o.bulletin + " нет сообщения BUFR (издание 4) со сроком наблюдения.");
    return 1;
  }
  if (auto failed = desk.publication.PublishFile(o.bulletin, *desk.record, obsTime, clock.NowUtc())) {
    dialogs.Message(*failed);
    return 1;
  }
  return 0;
}

// journal: the rows on stdout (UTF-8), CSV or text.
int PrintJournal(const Options& o, const std::string& exe, std::ostream& out, std::ostream& err) {
  const std::string home = HomeFolder(o, exe);
  const std::string path = JournalPath(home);
  if (!FileExists(path)) {
    err << "Журнал отправок " << path << " ещё не создан: отправок не было.\n";
    if (o.csv) {
      out << "time,station,ascent,obs_time,product,bbb,nnn,heading,file,sha256,route,recipients,"
             "result,detail\r\n";
    }
    return 0;
  }
  try {
    std::unique_ptr<DeliveryJournal> journal = OpenDeliveryJournal(path);
    out << journal->Listing(o.since, o.csv);
  } catch (const std::exception& e) {
    err << "Журнал отправок " << path << " не прочитан: " << ErrorMessageText(e) << '\n';
    return 1;
  }
  return out ? 0 : 1;
}

int Run(const Options& o, const std::string& exe, std::ostream& out, std::ostream& err) {
  BatchDialogs dialogs(err, o.answers);
  SystemClock clock;
  Desk desk;
  if (o.command == kPublishWis2) return Republish(o, exe, clock, dialogs);
  if (!OpenDesk(o, exe, clock, desk, dialogs)) return 1;

  const auto [product, sending] = *ParseCommand(o.command);
  // xdg-email only opens the composer: whether the mail left, only the caller knows.
  if (sending && IsBufr(product) && desk.settings.SendingEMail &&
      desk.settings.MailClient == "xdg-email" && !o.sent) {
    err << "varsel-batch: с Client=xdg-email для " << o.command
        << " нужен --sent yes|no: отправил ли оператор письмо, программа не видит.\n";
    return 2;
  }
  if (!TakeAscent(o, desk, dialogs)) return 1;
  SendRequest request;
  request.product = product;
  request.bbb = Bbb::Parse(o.bbb).value_or(Bbb{});
  request.radiosondePosition = o.radiosonde ? *o.radiosonde : desk.raRaSelected;
  request.sequenceNumber = desk.settings.NNN;

  SendService service(desk.home, desk.settings, dialogs, clock);
  Dispatcher& dispatcher = service.dispatcher();
  dispatcher.mailDialog = false;  // no window: the message goes out as built
  if (sending) return Deliver(request, desk, service, o, dialogs, clock);
  if (IsBufr(product)) return WriteBufrPath(request, desk, dispatcher, dialogs, out);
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
  if (usage.empty() && o.command != "journal" && o.command != kPublishWis2 &&
      !ParseCommand(o.command)) usage = "неизвестная команда: " + o.command;
  if (!usage.empty()) {
    err << "varsel-batch: " << usage << "\n\n" << kUsage;
    return 2;
  }
  if (o.command == "journal") return PrintJournal(o, exe, out, err);
  try {
    return Run(o, exe, out, err);
  } catch (const std::exception& e) {
    err << BatchDialogs::ErrorLine(e) << '\n';
    return 1;
  }
}

}  // namespace varsel
