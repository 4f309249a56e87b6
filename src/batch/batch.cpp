// varsel-batch: the commands, their options and how each runs on the desk.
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
#include "app/desk.h"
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
  bool sentGiven = false;       // --sent yes|no was given: the operator's word on an xdg-email mail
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

// The options that answer a question of the product run, and the words they take.
struct AnswerOption {
  const char* name;
  Answer BatchAnswers::*answer;
  std::map<std::string, Answer> words;
};

const AnswerOption kAnswerOptions[] = {
    {"--existing", &BatchAnswers::existing,
     {{"replace", Answer::Yes}, {"reuse", Answer::No}, {"cancel", Answer::Cancel}}},
    {"--no-surface-layer", &BatchAnswers::noSurfaceLayer,
     {{"continue", Answer::Yes}, {"stop", Answer::No}}},
    {"--on-read-error", &BatchAnswers::onReadError,
     {{"continue", Answer::Yes}, {"stop", Answer::No}, {"cancel", Answer::Cancel}}},
    {"--radiosonde-mismatch", &BatchAnswers::radiosondeMismatch,
     {{"keep", Answer::Yes}, {"file", Answer::No}, {"cancel", Answer::Cancel}}},
    {"--resend", &BatchAnswers::resend, {{"yes", Answer::Yes}, {"no", Answer::No}}},
    {"--sent", &BatchAnswers::mailSent, {{"yes", Answer::Yes}, {"no", Answer::No}}},
};

// One option with its value (`a` and `v`); an error text for wrong usage, empty when fine.
std::string ParseOption(const std::string& a, const std::string& v, Options& o) {
  for (const AnswerOption& opt : kAnswerOptions) {
    if (a != opt.name) continue;
    auto it = opt.words.find(v);
    if (it == opt.words.end()) {
      if (opt.words.size() == 2 && opt.words.count("yes")) {
        return "неверное значение " + a + ": " + v + " (yes или no)";
      }
      return "неверное значение " + a + ": " + v;
    }
    o.answers.*opt.answer = it->second;
    if (a == "--sent") o.sentGiven = true;
    return {};
  }
  if (a == "--home") {
    o.home = v;
  } else if (a == "--bbb") {
    if (!Bbb::Parse(v)) return "неверное значение --bbb: " + v + " (нужно CCx или RRx, x от A до Z)";
    o.bbb = v;
  } else if (a == "--radiosonde") {
    if (v.size() != 1 || v[0] < '0' || v[0] > '5') {
      return "неверное значение --radiosonde: " + v + " (позиция от 0 до 5)";
    }
    o.radiosonde = v[0] - '0';
  } else if (a == "--since") {
    if (!(o.since = ParseDay(v))) return "неверное значение --since: " + v + " (ГГГГ-ММ-ДД)";
  } else if (a == "--format") {
    if (v != "text" && v != "csv") return "неверное значение --format: " + v + " (text или csv)";
    o.csv = v == "csv";
  } else {
    return "неизвестный параметр: " + a;
  }
  return {};
}

// The positional arguments: the command and its files.
std::string ParseCommandLine(const std::vector<std::string>& positional, Options& o) {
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

// Returns an error text for wrong usage, empty when fine.
std::string ParseArgs(const std::vector<std::string>& args, Options& o, bool& help) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      help = true;
      return {};
    }
    if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      if (i + 1 >= args.size()) {
        if (a == "--home" || a == "--bbb" || a == "--radiosonde") return "нет значения для " + a;
        return ParseOption(a, {}, o);  // refused as an empty value, or as unknown
      }
      if (std::string why = ParseOption(a, args[++i], o); !why.empty()) return why;
    } else {
      positional.push_back(a);
    }
  }
  return ParseCommandLine(positional, o);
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

// The configuration folder: --home, or the one the program finds for itself; ends in a
// delimiter.
std::string HomeFolder(const Options& o, const std::string& exe) {
  std::string home = o.home;
  if (home.empty()) return ConfigFolder(exe);
  if (home.back() != '/' && home.back() != '\\') home += kPathDelim;
  return home;
}

// A bulletin that reached no one is no delivery here, and no window shows a send dialog.
constexpr DeskPolicy kBatchPolicy{false, false};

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
  if (product && !product->ready && !product->path.empty()) dialogs.Message("Ошибка BUFR!");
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
  return done.publication && !done.publication->published ? 1 : 0;
}

// Reads the configuration; false after the reason was shown.
bool OpenDesk(Desk& desk) { return desk.Start().ok; }

// publish-wis2: announces a bulletin file again. The observation time comes from the ascent
// when one is given, else from the bulletin's own BUFR Section 1.
int Republish(const Options& o, Desk& desk, OperatorDialogs& dialogs) {
  if (!OpenDesk(desk)) return 1;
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
  return p.published ? 0 : 1;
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
    if (!journal) {
      err << "Журнал отправок не ведётся.\n";
      return 1;
    }
    out << journal->Listing(o.since, o.csv);
  } catch (const std::exception& e) {
    err << "Журнал отправок " << path << " не прочитан: " << ErrorLine(e) << '\n';
    return 1;
  }
  return out ? 0 : 1;
}

int Run(const Options& o, const std::string& exe, std::ostream& out, std::ostream& err) {
  BatchDialogs dialogs(err, o.answers);
  SystemClock clock;
  Desk desk(HomeFolder(o, exe), dialogs, clock, kBatchPolicy);
  if (o.command == kPublishWis2) return Republish(o, desk, dialogs);
  const DeskStart start = desk.Start();
  if (!start.ok) return 1;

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
    err << ErrorLine(e) << '\n';
    return 1;
  }
}

}  // namespace varsel
