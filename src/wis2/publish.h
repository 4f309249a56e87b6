// Publication of one BUFR bulletin on the station's WIS2 node: the file goes into the folder the
// node's web server serves, then one notification goes to the broker (MQTT QoS 1, not retained)
// and the broker's acknowledgement is awaited. The whole exchange keeps within the configured
// timeout, whatever the network or the broker does.
#pragma once

#include <optional>
#include <string>

#include "util/datetime.h"
#include "util/error.h"
#include "wis2/notification.h"
#include "wis2/settings.h"

namespace varsel {

// Copies `bulletin.path` into settings.publishPath under the same name (written under a hidden
// name made exclusively, then renamed, so the web server never serves half a file) and publishes
// its notification with `now` as the publication time. The broker's login and password come
// from the user's .netrc (entry of the broker's host), when there is one. Nothing when it was
// published; else the error of kind Publication «Публикация WIS2 не удалась: <причина>.» with
// the broker as its place and a code for what a retry can do: Unreachable, Timeout (nothing
// handed over), LoginRefused, Certificate, RefusedTemporary/RefusedPermanent (the broker said
// no), NotAcknowledged (sent, but its acknowledgement never came: the broker may have it),
// FileMissing/ReadError/WriteError (the file), None (settings, nothing a retry changes).
// `messageId` is the notification's id; empty: a new one. A repeated attempt of one publication
// passes the id of the first, so that brokers that saw it drop the copy.
std::optional<VarselError> PublishBulletin(const Wis2Settings& settings, const Wis2Bulletin& bulletin, DateTime now,
                                           const std::string& messageId = {});

// Sends `payload` once on `topic` of the station's broker (QoS 1, not retained) and waits for its
// acknowledgement within the configured timeout. Nothing when acknowledged; else the error of
// kind Publication «Публикация WIS2 не удалась: <причина>.».
std::optional<VarselError> AnnounceOnBroker(const Wis2Settings& settings, const std::string& topic,
                                            std::string payload);

// Writes `bytes` as `name` into the publication folder (hidden name, then renamed), then
// announces `payload` on `topic` as AnnounceOnBroker does.
std::optional<VarselError> PublishFileAndAnnounce(const Wis2Settings& settings, const std::string& name,
                                                  const std::string& bytes, const std::string& topic,
                                                  const std::string& payload);

}  // namespace varsel
