// Publication of a bulletin on WIS2: the file into the publication folder, then its notification
// over MQTT 5 on a worker thread, waited for until the broker acknowledges it or time runs out.
#include "wis2/publish.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "util/fileio.h"
#include "util/misc.h"
#include "wis2/folder_io.h"
#include "wis2/netrc.h"
#include "wis2/windows_tls.h"

#ifdef _WIN32
#include <openssl/ssl.h>
#endif

namespace varsel {
namespace {

using SteadyClock = std::chrono::steady_clock;

const char* kFailed = "Публикация WIS2 не удалась: ";

std::string ReasonText(int rc) {
  switch (rc) {
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD: return "неверное имя или пароль";
    case MQTT_RC_NOT_AUTHORIZED: return "нет разрешения";
    case MQTT_RC_SERVER_UNAVAILABLE: return "брокер недоступен";
    case MQTT_RC_SERVER_BUSY: return "брокер занят";
    case MQTT_RC_BANNED: return "клиент заблокирован";
    case MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION: return "брокер не поддерживает MQTT 5";
    case MQTT_RC_TOPIC_NAME_INVALID: return "недопустимая тема";
    case MQTT_RC_PACKET_TOO_LARGE: return "сообщение слишком велико для брокера";
    case MQTT_RC_QUOTA_EXCEEDED: return "превышена квота брокера";
    default: return std::string("код ") + std::to_string(rc) + " (" + mosquitto_reason_string(rc) + ")";
  }
}

// Everything one exchange with the broker needs, owned by the exchange itself: the caller may
// stop waiting (a name lookup that outlives the timeout) and the worker then finishes alone.
struct Exchange {
  std::string host;
  int port = 0;
  bool tls = true;
  std::string caFile;
  std::string topic;
  std::string payload;
  NetrcLogin login;
  SteadyClock::time_point deadline;

