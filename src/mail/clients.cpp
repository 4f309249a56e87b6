// Chooses the mail client and runs the compose-then-deliver clients; the outbox client lives
// here too: it writes each message as a complete .eml file for a file gateway to pick up.
#include "mail/clients.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>

#include "util/datetime.h"
#include "util/error.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {

std::unique_ptr<MailClient> LoadMailClient(const Settings& settings, std::string* why) {
  const std::string name = Trim(settings.MailClient);
  if (SameTextAscii(name, "outbox")) return LoadOutboxClient(settings, why);
#ifdef _WIN32
  if (name.empty() || SameTextAscii(name, "mapi")) return LoadMapi32Client(why);
#else
  if (name.empty() || SameTextAscii(name, "xdg-email")) return LoadXdgEmailClient(why);
  if (SameTextAscii(name, "smtp")) return LoadSmtpClient(settings, why);
#endif
  if (why) *why = "Неизвестная почтовая программа в [MAIL] Client: «" + Cp1251ToUtf8(name) + "».";
  return nullptr;
}

MailResult ComposingClient::Send(const MapiMessage& message, MapiULong flags,
                                 const MailSession& session) {
  OutgoingMail mail = MailFromMapi(message);
  std::mutex m;
  std::optional<VarselError> lastError;
  SubmitJob job = [&](const OutgoingMail& edited, const std::atomic<bool>& cancelled) {
    SubmitResult r;
    try {
      if (cancelled) throw MailFailure(MAPI_USER_ABORT, "Отправка прервана.");
      Deliver(edited, cancelled);
    } catch (const std::exception& e) {
      // A mail error as the client raised it (its code tells a retry what it may do); any
      // other error as a failure of the client.
      const VarselError v = AsVarselError(e);
      r.failure = v.kind() == ErrorKind::Mail
                      ? v
                      : VarselError(ErrorKind::Mail, v.errorCode(), v.text(), v.where(),
                                    MAPI_E_FAILURE);
      std::lock_guard<std::mutex> lock(m);
      lastError = r.failure;
    }
    return r;
  };

  int code;
  if ((flags & MAPI_DIALOG) && session.compose) {
    code = session.compose->Compose(mail, job);
  } else {
    std::atomic<bool> never{false};
    code = job(mail, never).code();
  }
  if (code == SUCCESS_SUCCESS) return {};
  std::lock_guard<std::mutex> lock(m);
  // The last submission's own error, unless the window was closed without one being tried.
  if (lastError && lastError->code() == code) return {*lastError};
  return MailResultOf(code);
}

namespace {

class OutboxClient : public ComposingClient {
 public:
  OutboxClient(std::string folder, std::string from) : folder_(std::move(folder)), from_(std::move(from)) {}

 protected:
  void Deliver(const OutgoingMail& mail, const std::atomic<bool>&) override {
    const long long now = static_cast<long long>(std::time(nullptr));
    MailEnvelope env;
    env.from = from_;
    env.date = RfcDate(now);
    env.messageId = NewMessageId(from_);
    // A file gateway has no envelope but the file: the blind copies travel in a Bcc field,
    // which the gateway removes as a sendmail -t submission does.
    env.bccHeader = true;
    const std::string text = BuildMimeMessage(mail, env);

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder_), ec);
    if (!DirectoryExists(folder_)) {
      throw VarselError(ErrorKind::Mail,
                        ec ? ErrorCodeOfError(ec, ErrorCode::WriteError) : ErrorCode::FileMissing,
                        "Нет папки исходящей почты: " + folder_ + ": " +
                            (ec ? ErrnoText(ec) : std::string("это не папка")),
                        folder_, MAPI_E_FAILURE);
    }
    DateParts p = DecodeDateTime(25569.0 + static_cast<double>(now) / 86400.0);
    std::random_device rd;
    char name[64];
    std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%08x.eml", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, static_cast<unsigned>(rd()));
    try {
      // Written beside under a hidden temporary name and renamed: a gateway never sees half a file.
      AtomicWriteFile(folder_ + name, text);
    } catch (const VarselError& e) {
      // The file's own code (no space, no access) says what a retry can do.
      throw VarselError(ErrorKind::Mail, e.errorCode(), e.text(),
                        e.where().empty() ? folder_ : e.where(), MAPI_E_FAILURE);
    }
  }

 private:
  std::string folder_, from_;
};

}  // namespace

std::unique_ptr<MailClient> LoadOutboxClient(const Settings& settings, std::string* why) {
  if (settings.OutboxPath.empty()) {
    if (why) *why = "Не задана папка исходящей почты ([MAIL] OutboxPath).";
    return nullptr;
  }
  std::string from = Trim(settings.SMTPFrom);
  if (from.empty()) from = "varsel@localhost";
  return std::make_unique<OutboxClient>(settings.OutboxPath, from);
}

}  // namespace varsel
