// Receipts from the Global Cache: which notifications count as one, and the listener against a
// real Mosquitto — through a restart of the broker, over verified TLS with the login of .netrc,
// and with a certificate it must refuse.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "support/moment.h"
#include "support/test_support.h"
#include "support/wis2/wis2_test_support.h"
#include "wis2/receipt.h"

namespace varsel {
namespace {

namespace fs = std::filesystem;
using test::At;
using test::Broker;
using test::BrokerOptions;
using test::FreeLoopbackPort;
using test::MakeSelfSigned;
using test::RunCommand;
using test::ScopedEnv;
using test::SelfSigned;
using test::TempDir;
using test::WriteBytes;

TEST(Wis2Receipt, OnlyACachesCopyIsAReceipt) {
  struct Case {
    const char* what;
    const char* payload;
    const char* dataId;  // nullptr: not a receipt
  };
  // Only the first payload is a receipt. The others each break one condition: global-cache has to
  // be a non-empty text, data_id a text, properties present, and the whole a JSON object.
  const Case cases[] = {
      {"cache's copy",
       R"({"id":"m-1","properties":{"data_id":"ru-x/data/a.bin","global-cache":"gc.example.int",)"
       R"("integrity":{"method":"sha512","value":"abc="}}})",
       "ru-x/data/a.bin"},
      {"the original, no global-cache", R"({"id":"m-1","properties":{"data_id":"ru-x/data/a.bin"}})", nullptr},
      {"empty global-cache", R"({"properties":{"data_id":"ru-x/data/a.bin","global-cache":""}})", nullptr},
      {"global-cache not a text", R"({"properties":{"data_id":"ru-x/data/a.bin","global-cache":true}})", nullptr},
      {"data_id not a text", R"({"properties":{"data_id":7,"global-cache":"gc"}})", nullptr},
      {"no properties", R"({"id":"m-1"})", nullptr},
      {"not JSON", "IUSN01 RUMS 140600", nullptr},
      {"JSON array", "[1,2]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<CacheReceipt> r = ParseCacheNotification(c.payload, At(2026, 12, 14, 6, 1));
    // Fatal on a mismatch, since the lines below dereference the result. The values they expect,
    // apart from data_id, are those of the first case; a further accepted case would have to use
    // the same ones.
    ASSERT_EQ(r.has_value(), c.dataId != nullptr);
    if (!r) continue;
    EXPECT_EQ(r->dataId, c.dataId);
    EXPECT_EQ(r->messageId, "m-1");
    EXPECT_EQ(r->integrity, "abc=");
    EXPECT_EQ(r->globalCache, "gc.example.int");
    EXPECT_EQ(r->receivedAt, At(2026, 12, 14, 6, 1));
  }
}

// Collects the data_ids passed to the listener's callback, in order of arrival. The callback keeps
// a pointer to this object, so it must be declared before the listener and thereby destroyed after
// it.
class Heard {
 public:
  CacheReceiptListener::Callback callback() {
    return [this](const CacheReceipt& r) {
      std::lock_guard<std::mutex> lock(mutex_);
      ids_.push_back(r.dataId);
    };
  }
  // Waits up to 200 x 50 ms, about 10 s, for `n` receipts, and may return fewer when time runs
  // out.
  std::vector<std::string> WaitFor(size_t n) {
    for (int i = 0; i < 200; ++i) {
      {
        // The lock is confined to this block: holding it through the sleep would keep the callback
        // from adding anything.
        std::lock_guard<std::mutex> lock(mutex_);
        if (ids_.size() >= n) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A further pause even when `n` is reached, so that a receipt too many still arrives and
    // spoils the comparison in the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard<std::mutex> lock(mutex_);
    return ids_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> ids_;
};

bool WaitSubscribed(const CacheReceiptListener& l, bool want = true) {
  // About 15 s at most. Works in both directions: with `want` false it waits for the subscription
  // to be lost.
  for (int i = 0; i < 300 && l.subscribed() != want; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return l.subscribed() == want;
}

void Publish(int port, const std::string& topic, const std::string& dataId, bool fromCache = true) {
  // Pasted together without escaping, inside single quotes for the shell, so `topic` and `dataId`
  // must hold no quotes or backslashes. For "first" it gives
  // {"id":"x","properties":{"data_id":"first","global-cache":"gc.example.int"}}.
  const std::string payload = std::string(R"({"id":"x","properties":{"data_id":")") + dataId + "\"" +
                              (fromCache ? R"(,"global-cache":"gc.example.int")" : "") + "}}";
  int status = -1;
  RunCommand("mosquitto_pub -h 127.0.0.1 -p " + std::to_string(port) + " -q 1 -t '" + topic + "' -m '" + payload +
                 "' 2>&1",
             &status);
  // A fatal failure here leaves only this helper; the calling test is marked failed but runs on.
  ASSERT_EQ(status, 0);
}

// Fills the fields directly instead of reading a settings file, so the host, port and TLS flag
// have to be kept in agreement with the URL by hand.
Wis2Settings CacheSettings(const std::string& scheme, int port) {
  Wis2Settings s;
  s.cacheBroker = scheme + "://127.0.0.1:" + std::to_string(port);
  s.cacheTls = scheme == "mqtts";
  s.cacheHost = "127.0.0.1";
  s.cachePort = port;
  s.cacheTopic = DefaultWis2CacheTopic("ru-roshydromet");
  return s;
}

TEST(Wis2Receipt, ListenerHearsTheCacheAndComesBackAfterTheBrokerDid) {
  TempDir dir;
  fs::create_directories(dir / "broker");
  // The port is fixed beforehand so that the second broker comes up at the address the listener
  // already has.
  const int port = FreeLoopbackPort();
  auto broker = std::make_unique<Broker>(dir / "broker/", BrokerOptions{{}, {}, nullptr, port});
  Heard heard;
  // The last argument is the listener's clock; the time is constant because Heard keeps only the
  // data_id.
  CacheReceiptListener listener(CacheSettings("mqtt", port), heard.callback(), [] { return 1.0; });
  ASSERT_TRUE(listener.listening());
  ASSERT_TRUE(WaitSubscribed(listener)) << listener.lastFailure();

  const std::string topic = "cache/a/wis2/ru-roshydromet/data/core/weather/surface-based-observations/temp";
  Publish(port, topic, "first");
  Publish(port, topic, "original", false);  // not the cache's copy
  // This one does carry a global-cache member, so only its topic keeps it from being heard.
  Publish(port, "cache/a/wis2/ru-other/data/core/weather", "other centre");
  EXPECT_EQ(heard.WaitFor(1), std::vector<std::string>{"first"});

  broker.reset();
  // The loss has to be seen before the new broker starts; otherwise the next wait could succeed on
  // the old subscription and prove nothing.
  ASSERT_TRUE(WaitSubscribed(listener, false));
  EXPECT_NE(listener.lastFailure().find("127.0.0.1"), std::string::npos) << listener.lastFailure();
  broker = std::make_unique<Broker>(dir / "broker/", BrokerOptions{{}, {}, nullptr, port});
  ASSERT_TRUE(WaitSubscribed(listener)) << "subscribed again after the broker came back";
  Publish(port, topic, "second");
  // The list is cumulative, so it also shows that "first" isn't delivered again after the
  // reconnection.
  EXPECT_EQ(heard.WaitFor(2), (std::vector<std::string>{"first", "second"}));
}

TEST(Wis2Receipt, TlsIsVerifiedAndTheLoginComesFromNetrc) {
  TempDir dir;
  fs::create_directories(dir / "broker");
  fs::create_directories(dir / "home");
  const SelfSigned good = MakeSelfSigned(dir.path(), "good");
  const SelfSigned other = MakeSelfSigned(dir.path(), "other");
  Broker broker(dir / "broker/", BrokerOptions{"everyone", "Gl0bal-pass", &good, 0});
  ScopedEnv home("HOME", dir / "home");
  WriteBytes(dir / "home/.netrc", "machine 127.0.0.1 login everyone password Gl0bal-pass\n");
  const std::string topic = "cache/a/wis2/ru-roshydromet/data/x";

  Wis2Settings s = CacheSettings("mqtts", broker.tlsPort());
  s.cacheCaFile = good.cert;
  Heard heard;
  {
    // Lives only in this block, so it is gone before .netrc and the CA file are changed for the
    // refusals.
    CacheReceiptListener listener(s, heard.callback(), [] { return 1.0; });
    ASSERT_TRUE(WaitSubscribed(listener)) << listener.lastFailure();
    int status = -1;
    // Sent through the plain port with a login, which the Publish helper can't give; the listener
    // gets it over TLS.
    RunCommand("mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.port()) +
                   " -u everyone -P Gl0bal-pass -q 1 -t '" + topic +
                   R"(' -m '{"properties":{"data_id":"over-tls","global-cache":"gc"}}' 2>&1)",
               &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(heard.WaitFor(1), std::vector<std::string>{"over-tls"});
  }

  struct Case {
    const char* what;
    std::string caFile, netrc, expect;
  };
  // Each case spoils one thing and keeps the other right, so the expected fragment shows which
  // check refused: the certificate or the login.
  const Case refusals[] = {
      {"a certificate of another issuer", other.cert, "machine 127.0.0.1 login everyone password Gl0bal-pass\n",
       "сертификат"},
      {"a wrong password", good.cert, "machine 127.0.0.1 login everyone password wrong\n", ".netrc"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "home/.netrc", c.netrc);
    s.cacheCaFile = c.caFile;
    CacheReceiptListener listener(s, heard.callback(), [] { return 1.0; });
    // Waits up to 10 s for the first failure to be recorded; without it the checks below could run
    // before any attempt was made.
    for (int i = 0; i < 200 && listener.lastFailure().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(listener.subscribed());
    EXPECT_NE(listener.lastFailure().find(c.expect), std::string::npos) << listener.lastFailure();
    EXPECT_EQ(listener.lastFailure().find("Gl0bal-pass"), std::string::npos);
  }
}

TEST(Wis2Receipt, ABrokerThatNeverAnswersNeitherSubscribesNorHoldsTheStop) {
  // Takes the connection (the kernel's backlog) and never says a word.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 8), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  Heard heard;
  for (int trial = 0; trial < 5; ++trial) {
    CacheReceiptListener listener(CacheSettings("mqtt", ntohs(a.sin_port)), heard.callback(), [] { return 1.0; });
    // The delay grows from 0 to 400 ms, so the destructor comes at different stages of the
    // connection attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * trial));
    EXPECT_FALSE(listener.subscribed());
  }  // each destructor returns: the test would hang here otherwise
  // Kept open until the last trial is over, so that each listener meets silence and not a refused
  // connection.
  close(fd);
}

TEST(Wis2Receipt, NoCacheBrokerNoListening) {
  Heard heard;
  CacheReceiptListener listener(Wis2Settings{}, heard.callback(), [] { return 1.0; });
  EXPECT_FALSE(listener.listening());
  EXPECT_FALSE(listener.subscribed());
  // Having no cache broker set is a normal state, not a failure, so there is no text to show.
  EXPECT_EQ(listener.lastFailure(), "");
}

}  // namespace
}  // namespace varsel
