#include "batch/batch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/ascent.h"
#include "batch/batch_dialogs.h"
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
    "\n"
    "Команды / Commands:\n"
    "  ttaa | ttbb | ttcc | ttdd | layer\n"
    "      составить и вывести тему, пустую строку и текст (Windows-1251)\n"
    "      compose; write the subject, an empty line and the body to stdout\n"
    "  bufr-ab | bufr-abcd\n"
    "      сформировать BUFR и вывести путь к файлу бюллетеня\n"
    "      run the product run; print the bulletin file's path\n"
    "  send-ttaa | send-ttbb | send-ttcc | send-ttdd | send-layer | send-bufr-ab | send-bufr-abcd\n"
    "      отправить, как кнопка окна, через настроенный почтовый клиент без диалога\n"
    "      deliver as the button does, through the configured client without a dialog\n"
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
    "  --help              эта справка / this help\n"
    "\n"
    "Код завершения / Exit status: 0 готово / done; 1 отказ или ошибка / refused or failed;\n"
    "  2 неверный вызов / wrong usage.\n";

struct Options {
  std::string home;
  std::string bbb;  // "" or "CCA".."RRZ"
  std::optional<int> radiosonde;
  BatchAnswers answers;
  std::string command;
  std::string ascent;
};

// Exclusive advisory lock on ASCVAR.CNF for one read-advance-write of NNN. The file is
// replaced by rename when written, so after locking we check that the locked file is still
// the one under the name, and lock again otherwise.
#ifdef _WIN32
std::wstring WidePath(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// The same on Windows with LockFileEx. Windows refuses to rename over a file that is open, so
// the lock is taken on a companion file, ASCVAR.CNF.lck, which is never replaced.
class AscVarLock {
 public:
  explicit AscVarLock(const std::string& ascvar) {
    const std::string path = ascvar + ".lck";
    const std::wstring wide = WidePath(path);
    for (;;) {
      file_ = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file_ == INVALID_HANDLE_VALUE) {
        Raise(ErrorKind::InputOutput,
              "Не удалось открыть файл " + path + ": код " + std::to_string(GetLastError()), path);
      }
      OVERLAPPED whole{};
      if (!LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD e = GetLastError();
        CloseHandle(file_);
        Raise(ErrorKind::InputOutput,
              "Не удалось заблокировать файл " + path + ": код " + std::to_string(e), path);
      }
      if (SameFile(wide)) return;
      CloseHandle(file_);  // replaced while we waited: lock the new file
    }
  }
  ~AscVarLock() { CloseHandle(file_); }
  AscVarLock(const AscVarLock&) = delete;
  AscVarLock& operator=(const AscVarLock&) = delete;

 private:
  bool SameFile(const std::wstring& wide) const {
    HANDLE now = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (now == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    const bool same = GetFileInformationByHandle(file_, &a) && GetFileInformationByHandle(now, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(now);
    return same;
  }

  HANDLE file_ = INVALID_HANDLE_VALUE;
};
#else
class AscVarLock {
 public:
  explicit AscVarLock(const std::string& path) {
    for (;;) {
      fd_ = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
      if (fd_ < 0) {
        Raise(ErrorKind::InputOutput,
              "Не удалось открыть файл " + path + ": " + std::strerror(errno), path);
      }
      while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
          int e = errno;
          ::close(fd_);
          Raise(ErrorKind::InputOutput,
                "Не удалось заблокировать файл " + path + ": " + std::strerror(e), path);
        }
      }
      struct stat a {}, b {};
      if (::fstat(fd_, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino &&
          a.st_dev == b.st_dev) {
        return;
      }
      ::close(fd_);  // replaced while we waited: lock the new file
    }
  }
  ~AscVarLock() { ::close(fd_); }
  AscVarLock(const AscVarLock&) = delete;
  AscVarLock& operator=(const AscVarLock&) = delete;

 private:
  int fd_ = -1;
};
#endif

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
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return "неизвестный параметр: " + a;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return "нужны КОМАНДА и ВЫПУСК.info";
  o.command = positional[0];
  o.ascent = positional[1];
  return {};
}

