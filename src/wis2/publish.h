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
// the broker as its place.
std::optional<VarselError> PublishBulletin(const Wis2Settings& settings, const Wis2Bulletin& bulletin, DateTime now);

}  // namespace varsel