  // Filled on the worker thread; read under `mutex` once `done`.
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::string failure;  // empty on success
};

// State the library's callbacks write (on the worker thread, inside mosquitto_loop).
struct Session {
  bool connected = false;
  bool acked = false;
  bool closed = false;
  int mid = -1;
  std::string failure;
  std::string tlsError;
};

void OnConnect(mosquitto*, void* obj, int rc, int, const mosquitto_property*) {
  auto* s = static_cast<Session*>(obj);
  if (rc == 0) {
    s->connected = true;
  } else if (s->failure.empty()) {
    // Mosquitto answers a wrong password with "not authorized" too, so the hint names .netrc.
    s->failure = "брокер отказал в подключении: " +
                 (rc == MQTT_RC_NOT_AUTHORIZED ? std::string("нет разрешения (проверьте имя и пароль для брокера в .netrc)")
                                               : ReasonText(rc));
  }
}

void OnPublish(mosquitto*, void* obj, int mid, int rc, const mosquitto_property*) {
  auto* s = static_cast<Session*>(obj);
  if (mid != s->mid) return;
  if (rc >= 0x80) {
    if (s->failure.empty()) s->failure = "брокер не принял сообщение: " + ReasonText(rc);
  } else {
    s->acked = true;  // 0x10 "no matching subscribers" is an acceptance too
  }
}

void OnDisconnect(mosquitto*, void* obj, int, const mosquitto_property*) {
  static_cast<Session*>(obj)->closed = true;
}

// Only the TLS library's complaints are kept, to name a handshake failure; the library never
// puts the login or password into its log.
void OnLog(mosquitto*, void* obj, int level, const char* text) {
  if (level != MOSQ_LOG_ERR || !text) return;
  std::string line = text;
  if (line.find("OpenSSL") == std::string::npos && line.find("TLS") == std::string::npos) return;
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  static_cast<Session*>(obj)->tlsError = line;
}

std::string LoopFailure(int rc, int e, const Session& s) {
  if (!s.failure.empty()) return s.failure;
  if (rc == MOSQ_ERR_TLS || !s.tlsError.empty()) {
    if (s.tlsError.find("certificate verify failed") != std::string::npos) {
      return "ошибка TLS: сертификат брокера не прошёл проверку (" + s.tlsError + ")";
    }
    return "ошибка TLS" + (s.tlsError.empty() ? std::string() : " (" + s.tlsError + ")");
  }
  if (rc == MOSQ_ERR_ERRNO) return SystemErrorText(e);
  if (rc == MOSQ_ERR_CONN_REFUSED) return "брокер отказал в подключении";
  if (rc == MOSQ_ERR_EAI) return "имя узла брокера не найдено";
  if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN) return "брокер закрыл соединение";
  return std::string("ошибка MQTT: ") + mosquitto_strerror(rc);
}

// The client set up for the exchange: MQTT 5, the callbacks, the login and TLS. The text of
// the failure, or nothing.
std::string Configure(mosquitto* m, const Exchange& x) {
  mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  mosquitto_connect_v5_callback_set(m, OnConnect);
  mosquitto_publish_v5_callback_set(m, OnPublish);
  mosquitto_disconnect_v5_callback_set(m, OnDisconnect);
  mosquitto_log_callback_set(m, OnLog);
  if (x.login.found && !x.login.login.empty()) {
    const char* pw = x.login.password.empty() ? nullptr : x.login.password.c_str();
    if (mosquitto_username_pw_set(m, x.login.login.c_str(), pw) != MOSQ_ERR_SUCCESS) {
      return "не удалось передать клиенту MQTT имя и пароль";
    }
  }
#ifdef _WIN32
  if (x.tls) {
    std::string why;
    SSL_CTX* ctx = NewVerifyingTlsContext(x.host, x.caFile, why);
    if (!ctx) return "не удалось настроить TLS: " + why;
    // Used as it is: the library's defaults would want a CA file of its own reading.
    int rc = mosquitto_int_option(m, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_void_option(m, MOSQ_OPT_SSL_CTX, ctx);  // takes a reference
    SSL_CTX_free(ctx);
    if (rc != MOSQ_ERR_SUCCESS) return "не удалось настроить TLS";
  }
#else
  if (x.tls) {
    int rc = x.caFile.empty() ? mosquitto_int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                              : mosquitto_tls_set(m, x.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(m, 1 /* verify the peer */, nullptr, nullptr);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(m, false);  // the host name is checked
    if (rc != MOSQ_ERR_SUCCESS) return "не удалось настроить TLS (файл CAFile: " + x.caFile + ")";
  }
#endif
  return {};
}

// Connects, publishes once connected, and runs the client until the broker acknowledges the
// message or the deadline passes. The text of the failure, or nothing.
std::string PublishAcknowledged(mosquitto* m, const Exchange& x, Session& session) {
  errno = 0;
  int rc = mosquitto_connect_async(m, x.host.c_str(), x.port, 60);
  if (rc != MOSQ_ERR_SUCCESS) return LoopFailure(rc, errno, session);

  bool published = false;
  for (;;) {
    if (!session.failure.empty()) return session.failure;
    if (session.acked) return {};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(x.deadline - SteadyClock::now());
    if (left.count() <= 0) {
      return session.connected ? "брокер не подтвердил приём сообщения вовремя"
                               : "брокер не ответил вовремя";
    }
    if (session.connected && !published) {
      rc = mosquitto_publish_v5(m, &session.mid, x.topic.c_str(), static_cast<int>(x.payload.size()),
                                x.payload.data(), 1, false, nullptr);
      if (rc != MOSQ_ERR_SUCCESS) return LoopFailure(rc, errno, session);
      published = true;
    }
    errno = 0;
    rc = mosquitto_loop(m, static_cast<int>(std::min<long long>(left.count(), 100)), 1);
    if (rc != MOSQ_ERR_SUCCESS) return LoopFailure(rc, errno, session);
    if (session.closed && !session.acked) return LoopFailure(MOSQ_ERR_CONN_LOST, 0, session);
  }
}

std::string RunExchange(Exchange& x) {
  static std::once_flag libInit;
  std::call_once(libInit, [] { mosquitto_lib_init(); });

  Session session;
  std::unique_ptr<mosquitto, void (*)(mosquitto*)> handle(mosquitto_new(nullptr, true, &session),
                                                           mosquitto_destroy);
  mosquitto* m = handle.get();
  if (!m) return "не удалось подготовить клиент MQTT";
  if (std::string failure = Configure(m, x); !failure.empty()) return failure;
  if (std::string failure = PublishAcknowledged(m, x, session); !failure.empty()) return failure;

  // A clean goodbye; the message is already acknowledged, so nothing depends on it.
  mosquitto_disconnect_v5(m, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
  for (int i = 0; i < 5 && !session.closed; ++i) {
    if (mosquitto_loop(m, 20, 1) != MOSQ_ERR_SUCCESS) break;
  }
  return {};
}

}  // namespace

std::optional<VarselError> PublishBulletin(const Wis2Settings& settings, const Wis2Bulletin& bulletin,
                                           DateTime now) {
  auto fail = [&](const std::string& reason) {
    return VarselError(ErrorKind::Publication, kFailed + reason + ".", settings.broker);
  };
  if (!settings.enabled) return fail("публикация не настроена ([WIS2] Broker)");

  std::string bytes;
  try {
    bytes = ReadWholeFile(bulletin.path);
  } catch (const std::exception&) {
    return fail("не удалось прочитать файл " + bulletin.path);
  }
  const std::string name = FileNamePart(bulletin.path, false);
  if (name.empty() || name[0] == '.') return fail("неверное имя файла " + bulletin.path);
  if (std::string why = WriteIntoFolder(settings.publishPath, name, bytes); !why.empty()) return fail(why);

  auto x = std::make_shared<Exchange>();
  x->host = settings.host;
  x->port = settings.port;
  x->tls = settings.tls;
  x->caFile = settings.caFile;
  x->topic = settings.topic;
  try {
    x->payload = BuildWis2Notification(settings, bulletin, bytes, NewUuid4(), now);
  } catch (const std::exception& e) {
    return fail(std::string("не удалось составить уведомление: ") + e.what());
  }
  x->login = FindNetrcLogin(settings.host);
  x->deadline = SteadyClock::now() + std::chrono::seconds(settings.timeoutSeconds);

  std::thread([x] {
    std::string failure = RunExchange(*x);
    std::lock_guard<std::mutex> lock(x->mutex);
    x->failure = std::move(failure);
    x->done = true;
    x->cv.notify_all();
  }).detach();

  // The worker keeps to the deadline on its own; the margin covers only a name lookup the
  // system resolver holds longer, which the worker then finishes without anyone waiting.
  std::unique_lock<std::mutex> lock(x->mutex);
  if (!x->cv.wait_until(lock, x->deadline + std::chrono::seconds(1), [&] { return x->done; })) {
    return fail("брокер не ответил за " + std::to_string(settings.timeoutSeconds) + " с");
  }
  if (!x->failure.empty()) return fail(x->failure);
  return std::nullopt;
}

}  // namespace varsel
