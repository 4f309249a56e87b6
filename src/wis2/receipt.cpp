// The Global Cache's notifications heard on its broker, on a thread of the listener's own that
// reconnects with a growing delay after a failure and names the failure for the status.
#include "wis2/receipt.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "wis2/mqtt_client.h"
#include "wis2/netrc.h"

namespace varsel {

// Keeps a subscription to the cache's broker alive on one background thread and turns each usable
// notification into a receipt for the callback. The constructor prepares the client and starts
// Run, which drives mosquitto_loop; OnConnect, OnSubscribe and OnMessage run inside that loop and
// reach the State through the client's user pointer. The outcome flags and the failure text are
// shared with the status queries under one mutex. The destructor sets the stop flag, wakes the
// thread and joins it before the client is destroyed.
std::optional<CacheReceipt> ParseCacheNotification(std::string_view payload, DateTime receivedAt) {
  using Json = nlohmann::json;
  // With exceptions turned off, malformed text comes back as a discarded value instead of throwing
  // out through the mosquitto callback.
  Json msg = Json::parse(payload, nullptr, false);
  if (msg.is_discarded() || !msg.is_object()) return std::nullopt;
  auto props = msg.find("properties");
  if (props == msg.end() || !props->is_object()) return std::nullopt;
  auto dataId = props->find("data_id");
  auto cache = props->find("global-cache");
  if (dataId == props->end() || !dataId->is_string() || dataId->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  if (cache == props->end() || !cache->is_string() || cache->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  CacheReceipt r;
  r.dataId = dataId->get<std::string>();
  r.globalCache = cache->get<std::string>();
  r.receivedAt = receivedAt;
  // The id and the integrity value are optional: when one is absent or not a string its field
  // stays empty and the receipt still counts.
  if (auto id = msg.find("id"); id != msg.end() && id->is_string()) r.messageId = id->get<std::string>();
  if (auto integrity = props->find("integrity"); integrity != props->end() && integrity->is_object()) {
    if (auto value = integrity->find("value"); value != integrity->end() && value->is_string()) {
      r.integrity = value->get<std::string>();
    }
  }
  return r;
}

struct CacheReceiptListener::State {
  TlsLog tls;  // written on the listener's thread only
  std::string broker;
  std::string host;
  int port = 0;
  std::string topic;
  Callback onReceipt;
  Clock now;
  mosquitto* m = nullptr;
  std::thread thread;

  mutable std::mutex mutex;  // guards what follows
  std::condition_variable wake;
  bool stop = false;
  bool subscribed = false;
  bool refused = false;  // the broker refused the connection or the subscription this time
  std::string failure;

  // Takes the mutex itself, so the caller must not hold it. Setting `refused` makes Run leave its
  // inner loop and start over after the delay.
  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex);
    subscribed = false;
    refused = true;
    failure = "Глобальный кэш WIS2 (" + broker + "): " + why + ".";
  }
  bool Stopping() const {
    std::lock_guard<std::mutex> lock(mutex);
    return stop;
  }

  void Run();
};

namespace {

using State = CacheReceiptListener::State;

// The user pointer is the State given to mosquitto_new. A non-zero code is a refusal; on zero the
// listener is still not subscribed until OnSubscribe sees the broker's answer.
void OnConnect(mosquitto* m, void* obj, int rc, int, const mosquitto_property*) {
  auto* s = static_cast<State*>(obj);
  if (rc != 0) {
    s->Fail("брокер отказал в подключении: " +
            (rc == MQTT_RC_NOT_AUTHORIZED || rc == MQTT_RC_BAD_USERNAME_OR_PASSWORD
                 ? std::string("нет разрешения (проверьте имя и пароль в .netrc)")
                 : MqttReasonText(rc)));
    return;
  }
  // A clean session each time: the subscription is made again after every reconnection.
  if (mosquitto_subscribe_v5(m, nullptr, s->topic.c_str(), 1, 0, nullptr) != MOSQ_ERR_SUCCESS) {
    s->Fail("не удалось подписаться на " + s->topic);
  }
}

void OnSubscribe(mosquitto*, void* obj, int, int count, const int* granted, const mosquitto_property*) {
  auto* s = static_cast<State*>(obj);
  // One topic is requested, so only the first code matters. In MQTT, 0 to 2 are granted QoS levels
  // and 0x80 upwards are failures.
  if (count < 1 || granted[0] >= 0x80) {
    s->Fail("брокер не принял подписку на " + s->topic);
    return;
  }
  std::lock_guard<std::mutex> lock(s->mutex);
  s->subscribed = true;
  s->failure.clear();
}

void OnLog(mosquitto*, void* obj, int level, const char* text) {
  NoteTlsLog(static_cast<State*>(obj)->tls, level, text);
}

void OnMessage(mosquitto*, void* obj, const mosquitto_message* msg, const mosquitto_property*) {
  auto* s = static_cast<State*>(obj);
  if (!msg || !msg->payload || msg->payloadlen <= 0) return;
  // The payload carries no terminating zero, so its length travels with it in the view. A
  // notification that is no cache's copy gives nothing and is dropped silently.
  std::optional<CacheReceipt> r = ParseCacheNotification(
      std::string_view(static_cast<const char*>(msg->payload), static_cast<size_t>(msg->payloadlen)), s->now());
  if (r && s->onReceipt) s->onReceipt(*r);
}

}  // namespace

// Connects, runs the client until the connection fails, and tries again after a delay that
// grows from 1 s to a minute while the broker keeps failing.
void CacheReceiptListener::State::Run() {
  int delaySeconds = 1;
  while (!Stopping()) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Cleared for each attempt; otherwise the refusal of the last one would end the new one
      // after its first loop. `failure` is left alone, so the status keeps its reason until a
      // subscription succeeds.
      refused = false;
    }
    // An old TLS error must not be blamed for a failure of this attempt.
    tls.lastError.clear();
    errno = 0;
    int rc = mosquitto_connect_async(m, host.c_str(), port, 60);
    while (rc == MOSQ_ERR_SUCCESS && !Stopping()) {
      errno = 0;
      // Called without the mutex, because the callbacks it runs lock it themselves. The wait of at
      // most 200 ms for network activity bounds how long a stop request goes unnoticed here.
      rc = mosquitto_loop(m, 200, 1);
      std::lock_guard<std::mutex> lock(mutex);
      // Only an acknowledged subscription resets the delay; a broker that accepts the connection
      // and then refuses the topic still makes it grow.
      if (subscribed) delaySeconds = 1;
      if (refused) break;
    }
    if (Stopping()) break;
    bool wasRefused;
    {
      std::lock_guard<std::mutex> lock(mutex);
      wasRefused = refused;
    }
    // A refusal has already stored its own, more exact reason through Fail, and the general loop
    // fault must not overwrite it.
    if (!wasRefused) {
      Fail(rc == MOSQ_ERR_SUCCESS ? std::string("соединение с брокером потеряно") : LoopFault(rc, errno, tls).text);
    }
    mosquitto_disconnect(m);
    std::unique_lock<std::mutex> lock(mutex);
    // Waiting on the condition instead of sleeping lets the destructor end the pause at once; the
    // predicate ignores spurious wake-ups.
    wake.wait_for(lock, std::chrono::seconds(delaySeconds), [&] { return stop; });
    // Doubled after the wait, so failures in a row pause 1, 2, 4, 8, 16, 32 and then 60 s, since
    // 64 is cut to 60.
    delaySeconds = std::min(delaySeconds * 2, 60);
  }
  mosquitto_disconnect_v5(m, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
  mosquitto_loop(m, 50, 1);
}

