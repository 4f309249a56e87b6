// varsel-batch's command line: the usage text, the options and the commands.
#include "batch/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstdlib>
#include <map>

#include "app/ascent.h"
#include "station/bbb.h"
#include "util/fileio.h"

namespace varsel {

const char* const kUsage =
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
    "  check [--format text|json]\n"
    "      проверить выпуск (высоты по гидростатике, градиенты, точка росы, пределы,\n"
    "      полнота, время, файл KN4, BUFR-ВР); код 0 - ошибок нет, 3 - есть ошибки,\n"
    "      1 - выпуск не прочитан\n"
    "      check the ascent; exit 0 no error, 3 errors found, 1 the ascent cannot be read\n"
    "  diagram --svg ФАЙЛ\n"
    "      записать аэрологическую диаграмму выпуска в SVG / write the ascent's diagram as SVG\n"
    "  watch [--once]                                      (без ВЫПУСК.info / no ASCENT)\n"
    "      отправлять каждый завершённый выпуск из папки Src (сегодня и вчера): продукты\n"
    "      [AUTO] Products, которых нет в журнале; повторы по [AUTO] RetryMinutes; работает до\n"
    "      SIGTERM/SIGINT (--once: один просмотр и выход)\n"
    "      send each complete ascent of Src (today and yesterday): the products of [AUTO]\n"
    "      Products the journal lacks; retries on [AUTO] RetryMinutes; runs until SIGTERM or\n"
    "      SIGINT (--once: one scan, then exit)\n"
    "  publish-pending\n"
    "      опубликовать сейчас публикации WIS2, ждущие в журнале / publish the waiting WIS2\n"
    "      publications now\n"
    "  metadata                                            (без ВЫПУСК.info / no ASCENT)\n"
    "      вывести запись метаданных набора WIS2 (WCMP2, JSON) / print the dataset's WIS2\n"
    "      discovery record (WCMP2, JSON)\n"
    "  publish-metadata\n"
    "      записать её в папку WIS2 и объявить на origin/a/wis2/<CentreId>/metadata\n"
    "      write it into the WIS2 folder and announce it on origin/a/wis2/<CentreId>/metadata\n"
    "  status [--format text|json|openmetrics]\n"
    "      состояние станции: код 0 - всё в порядке, 1 - есть ожидающие, 2 - ошибка после\n"
    "      RetryHours, прерванная отправка, журнал не читается или наблюдение молчит 10 минут,\n"
    "      3 - неизвестно; публикация WIS2, не подтверждённая глобальным кэшем за [WIS2]\n"
    "      ReceiptMinutes, - 1\n"
    "      the station's state: exit 0 well, 1 pending, 2 failed past RetryHours, interrupted,\n"
    "      journal unreadable or watcher silent for 10 minutes, 3 unknown; a WIS2 publication\n"
    "      not confirmed by the Global Cache within [WIS2] ReceiptMinutes: 1\n"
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
    "  --format text|csv|json|openmetrics\n"
    "                      journal: text|csv, check: text|json, status: text|json|openmetrics\n"
    "                      (по умолчанию text)\n"
    "                      output form (default text)\n"
    "  --qc ignore         send-*: отправить, хотя проверка нашла ошибки и [QC] Block=1\n"
    "                      send although the check found errors and [QC] Block=1\n"
    "  --svg ФАЙЛ          diagram: файл SVG / the SVG file\n"
    "  --once              watch: один просмотр папки и выход / one scan, then exit\n"
    "  --help              эта справка / this help\n"
    "\n"
    "Код завершения / Exit status: 0 готово / done; 1 отказ или ошибка, в том числе\n"
    "  неудачная публикация WIS2 / refused or failed, a failed WIS2 publication included;\n"
    "  2 неверный вызов / wrong usage; check: 3 найдены ошибки / errors found;\n"
    "  status: 0/1/2/3, см. выше / see above.\n";

namespace {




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
    // Which forms a command takes is known once the command is (ParseCommandLine).
    o.format = v;
    o.csv = v == "csv";
    o.json = v == "json";
  } else if (a == "--qc") {
    if (v != "ignore") return "неверное значение --qc: " + v + " (ignore)";
    o.qcIgnore = true;
  } else if (a == "--svg") {
    if (v.empty()) return "нет значения для --svg";
    o.svg = v;
  } else {
    return "неизвестный параметр: " + a;
  }
  return {};
}

// The forms of --format a command takes: "text" and one more, or none.
const char* FormatOf(const std::string& command) {
  if (command == kJournal) return "csv";
  if (command == kCheck || command == kStatus) return "json";
  return nullptr;
}

