#include "batch/batch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ascent.h"
#include "app/clock.h"
#include "app/config.h"
#include "app/settings.h"
#include "batch/batch_dialogs.h"
#include "bulletins/compose.h"
#include "bulletins/dispatcher.h"
#include "sounding/record.h"
#include "util/error.h"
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
      if (v.size() != 3 || !(v.compare(0, 2, "CC") == 0 || v.compare(0, 2, "RR") == 0) ||
          v[2] < 'A' || v[2] > 'Z') {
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

const std::map<std::string, int> kComposeTags = {
    {"ttaa", kTagTTAA}, {"ttbb", kTagTTBB}, {"ttcc", kTagTTCC}, {"ttdd", kTagTTDD},
    {"layer", kTagLayer}};
const std::map<std::string, int> kBufrTags = {{"bufr-ab", kTagBufrAB},
                                              {"bufr-abcd", kTagBufrABCD}};

int Run(const Options& o, const std::string& exe, std::ostream& out, std::ostream& err) {
  BatchDialogs dialogs(err, o.answers);
  std::string home = o.home;
  if (home.empty()) {
    home = ConfigFolder(exe);
  } else if (home.back() != '/') {
    home += '/';
  }
  SystemClock clock;
  Settings settings;
  auto record = std::make_unique<SoundingRecord>();
  StartupResult start = ReadStartup(home, clock.NowUtc(), settings, *record, dialogs);
  if (start.outcome == StartupOutcome::InvalidSystem) {
    dialogs.MessageWithCaption("Проверьте настройки в файле OSTREL.CNF",
                               "Система зондирования указана неверно!");
    return 1;
  }
  if (start.outcome != StartupOutcome::Ok) return 1;

  if (!HasInfoExtension(o.ascent)) {
    dialogs.Message(o.ascent + " не индексный файл выпуска (.info)");
    return 1;
  }
  if (!AcceptAscent(o.ascent, settings, *record, dialogs)) return 1;

  bool sending = o.command.compare(0, 5, "send-") == 0;
  std::string product = sending ? o.command.substr(5) : o.command;
  int tag = 0;
  if (auto it = kComposeTags.find(product); it != kComposeTags.end()) tag = it->second;
  if (auto it = kBufrTags.find(product); it != kBufrTags.end()) tag = it->second;

  bool done = false;
  SendContext ctx(settings, *record, dialogs, clock);
  ctx.bbbOn = !o.bbb.empty();
  ctx.bbbText = o.bbb;
  ctx.bbbCorrection = o.bbb.compare(0, 2, "CC") == 0;
  ctx.bbbLetter = o.bbb.empty() ? 0 : o.bbb[2] - 'A';
  ctx.raRaPosition = o.radiosonde ? *o.radiosonde : start.raRaSelected;
  ctx.mailInProgress = nullptr;
  ctx.closeRequested = &done;
  ctx.ascVarChanged = nullptr;
  ctx.mailParent.settings = &settings;
  ctx.mailParent.compose = nullptr;
  ctx.mailDialog = false;
  std::string mailError;
  ctx.mailParent.error = &mailError;

  if (!sending && tag <= kTagLayer) {
    ComposedMail m = tag == kTagLayer
                         ? ComposeLayerBulletin(settings, *record, ctx.bbbText, dialogs)
                         : ComposeTempPart(tag, RadiosondeCode(ctx.raRaPosition,
                                                               record->SoundingSystem),
                                           settings, *record, ctx.bbbText, dialogs);
    if (m.outcome != ComposeOutcome::Composed) {
      if (m.outcome == ComposeOutcome::Abandoned) {
        dialogs.Message("Не выбран радиозонд: нечего записать в группу 31313.");
      }
      return 1;
    }
    out << m.subject << "\n\n" << m.body;
    return out ? 0 : 1;
  }

  if (!sending) {
    // BUFR made without delivery: the sequence number in its envelope is NNN, not advanced.
    SendOutcome made = MakeBufrForTag(tag, ctx);
    if (made == SendOutcome::Abandoned && ctx.record.BufrFilePath.empty()) {
      dialogs.Message("Не выбран радиозонд или формирование BUFR отменено.");
    }
    if (made != SendOutcome::Delivered) return 1;
    out << record->BufrFilePath << '\n';
    return 0;
  }

  SendOutcome sent;
  if (tag >= kTagBufrAB) {
    // Read, use, advance and write NNN under one lock, so two runs never share a number.
    std::string ascvar = home + kAscVarCnf;
    AscVarLock lock(ascvar);
    settings.NNN = static_cast<unsigned>(
        std::llabs(IniFile(ascvar).ReadInteger("BUFR", "NNN", 0)) % 1000);
    ctx.onSequenceAdvanced = [&] {
      IniFile file(ascvar);
      file.WriteString("BUFR", "NNN", std::to_string(settings.NNN));
      file.Save();
    };
    sent = btnSendClick(tag, ctx);
  } else {
    sent = btnSendClick(tag, ctx);
  }
  if (sent == SendOutcome::Failed && !mailError.empty()) dialogs.Message(mailError);
  if (sent == SendOutcome::Abandoned) {
    dialogs.Message(tag >= kTagBufrAB ? "BUFR не отправлен: не выбран радиозонд или отправка отменена."
                                      : "Не выбран радиозонд: нечего записать в группу 31313.");
  }
  if (sent == SendOutcome::Delivered && tag >= kTagBufrAB && !settings.SendingEMail &&
      settings.SendingBUFRPath.empty()) {
    dialogs.Message("Файл сохранён: " + record->BufrFilePath);
  }
  return sent == SendOutcome::Delivered ? 0 : 1;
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
  bool known = kComposeTags.count(o.command) || kBufrTags.count(o.command) ||
               (o.command.compare(0, 5, "send-") == 0 &&
                (kComposeTags.count(o.command.substr(5)) || kBufrTags.count(o.command.substr(5))));
  if (usage.empty() && !known) usage = "неизвестная команда: " + o.command;
  if (!usage.empty()) {
    err << "varsel-batch: " << usage << "\n\n" << kUsage;
    return 2;
  }
  try {
    return Run(o, exe, out, err);
  } catch (const std::exception& e) {
    err << ErrorKindText(e) << ": " << BatchDialogs::OneLine(ErrorMessageText(e)) << '\n';
    return 1;
  }
}

}  // namespace varsel
