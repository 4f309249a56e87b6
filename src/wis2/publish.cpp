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
#include "wis2/mqtt_client.h"
#include "wis2/netrc.h"

namespace varsel {
namespace {

using SteadyClock = std::chrono::steady_clock;

const char* kFailed = "Публикация WIS2 не удалась: ";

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
  MqttFault failure;
};

// State the library's callbacks write (on the worker thread, inside mosquitto_loop).
struct Session {
  TlsLog tls;
  bool connected = false;
  bool acked = false;
  bool closed = false;
  int mid = -1;
  MqttFault failure;
};

void OnConnect(mosquitto*, void* obj, int rc, int, const mosquitto_property*) {
  auto* s = static_cast<Session*>(obj);
  if (rc == 0) {
    s->connected = true;
  } else if (!s->failure.failed()) {
    // Mosquitto answers a wrong password with "not authorized" too, so the hint names .netrc.
    s->failure = {ConnectRefusalCode(rc),
                  "брокер отказал в подключении: " +
                      (rc == MQTT_RC_NOT_AUTHORIZED
                           ? std::string("нет разрешения (проверьте имя и пароль для брокера в .netrc)")
                           : MqttReasonText(rc))};
  }
}

void OnPublish(mosquitto*, void* obj, int mid, int rc, const mosquitto_property*) {
  auto* s = static_cast<Session*>(obj);
  if (mid != s->mid) return;
  if (rc >= 0x80) {
    if (!s->failure.failed()) {
      const ErrorCode code = rc == MQTT_RC_QUOTA_EXCEEDED || rc == MQTT_RC_SERVER_BUSY ? ErrorCode::RefusedTemporary
                                                                                       : ErrorCode::RefusedPermanent;
      s->failure = {code, "брокер не принял сообщение: " + MqttReasonText(rc)};
    }
  } else {
    s->acked = true;  // 0x10 "no matching subscribers" is an acceptance too
  }
}

void OnDisconnect(mosquitto*, void* obj, int, const mosquitto_property*) {
  static_cast<Session*>(obj)->closed = true;
}

void OnLog(mosquitto*, void* obj, int level, const char* text) {
  NoteTlsLog(static_cast<Session*>(obj)->tls, level, text);
}

// Connects, publishes once connected, and runs the client until the broker acknowledges the
// message or the deadline passes. Once the message is out, a lost answer is "not acknowledged":
// the broker may have taken it.
MqttFault PublishAcknowledged(mosquitto* m, const Exchange& x, Session& session) {
  errno = 0;
  int rc = mosquitto_connect_async(m, x.host.c_str(), x.port, 60);
  if (rc != MOSQ_ERR_SUCCESS) return LoopFault(rc, errno, session.tls);

  bool published = false;
  auto lost = [&](MqttFault f) {
    if (published && f.code == ErrorCode::Unreachable) f.code = ErrorCode::NotAcknowledged;
    return f;
  };
  for (;;) {
    if (session.failure.failed()) return session.failure;
    if (session.acked) return {};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(x.deadline - SteadyClock::now());
    if (left.count() <= 0) {
      if (published) return {ErrorCode::NotAcknowledged, "брокер не подтвердил приём сообщения вовремя"};
      return {ErrorCode::Timeout, "брокер не ответил вовремя"};
    }
    if (session.connected && !published) {
      rc = mosquitto_publish_v5(m, &session.mid, x.topic.c_str(), static_cast<int>(x.payload.size()),
                                x.payload.data(), 1, false, nullptr);
      if (rc != MOSQ_ERR_SUCCESS) return LoopFault(rc, errno, session.tls);
      published = true;
    }
    errno = 0;
    rc = mosquitto_loop(m, static_cast<int>(std::min<long long>(left.count(), 100)), 1);
    if (rc != MOSQ_ERR_SUCCESS) {
      if (session.failure.failed()) return session.failure;
      return lost(LoopFault(rc, errno, session.tls));
    }
    if (session.closed && !session.acked) {
      if (session.failure.failed()) return session.failure;
      return lost(LoopFault(MOSQ_ERR_CONN_LOST, 0, session.tls));
    }
  }
}

MqttFault RunExchange(Exchange& x) {
  StartMqttLibrary();
  Session session;
  std::unique_ptr<mosquitto, void (*)(mosquitto*)> handle(mosquitto_new(nullptr, true, &session),
                                                           mosquitto_destroy);
  mosquitto* m = handle.get();
  if (!m) return {ErrorCode::None, "не удалось подготовить клиент MQTT"};
  mosquitto_connect_v5_callback_set(m, OnConnect);
  mosquitto_publish_v5_callback_set(m, OnPublish);
  mosquitto_disconnect_v5_callback_set(m, OnDisconnect);
  mosquitto_log_callback_set(m, OnLog);
  if (std::string failure = ConfigureMqttClient(m, x.host, x.tls, x.caFile, x.login); !failure.empty()) {
    return {ErrorCode::None, failure};
  }
  if (MqttFault failure = PublishAcknowledged(m, x, session); failure.failed()) return failure;

  // A clean goodbye; the message is already acknowledged, so nothing depends on it.
  mosquitto_disconnect_v5(m, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
  for (int i = 0; i < 5 && !session.closed; ++i) {
    if (mosquitto_loop(m, 20, 1) != MOSQ_ERR_SUCCESS) break;
  }
  return {};
}

VarselError Failure(const Wis2Settings& settings, ErrorCode code, const std::string& reason) {
  return VarselError(ErrorKind::Publication, code, kFailed + reason + ".", settings.broker);
}

}  // namespace

std::optional<VarselError> AnnounceOnBroker(const Wis2Settings& settings, const std::string& topic,
                                            std::string payload) {
  auto x = std::make_shared<Exchange>();
  x->host = settings.host;
  x->port = settings.port;
  x->tls = settings.tls;
  x->caFile = settings.caFile;
  x->topic = topic;
  x->payload = std::move(payload);
  x->login = FindNetrcLogin(settings.host);
  x->deadline = SteadyClock::now() + std::chrono::seconds(settings.timeoutSeconds);

  std::thread([x] {
    MqttFault failure = RunExchange(*x);
    std::lock_guard<std::mutex> lock(x->mutex);
    x->failure = std::move(failure);
    x->done = true;
    x->cv.notify_all();
  }).detach();

  // The worker keeps to the deadline on its own; the margin covers only a name lookup the
  // system resolver holds longer, which the worker then finishes without anyone waiting.
  std::unique_lock<std::mutex> lock(x->mutex);
  if (!x->cv.wait_until(lock, x->deadline + std::chrono::seconds(1), [&] { return x->done; })) {
    return Failure(settings, ErrorCode::Timeout,
                   "брокер не ответил за " + std::to_string(settings.timeoutSeconds) + " с");
  }
  if (x->failure.failed()) return Failure(settings, x->failure.code, x->failure.text);
  return std::nullopt;
}

std::optional<VarselError> PublishFileAndAnnounce(const Wis2Settings& settings, const std::string& name,
                                                  const std::string& bytes, const std::string& topic,
                                                  const std::string& payload) {
  if (!settings.enabled) return Failure(settings, ErrorCode::None, "публикация не настроена ([WIS2] Broker)");
  if (std::string why = WriteIntoFolder(settings.publishPath, name, bytes); !why.empty()) {
    return Failure(settings, ErrorCode::WriteError, why);
  }
  return AnnounceOnBroker(settings, topic, payload);
}

std::optional<VarselError> PublishBulletin(const Wis2Settings& settings, const Wis2Bulletin& bulletin,
                                           DateTime now, const std::string& messageId) {
  if (!settings.enabled) return Failure(settings, ErrorCode::None, "публикация не настроена ([WIS2] Broker)");
  std::string bytes;
  try {
    bytes = ReadWholeFile(bulletin.path);
  } catch (const std::exception&) {
    const ErrorCode code = FileExists(bulletin.path) ? ErrorCode::ReadError : ErrorCode::FileMissing;
    return Failure(settings, code, "не удалось прочитать файл " + bulletin.path);
  }
  const std::string name = FileNamePart(bulletin.path, false);
  if (name.empty() || name[0] == '.') return Failure(settings, ErrorCode::None, "неверное имя файла " + bulletin.path);

  std::string payload;
  try {
    payload = BuildWis2Notification(settings, bulletin, bytes, messageId.empty() ? NewUuid4() : messageId, now);
  } catch (const std::exception& e) {
    return Failure(settings, ErrorCode::None, std::string("не удалось составить уведомление: ") + e.what());
  }
  return PublishFileAndAnnounce(settings, name, bytes, settings.topic, payload);
}

}  // namespace varsel