const std::map<std::string, Product> kProducts = {
    {"ttaa", Product::TTAA},   {"ttbb", Product::TTBB},     {"ttcc", Product::TTCC},
    {"ttdd", Product::TTDD},   {"layer", Product::Layer},   {"bufr-ab", Product::BufrAB},
    {"bufr-abcd", Product::BufrABCD}};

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
};

// Reads the configuration and takes the ascent; false after the reason was shown.
bool OpenDesk(const Options& o, const std::string& exe, const Clock& clock, Desk& desk,
              OperatorDialogs& dialogs) {
  desk.home = o.home;
  if (desk.home.empty()) {
    desk.home = ConfigFolder(exe);
  } else if (desk.home.back() != '/' && desk.home.back() != '\\') {
    desk.home += kPathDelim;
  }
  const StartupResult start =
      ReadStartup(desk.home, clock.NowUtc(), desk.settings, *desk.record, dialogs);
  if (start.outcome == StartupOutcome::InvalidSystem) {
    dialogs.MessageWithCaption("Проверьте настройки в файле OSTREL.CNF",
                               "Система зондирования указана неверно!");
    return false;
  }
  if (start.outcome != StartupOutcome::Ok) return false;
  desk.raRaSelected = start.raRaSelected;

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

// send-...: delivers as the button does. A BUFR product reads, uses, advances and writes NNN
// under one lock on ASCVAR.CNF, so two runs never share a number.
int Deliver(SendRequest request, Desk& desk, Dispatcher& dispatcher, OperatorDialogs& dialogs) {
  SendOutcome sent;
  if (IsBufr(request.product)) {
    const std::string ascvar = desk.home + kAscVarCnf;
    AscVarLock lock(ascvar);
    request.sequenceNumber = ReadSequenceNumber(IniFile(ascvar));
    sent = dispatcher.Send(request, *desk.record);
    if (sent.sequenceAdvanced) {
      IniFile file(ascvar);
      WriteSequenceNumber(file, sent.nextSequenceNumber);
      file.Save();
    }
  } else {
    sent = dispatcher.Send(request, *desk.record);
  }
  if (sent.status == SendStatus::Failed && !sent.mailError.empty()) dialogs.Message(sent.mailError);
  if (sent.status == SendStatus::Cancelled) {
    dialogs.Message(IsBufr(request.product)
                        ? "BUFR не отправлен: не выбран радиозонд или отправка отменена."
                        : kNoRadiosondeFor31313);
  }
  if (sent.status == SendStatus::Delivered && IsBufr(request.product) &&
      !desk.settings.SendingEMail && desk.settings.SendingBUFRPath.empty()) {
    dialogs.Message("Файл сохранён: " + sent.bulletinFile);
  }
  return sent.status == SendStatus::Delivered ? 0 : 1;
}

int Run(const Options& o, const std::string& exe, std::ostream& out, std::ostream& err) {
  BatchDialogs dialogs(err, o.answers);
  SystemClock clock;
  Desk desk;
  if (!OpenDesk(o, exe, clock, desk, dialogs)) return 1;

  const auto [product, sending] = *ParseCommand(o.command);
  SendRequest request;
  request.product = product;
  request.bbb = Bbb::Parse(o.bbb).value_or(Bbb{});
  request.radiosondePosition = o.radiosonde ? *o.radiosonde : desk.raRaSelected;
  request.sequenceNumber = desk.settings.NNN;

  Dispatcher dispatcher(desk.settings, dialogs, clock);
  dispatcher.mailDialog = false;  // no window: the message goes out as built
  if (sending) return Deliver(request, desk, dispatcher, dialogs);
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
  if (usage.empty() && !ParseCommand(o.command)) usage = "неизвестная команда: " + o.command;
  if (!usage.empty()) {
    err << "varsel-batch: " << usage << "\n\n" << kUsage;
    return 2;
  }
  try {
    return Run(o, exe, out, err);
  } catch (const std::exception& e) {
    err << BatchDialogs::ErrorLine(e) << '\n';
    return 1;
  }
}

}  // namespace varsel