// The positional arguments: the command and its files. Each wrong call is said as what is
// wrong: no command, an unknown one, a file missing or one too many, an option the command
// does not take.
std::string ParseCommandLine(const std::vector<std::string>& positional, Options& o) {
  if (positional.empty()) return "не задана КОМАНДА";
  const std::string& command = positional[0];
  const bool alone = command == kWatch || command == kStatus || command == kPublishPending ||
                     command == kJournal || command == kMetadata || command == kPublishMetadata;
  if (!alone && command != kPublishWis2 && command != kCheck && command != kDiagram &&
      !ParseCommand(command)) {
    return "неизвестная команда: " + command;
  }
  o.command = command;
  // How many files follow the command: none, the ascent, or the bulletin and maybe the ascent.
  const size_t least = alone ? 0 : 1;
  const size_t most = alone ? 0 : command == kPublishWis2 ? 2 : 1;
  if (positional.size() - 1 < least) {
    return command + ": не задан " + (command == kPublishWis2 ? "БЮЛЛЕТЕНЬ.bin" : "ВЫПУСК.info");
  }
  if (positional.size() - 1 > most) {
    return command + ": лишний аргумент: " + positional[most + 1] +
           (most == 0 ? " (" + command + " — без ВЫПУСК.info)" : "");
  }
  if (command == kPublishWis2) {
    o.bulletin = positional[1];
    if (positional.size() == 3) o.ascent = positional[2];
  } else if (!alone) {
    o.ascent = positional[1];
  }
  if (o.once && command != kWatch) return "--once только для watch";
  if (!o.format.empty() && o.format != "text") {
    const char* other = FormatOf(command);
    if (!other) {
      return "неверное значение --format: " + o.format + " (у " + command +
             " нет --format; он есть у journal, check и status)";
    }
    // status speaks OpenMetrics too, the form WIS2 monitors its nodes in.
    const bool openMetrics = command == kStatus && o.format == "openmetrics";
    if (o.format != other && !openMetrics) {
      if (command == kStatus) return "неверное значение --format: " + o.format + " (у status: text, json или openmetrics)";
      return "неверное значение --format: " + o.format + " (у " + command + ": text или " + other + ")";
    }
  }
  if (command == kDiagram && o.svg.empty()) return "diagram: нужен --svg ФАЙЛ";
  return {};
}

const std::map<std::string, Product> kProducts = {
    {"ttaa", Product::TTAA},   {"ttbb", Product::TTBB},     {"ttcc", Product::TTCC},
    {"ttdd", Product::TTDD},   {"layer", Product::Layer},   {"bufr-ab", Product::BufrAB},
    {"bufr-abcd", Product::BufrABCD}, {"bufr-hires", Product::BufrHiRes}};

constexpr std::string_view kSendPrefix = "send-";

}  // namespace

// Returns an error text for wrong usage, empty when fine.
std::string ParseArgs(const std::vector<std::string>& args, Options& o, bool& help) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      help = true;
      return {};
    }
    if (a == "--once") {
      o.once = true;
      continue;
    }
    if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      if (i + 1 >= args.size()) {
        const bool known = a == "--home" || a == "--bbb" || a == "--radiosonde" || a == "--svg" ||
                           a == "--since" || a == "--format" || a == "--qc" ||
                           std::any_of(std::begin(kAnswerOptions), std::end(kAnswerOptions),
                                       [&a](const AnswerOption& opt) { return a == opt.name; });
        return known ? "нет значения для " + a : "неизвестный параметр: " + a;
      }
      if (std::string why = ParseOption(a, args[++i], o); !why.empty()) return why;
    } else {
      positional.push_back(a);
    }
  }
  return ParseCommandLine(positional, o);
}

// The product of a command, and whether the command delivers it.
std::optional<std::pair<Product, bool>> ParseCommand(const std::string& command) {
  const bool sending = command.compare(0, kSendPrefix.size(), kSendPrefix) == 0;
  auto it = kProducts.find(sending ? command.substr(kSendPrefix.size()) : command);
  if (it == kProducts.end()) return std::nullopt;
  return std::pair{it->second, sending};
}

std::string UsageErrorLine(const std::string& why) {
  return "varsel-batch: " + why + "; справка: varsel-batch --help\n";
}

std::string MissingInput(const Options& o) {
  if (!o.home.empty()) {
    if (!DirectoryExists(o.home)) return "папка настроек не найдена: " + o.home + " (--home)";
  } else if (const char* env = std::getenv("VARSEL_HOME"); env && *env && !DirectoryExists(env)) {
    return "папка настроек не найдена: " + std::string(env) + " (VARSEL_HOME)";
  }
  // A name that is no index file is said so by the ascent choice itself.
  if (!o.ascent.empty() && HasInfoExtension(o.ascent) && !FileExists(o.ascent)) {
    return "файл выпуска не найден: " + o.ascent;
  }
  return {};
}

}  // namespace varsel
