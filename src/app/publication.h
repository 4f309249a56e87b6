// Publication of the desk's BUFR bulletins on the station's WIS2 node, beside the mail and the
// sending folder. The one place of the desk that calls the WIS2 library; a build without it
// (Windows) keeps the publication off and says so when [WIS2] asks for it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "util/datetime.h"
#include "util/error.h"

namespace varsel {

struct Wis2Settings;

// What one publication announces: the bulletin file and what its notification says of it.
struct PublicationItem {
  std::string file;  // the bulletin file (UTF-8 path)
  DateTime obsTime = 0;
  double longitude = 0, latitude = 0, height = 0;  // the station
  bool correction = false;  // BBB CCx: an update of the same data
  // The notification's message id; empty: a new one. A retry of a publication whose
  // acknowledgement did not come gives the id it announced before.
  std::string messageId;
};

class Wis2Publication {
 public:
  // Reads [WIS2] of OSTREL.CNF in `home` (a folder ending in a delimiter). Returns the text to
  // show the operator (UTF-8) when a value is refused: «Публикация WIS2 выключена.» and one
  // line per refused value, naming its key; the publication is then off. Empty when [WIS2]
  // is accepted or leaves the publication off (no Broker).
  std::string Configure(const std::string& home);
  bool enabled() const { return settings_ != nullptr; }
  // The broker as configured ("mqtts://…"); empty while off.
  std::string broker() const;
  // The settings read, for the dataset's record and the Global Cache's receipts
  // (app/wis2_desk); null while off.
  const Wis2Settings* settings() const { return settings_.get(); }

  // Publishes `item` with `now` as the publication time. Nothing when it was published; else
  // the error (kind Publication) «Публикация WIS2 не удалась: …», also when the publication
  // is off.
  std::optional<VarselError> Publish(const PublicationItem& item, DateTime now) const;

  // A new message id (a version 4 UUID) for a publication about to be journaled; empty where
  // this build does not publish.
  static std::string NewMessageId();

  // Whether a bulletin file's name carries the correction indicator CCx after its heading.
  static bool IsCorrectionFile(const std::string& path);

 private:
  std::shared_ptr<const Wis2Settings> settings_;  // null while off
};

}  // namespace varsel
