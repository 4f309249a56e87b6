// Submission to the receiving centre's mail server with libcurl. Credentials come only from the
// user's .netrc; nothing of the dialogue with the server is written anywhere, and of the server's
// replies only the last refusal is kept, to show the operator why the message did not go.
#ifndef _WIN32

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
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

// One transfer's state as the callbacks see it. Each step (connection, greeting, each reply to
// a command, the 354 after DATA, the upload's progress) has `stepSeconds`; once the whole
// message is with libcurl, the reply to its end has `dataSeconds`, as RFC 5321 § 4.5.3.2
// recommends (10 minutes), since the relay may take that long to accept it.
struct Transfer {
  using Clock = std::chrono::steady_clock;

  const std::string* data = nullptr;
  size_t pos = 0;
  const std::atomic<bool>* cancelled = nullptr;
  std::chrono::seconds stepSeconds{60}, dataSeconds{600};
  Clock::time_point deadline;
  // The whole message was handed over: from here a failure may follow a delivery.
  bool handedOver = false;
  bool timedOut = false;
  curl_off_t uploaded = 0;
  // The server's last negative reply, and whether it answered the end of the message.
  std::string lastRefusal;
  bool refusalAfterMessage = false;

  void Step() {
    if (!handedOver) deadline = Clock::now() + stepSeconds;
  }
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = std::min(size * count, t->data->size() - t->pos);
  std::memcpy(buffer, t->data->data() + t->pos, n);
  t->pos += n;
  t->Step();
  if (t->pos == t->data->size() && !t->handedOver) {
    t->handedOver = true;
    t->deadline = Transfer::Clock::now() + t->dataSeconds;
  }
  return n;
}

// Called by libcurl at least once a second, also while nothing moves: the cancel and every
// deadline are enforced here, so a server that never answers holds a send no longer than its
// limit.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancelled->load()) return 1;
  if (ulnow != t->uploaded) {
    t->uploaded = ulnow;
    t->Step();
  }
  if (Transfer::Clock::now() > t->deadline) {
    t->timedOut = true;
    return 1;
  }
  return 0;
}

// Keeps the server's last negative reply ("550 5.1.1 <x@y>: Recipient address rejected").
// Only what the server says is looked at: our own commands, AUTH among them, are never kept.
// Every line either way is progress of the dialogue and restarts the step's time.
int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT) t->Step();
  if (type != CURLINFO_HEADER_IN || size == 0 || (data[0] != '4' && data[0] != '5')) return 0;
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  t->lastRefusal = line;
  t->refusalAfterMessage = t->handedOver;
  return 0;
}

// The code of a refusal by its reply code: 530, 534 and 535 refuse the login, 4xx asks to come
// back later, 5xx is final.
ErrorCode RefusalCode(const std::string& reply) {
  if (reply.rfind("530", 0) == 0 || reply.rfind("534", 0) == 0 || reply.rfind("535", 0) == 0) {
    return ErrorCode::LoginRefused;
  }
  return reply[0] == '4' ? ErrorCode::RefusedTemporary : ErrorCode::RefusedPermanent;
}

// What failed before the message was handed over, by libcurl's result: its code and the
// Russian reason («Не удалось отправить письмо: <reason>»).
std::pair<ErrorCode, std::string> TransferFailure(CURLcode rc, bool timedOut, int stepSeconds) {
  if (timedOut || rc == CURLE_OPERATION_TIMEDOUT) {
    return {ErrorCode::Timeout,
            "сервер не ответил за " + std::to_string(stepSeconds) + " с ([MAIL] SMTPTimeout)"};
  }
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {ErrorCode::Unreachable, "имя сервера не найдено"};
    case CURLE_COULDNT_CONNECT:
      return {ErrorCode::Unreachable, "сервер не принимает соединение"};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return {ErrorCode::Unreachable, "соединение с сервером оборвалось"};
    case CURLE_LOGIN_DENIED:
      return {ErrorCode::LoginRefused, "сервер не принял имя и пароль из .netrc"};
    case CURLE_USE_SSL_FAILED:
      return {ErrorCode::RefusedPermanent,
              "STARTTLS: сервер не предлагает шифрование, а [MAIL] SMTPTLS его требует"};
    case CURLE_PEER_FAILED_VERIFICATION:
#if LIBCURL_VERSION_NUM < 0x073e00
    case CURLE_SSL_CACERT:
#endif
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return {ErrorCode::Certificate, "сертификат сервера не прошёл проверку"};
    case CURLE_SSL_CONNECT_ERROR:
      return {ErrorCode::Unreachable, "не удалось установить защищённое соединение"};
    default:
      return {ErrorCode::Unreachable, "ошибка передачи (libcurl " + std::to_string(rc) + ")"};
  }
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && SameTextAscii(s.substr(0, n), prefix);
}

