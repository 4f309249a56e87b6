// The broker, the web server and the subscriber of the WIS2 tests.
#include "support/wis2/wis2_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/test_support.h"

extern char** environ;

namespace varsel::test {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

std::string UserName() {
  const passwd* pw = getpwuid(getuid());
  return pw ? pw->pw_name : "root";
}

void Run(const std::string& command) {
  int status = 0;
  RunCommand(command + " >/dev/null 2>&1", &status);
  if (status != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

int FreeLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

void WaitForPort(int port) {
  for (int i = 0; i < 200; ++i) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (ok) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("nothing listens on port " + std::to_string(port));
}

Child::Child(std::vector<std::string> args, const std::string& logFile) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);
  pid_ = pid;
}

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
}

SelfSigned MakeSelfSigned(const std::string& folder, const std::string& stem) {
  SelfSigned s{folder + stem + ".crt", folder + stem + ".key"};
  Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout '" + s.key + "' -out '" + s.cert + "'");
  return s;
}

Broker::Broker(const std::string& folder, const BrokerOptions& options) {
  port_ = options.port ? options.port : FreeLoopbackPort();
  std::string conf = "per_listener_settings false\npersistence false\nuser " + UserName() + "\n";
  conf += "listener " + std::to_string(port_) + " 127.0.0.1\n";
  if (options.tls) {
    tlsPort_ = FreeLoopbackPort();
    conf += "listener " + std::to_string(tlsPort_) + " 127.0.0.1\n";
    conf += "certfile " + options.tls->cert + "\nkeyfile " + options.tls->key + "\n";
  }
  if (options.login.empty()) {
    conf += "allow_anonymous true\n";
  } else {
    const std::string pwfile = folder + "mosquitto.passwd";
    Run("mosquitto_passwd -b -c '" + pwfile + "' '" + options.login + "' '" + options.password + "'");
    conf += "allow_anonymous false\npassword_file " + pwfile + "\n";
  }
  WriteBytes(folder + "mosquitto.conf", conf);
  process_ = std::make_unique<Child>(
      std::vector<std::string>{"/usr/sbin/mosquitto", "-c", folder + "mosquitto.conf"},
      folder + "mosquitto.log");
  WaitForPort(port_);
  if (tlsPort_) WaitForPort(tlsPort_);
}

HttpServer::HttpServer(const std::string& folder) {
  port_ = FreeLoopbackPort();
  process_ = std::make_unique<Child>(
      std::vector<std::string>{"/usr/bin/python3", "-m", "http.server", std::to_string(port_), "--bind",
                               "127.0.0.1", "--directory", folder},
      folder + "../http.log");
  WaitForPort(port_);
}

void Subscriber::OnMessage(mosquitto*, void* obj, const mosquitto_message* msg) {
  auto* self = static_cast<Subscriber*>(obj);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->received_.push_back({msg->topic, std::string(static_cast<const char*>(msg->payload),
                                                     static_cast<size_t>(msg->payloadlen)),
                             msg->qos, msg->retain});
  self->cv_.notify_all();
}

void Subscriber::OnSubscribe(mosquitto*, void* obj, int, int, const int*) {
  auto* self = static_cast<Subscriber*>(obj);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->subscribed_ = true;
  self->cv_.notify_all();
}

Subscriber::Subscriber(int port, const std::string& topic, const std::string& login,
                       const std::string& password) {
  mosquitto_lib_init();
  m_ = mosquitto_new(nullptr, true, this);
  if (!m_) throw std::runtime_error("mosquitto_new");
  mosquitto_message_callback_set(m_, OnMessage);
  mosquitto_subscribe_callback_set(m_, OnSubscribe);
  if (!login.empty()) mosquitto_username_pw_set(m_, login.c_str(), password.c_str());
  if (mosquitto_connect(m_, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS) throw std::runtime_error("subscriber connect");
  mosquitto_loop_start(m_);
  if (mosquitto_subscribe(m_, nullptr, topic.c_str(), 1) != MOSQ_ERR_SUCCESS) throw std::runtime_error("subscribe");
  std::unique_lock<std::mutex> lock(mutex_);
  if (!cv_.wait_for(lock, std::chrono::seconds(10), [&] { return subscribed_; })) {
    throw std::runtime_error("no SUBACK");
  }
}

Subscriber::~Subscriber() {
  mosquitto_disconnect(m_);
  mosquitto_loop_stop(m_, false);
  mosquitto_destroy(m_);
}

std::vector<Received> Subscriber::WaitFor(size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait_for(lock, std::chrono::seconds(10), [&] { return received_.size() >= count; });
  // A second copy would come right behind the first.
  cv_.wait_for(lock, std::chrono::milliseconds(300), [&] { return received_.size() > count; });
  return received_;
}

GlobalCacheStandIn::GlobalCacheStandIn(const std::string& folder, int stationPort, int globalPort,
                                       const std::string& centreId, const std::vector<std::string>& drop)
    : events_(folder + "global-cache.events") {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(VARSEL_TEST_DATA) + "/support/wis2/global_cache.py",
                                   std::to_string(stationPort), std::to_string(globalPort), centreId, events_};
  for (const std::string& d : drop) {
    argv.push_back("--drop");
    argv.push_back(d);
  }
  process_ = std::make_unique<Child>(argv, folder + "global-cache.log");
  for (int i = 0; i < 300; ++i) {
    std::string text;
    if (FILE* f = std::fopen(events_.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    if (text.find("\"ready\"") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("the stand-in Global Cache did not start (see " + folder + "global-cache.log)");
}

std::vector<nlohmann::json> GlobalCacheStandIn::Events() const {
  std::vector<nlohmann::json> out;
  FILE* f = std::fopen(events_.c_str(), "rb");
  if (!f) return out;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    nlohmann::json j = nlohmann::json::parse(text.substr(start, end - start), nullptr, false);
    if (!j.is_discarded() && j.value("event", "") != "ready") out.push_back(std::move(j));
  }
  return out;
}

std::vector<nlohmann::json> GlobalCacheStandIn::WaitUntil(
    const std::function<bool(const std::vector<nlohmann::json>&)>& done) const {
  for (int i = 0; i < 300; ++i) {
    std::vector<nlohmann::json> events = Events();
    if (done(events)) return events;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Events();
}

size_t CountEvents(const std::vector<nlohmann::json>& events, const std::string& name) {
  size_t n = 0;
  for (const nlohmann::json& e : events) n += e.value("event", "") == name;
  return n;
}

}  // namespace varsel::test
