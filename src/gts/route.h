// The hub as one of the desk's delivery routes: the [GTS] section of a station read once, which
// products take the route, and one bulletin (a mailed text or a bulletin file) delivered.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "gts/settings.h"
#include "station/product.h"
#include "util/datetime.h"
#include "util/error.h"

namespace varsel {

struct SoundingRecord;

class GtsRoute {
 public:
  // Reads [GTS] from OSTREL.CNF in `home` (the configuration folder, ends in a delimiter); the
  // account's home gives ~/.ssh and ~/.netrc.
  static GtsRoute Read(const std::string& home);
  explicit GtsRoute(GtsSettingsResult settings);

  // Whether [GTS] names a hub at all (its values accepted or not).
  bool configured() const { return configured_; }
  // The refusals, one a line, for the operator; empty when none.
  std::string RefusalText() const;
  // Whether `product` goes to the hub: [GTS] Products names it. With a refused value the
  // products of the section still do, and fail there with the refusal, so that none leaves by a
  // route the station did not choose for it; when Products itself is refused, every product does.
  bool Takes(Product product) const;
  // The hub's address without credentials, as the journal and the operator see it.
  std::string Address() const;
  const GtsSettings& settings() const { return settings_.settings; }

  struct Delivery {
    std::string name;                    // the file's name on the hub; empty before it was formed
    std::optional<VarselError> failure;  // none: delivered
  };
  // A TEMP part or the layer bulletin as mailed (heading line first, Windows-1251), as a file
  // of its own named after the heading, the station and, for the long name, the centre and
  // `created`.
  Delivery DeliverText(const std::string& mailed, const SoundingRecord& rec, DateTime created,
                       const std::atomic<bool>* cancelled = nullptr) const;
  // A bulletin file the desk wrote (BUFR), under its own name.
  Delivery DeliverFile(const std::string& path, const std::atomic<bool>* cancelled = nullptr) const;

 private:
  std::optional<VarselError> Refused() const;

  GtsSettingsResult settings_;
  bool configured_ = false;
  bool productsKnown_ = true;  // [GTS] Products was read
};

}  // namespace varsel
