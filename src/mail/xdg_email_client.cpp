// The desktop's mail client through xdg-email: each field is its own argument of a process we
// start directly (no shell), so quotes, "$()" or ";" in a subject stay plain text. xdg-email only
// opens the client's composer; whether the operator then sends or discards cannot be seen here.
#ifndef _WIN32

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "mail/clients.h"
#include "util/fileio.h"

extern char** environ;

namespace varsel {

namespace {

// The first executable "xdg-email" along PATH; empty when there is none.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

class XdgEmailClient : public MailClient {
 public:
  explicit XdgEmailClient(std::string program) : program_(std::move(program)) {}

  MailResult Send(const MapiMessage& message, MapiULong, const MailSession& session) override {
    try {
      Run(MailFromMapi(message), session);
      return {};
    } catch (const std::exception& e) {
      return {MailFailure(MailCode(e), AsVarselError(e).errorCode(), e.what(), program_)};
    }
  }

 private:
  void Run(const OutgoingMail& mail, const MailSession& session) {
    // The composer lets the operator add recipients, so none is needed here.
    CheckMailFields(mail, false);
    for (const auto* list : {&mail.to, &mail.cc, &mail.bcc}) {
      for (const std::string& a : *list) {
        // An address is the one bare argument; one starting with "-" would be read as an option.
        if (a[0] == '-') throw MailFailure(MAPI_E_INVALID_RECIPS, "Недопустимый адрес получателя: «" + a + "».");
      }
    }
    for (const MailAttachment& a : mail.attachments) {
      if (!FileExists(a.path)) throw MailFailure(MAPI_E_ATTACHMENT_NOT_FOUND, "Не найдено вложение: " + a.path);
    }

    std::vector<std::string> args = {program_, "--utf8"};
    if (!mail.subject.empty()) args.insert(args.end(), {"--subject", Cp1251ToUtf8(mail.subject)});
    if (!mail.body.empty()) args.insert(args.end(), {"--body", Cp1251ToUtf8(mail.body)});
    for (const std::string& a : mail.cc) args.insert(args.end(), {"--cc", a});
    for (const std::string& a : mail.bcc) args.insert(args.end(), {"--bcc", a});
    for (const MailAttachment& a : mail.attachments) args.insert(args.end(), {"--attach", a.path});
    for (const std::string& a : mail.to) args.push_back(a);

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw MailFailure(MAPI_E_FAILURE, "Не удалось запустить xdg-email.");
    int status = 0;
    // With a window, wait without blocking it: the mail client may stay open for a long time.
    const int options = session.processEvents ? WNOHANG : 0;
    for (;;) {
      pid_t done = ::waitpid(pid, &status, options);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) {
        throw MailFailure(MAPI_E_FAILURE, "Не удалось дождаться завершения xdg-email.");
      }
      if (done == 0) {
        session.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    throw MailFailure(MAPI_E_FAILURE, "xdg-email завершилась с кодом " + std::to_string(code) + ".");
  }

  std::string program_;
};

}  // namespace

std::unique_ptr<MailClient> LoadXdgEmailClient(std::string* why) {
  std::string program = FindOnPath("xdg-email");
  if (program.empty()) {
    if (why) *why = "Программа xdg-email не установлена (пакет xdg-utils).";
    return nullptr;
  }
  return std::make_unique<XdgEmailClient>(program);
}

}  // namespace varsel

#endif  // _WIN32