class SmtpClient : public ComposingClient {
 public:
  SmtpClient(const Settings& s)
      : server_(Trim(s.SMTPServer)), from_(Trim(s.SMTPFrom)), tls_(s.SMTPTLS),
        timeout_(MailTimeoutSeconds(s)),
        dataTimeout_(s.SMTPDataTimeout > 0 ? s.SMTPDataTimeout : 600) {}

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
    Transfer t;
    t.data = &text;
    t.cancelled = &cancelled;
    t.stepSeconds = std::chrono::seconds(timeout_);
    t.dataSeconds = std::chrono::seconds(dataTimeout_);
    // The connection has its own limit below; the greeting's time starts with the transfer.
    t.deadline = Transfer::Clock::now() + 2 * t.stepSeconds;

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, server_.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &t);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
    // With TLS on, a server that does not offer STARTTLS fails the message; nothing goes in clear.
    curl_easy_setopt(c, CURLOPT_USE_SSL, tls_ ? static_cast<long>(CURLUSESSL_ALL) : static_cast<long>(CURLUSESSL_NONE));
    curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_));
    // No limit on the whole transfer: each step has its own (Progress), and the reply to the
    // end of the message may rightly take minutes.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 0L);
    // libcurl awaits the reply to the end of the message in a loop of its own that calls no
    // progress function, for its server-response limit (120 s by default, whatever the
    // settings said): that limit is the data limit, and the step limits are kept by Progress.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(dataTimeout_));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // runs on a worker thread
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // The debug callback is how the server's replies can be seen; it replaces curl's own
    // printing, so nothing reaches stderr.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, Debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &t);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);

    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) return;
    if (t.handedOver) {
      // The server refused the message at its end: nothing was taken.
      if (t.refusalAfterMessage) {
        throw MailFailure(MAPI_E_FAILURE, RefusalCode(t.lastRefusal), "Сервер отказал: " + t.lastRefusal,
                          server_);
      }
      // The message went whole, and the reply that says whether it was taken never came (late,
      // the connection dropped, or the operator stopped waiting): it may be on its way, so this
      // is no failure to retry, nor a cancel that gives its number back.
      const bool late = t.timedOut || rc == CURLE_OPERATION_TIMEDOUT;
      const std::string why =
          late ? "сервер не ответил на конец письма за " + std::to_string(dataTimeout_) +
                           " с ([MAIL] SMTPDataTimeout)"
          : cancelled ? std::string("ожидание ответа сервера на конец письма прервано")
                      : std::string("соединение оборвалось до ответа сервера на конец письма");
      throw MailFailure(MAPI_E_FAILURE, ErrorCode::OutcomeUnknown,
                        "Неизвестно, принято ли письмо: " + why +
                            ". Письмо могло уйти; повторять его без проверки нельзя.",
                        server_);
    }
    if ((rc == CURLE_ABORTED_BY_CALLBACK && !t.timedOut) || (cancelled && !t.timedOut)) {
      throw MailFailure(MAPI_USER_ABORT, "Отправка прервана.");
    }
    if (!t.lastRefusal.empty()) {
      throw MailFailure(MAPI_E_FAILURE, RefusalCode(t.lastRefusal), "Сервер отказал: " + t.lastRefusal,
                        server_);
    }
    const auto [code, reason] = TransferFailure(rc, t.timedOut, timeout_);
    throw MailFailure(MAPI_E_FAILURE, code, "Не удалось отправить письмо: " + reason, server_);
  }

 private:
  std::string server_, from_;
  bool tls_;
  int timeout_;
  int dataTimeout_;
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
