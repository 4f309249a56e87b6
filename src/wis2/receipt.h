// Receipt from the Global Cache. A Global Cache downloads each new bulletin of the station,
// checks it and announces its own copy on cache/a/wis2/<centre-id>/… with
// properties.global-cache; a station that listens there learns which of its publications
// reached WIS2. The listener connects to [WIS2] CacheBroker (login from .netrc, TLS verified as
// for the station's broker), subscribes to CacheTopic, and hands every such notification to its
// callback; it reconnects by itself after the broker goes away.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/datetime.h"
#include "wis2/settings.h"

namespace varsel {

struct CacheReceipt {
  std::string dataId;       // properties.data_id: which publication the cache has
  std::string messageId;    // the notification's id
  std::string integrity;    // properties.integrity.value; empty when the notification has none
  std::string globalCache;  // properties.global-cache: the cache that holds it
  DateTime receivedAt = 0;  // when this station heard of it (UTC)
};

// A notification from the cache's broker as a receipt: only one that is JSON with a string
// properties.data_id and a non-empty string properties.global-cache (a notification without it
// is not a cache's copy); nothing otherwise.
std::optional<CacheReceipt> ParseCacheNotification(std::string_view payload, DateTime receivedAt);

class CacheReceiptListener {
 public:
  using Callback = std::function<void(const CacheReceipt&)>;
  using Clock = std::function<DateTime()>;

  // Starts listening when settings.cacheBroker is set (else does nothing). `onReceipt` runs on
  // the listener's own thread, one receipt at a time; `now` gives the time of arrival.
  CacheReceiptListener(const Wis2Settings& settings, Callback onReceipt, Clock now);
  // Disconnects and waits for the listener's thread.
  ~CacheReceiptListener();
  CacheReceiptListener(const CacheReceiptListener&) = delete;
  CacheReceiptListener& operator=(const CacheReceiptListener&) = delete;

  bool listening() const;     // started (CacheBroker set and the client set up)
  bool subscribed() const;    // connected and the subscription acknowledged
  // Why the listener is not subscribed (Russian, the broker named); empty when it is or when
  // nothing went wrong yet.
  std::string lastFailure() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace varsel
