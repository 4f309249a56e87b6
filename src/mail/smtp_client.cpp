// Submission to the receiving centre's mail server with libcurl. Credentials come only from the
// user's .netrc; nothing of the dialogue with the server is written anywhere, and of the server's
// replies only the last refusal is kept, to show the operator why the message did not go.
#ifndef _WIN32

#include <curl/curl.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "mail/clients.h"
#include "util/misc.h"

namespace varsel {

namespace {

void InitCurlOnce() {
  struct Global {
    Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~Global() { curl_global_cleanup(); }
  };
  static Global global;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

struct Upload {
  const std::string* data;
  size_t pos = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  size_t n = std::min(size * count, up->data->size() - up->pos);
  std::memcpy(buffer, up->data->data() + up->pos, n);
  up->pos += n;
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// Keeps the server's last negative reply ("550 5.1.1 <x@y>: Recipient address rejected").
// Only what the server says is looked at: our own commands, AUTH among them, are never kept.
int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_HEADER_IN || size == 0 || (data[0] != '4' && data[0] != '5')) return 0;
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  *static_cast<std::string*>(user) = line;
  return 0;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && SameTextAscii(s.substr(0, n), prefix);
}

class SmtpClient : public ComposingClient {
 public:
  SmtpClient(const Settings& s) : server_(Trim(s.SMTPServer)), from_(Trim(s.SMTPFrom)), tls_(s.SMTPTLS),
                                   timeout_(s.SMTPTimeout > 0 ? s.SMTPTimeout : 60) {}

 protected:
  void Deliver(const OutgoingMail& mail, const std::atomic<bool>& cancelled) override {
    MailEnvelope env;
    env.from = from_;
    env.date = RfcDate(static_cast<long long>(std::time(nullptr)));
    env.messageId = NewMessageId(from_);
    const std::string text = BuildMimeMessage(mail, env);

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw MailFailure(MAPI_E_INSUFFICIENT_MEMORY, "Не удалось подготовить отправку письма.");
    std::unique_ptr<curl_slist, CurlDeleter> rcpt;
    for (const auto* list : {&mail.to, &mail.cc, &mail.bcc}) {
      for (const std::string& a : *list) {
        curl_slist* next = curl_slist_append(rcpt.get(), ("<" + a + ">").c_str());
        if (!next) throw MailFailure(MAPI_E_INSUFFICIENT_MEMORY, "Не удалось подготовить отправку письма.");
        rcpt.release();
        rcpt.reset(next);
      }
    }
    const std::string mailFrom = "<" + from_ + ">";
    Upload upload{&text};
    std::string lastRefusal;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, server_.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
    // With TLS on, a server that does not offer STARTTLS fails the message; nothing goes in clear.
    curl_easy_setopt(c, CURLOPT_USE_SSL, tls_ ? static_cast<long>(CURLUSESSL_ALL) : static_cast<long>(CURLUSESSL_NONE));
    curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(timeout_));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // runs on a worker thread
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &cancelled);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    // The debug callback is how the server's replies can be seen; it replaces curl's own
    // printing, so nothing reaches stderr.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, Debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &lastRefusal);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);

    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) return;
    if (rc == CURLE_ABORTED_BY_CALLBACK || cancelled) throw MailFailure(MAPI_USER_ABORT, "Отправка прервана.");
    std::string reason = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    if (!lastRefusal.empty()) {
      throw MailFailure(MAPI_E_FAILURE, "Сервер отказал: " + lastRefusal, server_);
    }
    throw MailFailure(MAPI_E_FAILURE, "Не удалось отправить письмо: " + reason, server_);
  }

 private:
  std::string server_, from_;
  bool tls_;
  int timeout_;
};

}  // namespace

std::unique_ptr<MailClient> LoadSmtpClient(const Settings& settings, std::string* why) {
  const std::string server = Trim(settings.SMTPServer);
  auto fail = [&](const std::string& text) -> std::unique_ptr<MailClient> {
    if (why) *why = text;
    return nullptr;
  };
  if (server.empty()) return fail("Не задан почтовый сервер ([MAIL] SMTPServer).");
  if (!StartsWithNoCase(server, "smtp://") && !StartsWithNoCase(server, "smtps://")) {
    return fail("Адрес почтового сервера ([MAIL] SMTPServer) должен начинаться с smtp:// или smtps://.");
  }
  InitCurlOnce();
  std::unique_ptr<CURLU, CurlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, server.c_str(), 0) != CURLUE_OK) {
    return fail("Неверный адрес почтового сервера ([MAIL] SMTPServer).");
  }
  char* user = nullptr;
  if (curl_url_get(url.get(), CURLUPART_USER, &user, 0) == CURLUE_OK) {
    curl_free(user);
    // A password in OSTREL.CNF would sit in clear in a file every operator can read.
    return fail("Имя и пароль для почтового сервера задаются только в файле .netrc, не в [MAIL] SMTPServer.");
  }
  const std::string from = Trim(settings.SMTPFrom);
  if (from.empty()) return fail("Не задан адрес отправителя ([MAIL] SMTPFrom).");
  return std::make_unique<SmtpClient>(settings);
}

}  // namespace varsel

#endif  // _WIN32
