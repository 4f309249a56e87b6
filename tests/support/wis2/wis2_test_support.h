// The real parts the WIS2 tests run against, each started by the test on 127.0.0.1 and stopped
// by its destructor: a Mosquitto broker (optionally with a password file and a TLS listener),
// Python's HTTP server on the publish folder, and a subscriber on the broker.
#pragma once

#include <mosquitto.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <mutex>
#include <string>
#include <vector>

#include "support/test_support.h"  // ScopedEnv

namespace varsel::test {

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
int FreeLoopbackPort();

// A child process; killed (SIGTERM) and waited for by the destructor.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::string& logFile);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  int pid_ = -1;
};

// Waits until something accepts connections on 127.0.0.1:port; throws after ~10 s.
void WaitForPort(int port);

// A self-signed certificate for 127.0.0.1 made with the openssl command.
struct SelfSigned {
  std::string cert, key;
};
SelfSigned MakeSelfSigned(const std::string& folder, const std::string& stem);

struct BrokerOptions {
  std::string login, password;  // when set: a password file, and no anonymous clients
  const SelfSigned* tls = nullptr;  // when set: a TLS listener besides the plain one
  int port = 0;  // the plain listener's port; 0: a free one
};

class Broker {
 public:
  Broker(const std::string& folder, const BrokerOptions& options = {});
  int port() const { return port_; }        // plain listener
  int tlsPort() const { return tlsPort_; }  // TLS listener, 0 without TLS

 private:
  int port_ = 0, tlsPort_ = 0;
  std::unique_ptr<Child> process_;
};

// python3 -m http.server on `folder`.
class HttpServer {
 public:
  explicit HttpServer(const std::string& folder);
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int port_ = 0;
  std::unique_ptr<Child> process_;
};

struct Received {
  std::string topic, payload;
  int qos = -1;
  bool retain = false;
};

// Subscribed (SUBACK received) when the constructor returns.
class Subscriber {
 public:
  Subscriber(int port, const std::string& topic, const std::string& login = {},
             const std::string& password = {});
  ~Subscriber();
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;
  // Messages received so far, after waiting (at most ~10 s) for at least `count` of them and
  // then a short while for any extra one.
  std::vector<Received> WaitFor(size_t count);

 private:
  static void OnMessage(mosquitto*, void*, const mosquitto_message*);
  static void OnSubscribe(mosquitto*, void*, int, int, const int*);
  mosquitto* m_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool subscribed_ = false;
  std::vector<Received> received_;
};

// The stand-in Global Cache (global_cache.py): listens on the station's broker, refuses data of
// a topic no record names, downloads and checks every file, republishes on cache/a/wis2/… of the
// stand-in Global Broker; data ids containing one of `drop` are dropped. Ready (both brokers
// connected, subscribed) when the constructor returns.
class GlobalCacheStandIn {
 public:
  GlobalCacheStandIn(const std::string& folder, int stationPort, int globalPort, const std::string& centreId,
                     const std::vector<std::string>& drop = {});
  // Its decisions so far, one JSON object each ({"event": "record" | "refused" | "dropped" |
  // "bad-file" | "cached", "topic", "data_id", …}), the "ready" line left out.
  std::vector<nlohmann::json> Events() const;
  // Waits (at most ~15 s) until `done` holds for the events; the events then.
  std::vector<nlohmann::json> WaitUntil(const std::function<bool(const std::vector<nlohmann::json>&)>& done) const;

 private:
  std::string events_;
  std::unique_ptr<Child> process_;
};

// How many of `events` have event `name`.
size_t CountEvents(const std::vector<nlohmann::json>& events, const std::string& name);

}  // namespace varsel::test