CacheReceiptListener::CacheReceiptListener(const Wis2Settings& settings, Callback onReceipt, Clock now) {
  if (settings.cacheBroker.empty()) return;
  auto s = std::make_shared<State>();
  s->broker = settings.cacheBroker;
  s->host = settings.cacheHost;
  s->port = settings.cachePort;
  s->topic = settings.cacheTopic;
  s->onReceipt = std::move(onReceipt);
  s->now = std::move(now);
  StartMqttLibrary();
  // With no client id given, the library makes a random one, which it allows only together with a
  // clean session.
  s->m = mosquitto_new(nullptr, true, s.get());
  if (!s->m) {
    s->Fail("не удалось подготовить клиент MQTT");
    // The state is kept with a null client, so lastFailure can still tell the reason while
    // listening() gives false.
    state_ = std::move(s);
    return;
  }
  mosquitto_connect_v5_callback_set(s->m, OnConnect);
  mosquitto_subscribe_v5_callback_set(s->m, OnSubscribe);
  mosquitto_message_v5_callback_set(s->m, OnMessage);
  mosquitto_log_callback_set(s->m, OnLog);
  std::string why = ConfigureMqttClient(s->m, settings.cacheHost, settings.cacheTls, settings.cacheCaFile,
                                        FindNetrcLogin(settings.cacheHost));
  if (!why.empty()) {
    s->Fail(why);
    mosquitto_destroy(s->m);
    s->m = nullptr;
    state_ = std::move(s);
    return;
  }
  // The thread borrows the State; this is sound because the destructor joins it before the state
  // is released.
  State* raw = s.get();
  s->thread = std::thread([raw] { raw->Run(); });
  state_ = std::move(s);
}

CacheReceiptListener::~CacheReceiptListener() {
  // Without a client no thread was started, so there is nothing to join.
  if (!state_ || !state_->m) return;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
  // The client may be destroyed only after the join, since Run uses it up to its last statement.
  state_->thread.join();
  mosquitto_destroy(state_->m);
}

bool CacheReceiptListener::listening() const { return state_ && state_->m; }

bool CacheReceiptListener::subscribed() const {
  if (!state_) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->subscribed;
}

std::string CacheReceiptListener::lastFailure() const {
  if (!state_) return {};
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->failure;
}

}  // namespace varsel
