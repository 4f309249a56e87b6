// Publication of the desk's BUFR bulletins on the station's WIS2 node, beside the mail and the
// sending folder. The one place of the desk that calls the WIS2 library; a build without it
// (Windows) keeps the publication off and says so when [WIS2] asks for it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bulletins/dispatcher.h"
#include "station/bbb.h"
#include "util/datetime.h"

namespace varsel {

class Clock;
struct SoundingRecord;
struct Wis2Settings;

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

  // Publishes the bulletin of a BUFR product the dispatcher delivered (or only stored, when
  // neither mail nor a sending folder is configured): status Delivered with a bulletin file.
  // `rec` gives the station's position and the ascent's observation time, `bbb` whether it is
  // a correction, `clock` the publication time. Nothing when it was published or there is
  // nothing to publish (off, not delivered, no bulletin); else the Russian failure message
  // «Публикация WIS2 не удалась: …».
  std::optional<std::string> PublishDelivered(const SendOutcome& outcome, const SoundingRecord& rec,
                                              const Bbb& bbb, const Clock& clock) const;

  // Publishes any bulletin file again: the station's position from `station`, the
  // observation time given, a correction when the heading in the file name carries CCx.
  // Nothing on success; else the Russian failure message (also when the publication is off).
  std::optional<std::string> PublishFile(const std::string& path, const SoundingRecord& station,
                                         DateTime obsTime, DateTime now) const;

 private:
  std::shared_ptr<const Wis2Settings> settings_;  // null while off
};

}  // namespace varsel
