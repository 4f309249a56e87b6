// The BUFR product run: names the bulletin file after the WMO rules, offers a file of the same
// data for reuse, loads the record by the sounding system's route, encodes and stores it.
#pragma once

#include <span>
#include <string>

#include "bufr/encoder.h"
#include "bufr/hires_encoder.h"
#include "sounding/load.h"
#include "sounding/reading_context.h"
#include "station/clock.h"
#include "station/dialogs.h"
#include "station/record.h"

namespace varsel {

// `text` without its characters of code 32 or below (blanks, CR, LF, other control characters).
std::string CompactHeading(const std::string& text);

// Name (without folder) of the first regular file (not a link) of `folder` whose name matches `pattern`
// ("*" any run of characters, "?" one character, ASCII letters without regard to case, as the
// station's Windows folders compare them); empty when none does. Names are tried in sorted
// order, so the choice does not depend on the order the file system lists them in.
std::string FindFirstName(const std::string& folder, const std::string& pattern);

// The BUFR products: parts A and B (levels down to 100 hPa) or all four parts (3 09 052, at
// most 2,000 levels), or the whole ascent in high resolution (3 09 057, up to 30,000 levels).
enum class BufrKind { AB, ABCD, HiRes };

// What the product run is asked to make.
struct BufrRequest {
  BufrKind kind = BufrKind::ABCD;
  BufrEnvelope envelope;        // heading (BBB in place), sequence number, update number
  uint16_t RadiosondeType = 0;  // WMO radiosonde type; 0 = take the profile's own
  // HiRes: the station's WIGOS identifier as configured ([BUFR] WIGOSId); refused when it is
  // empty or malformed, before anything is read.
  std::string WigosId;
};

// What the product run made.
struct BufrProduct {
  // The file is ready for delivery: newly written, or an existing file of the same data that
  // the operator chose to reuse.
  bool ready = false;
  // The bulletin file; set on every outcome once the name is formed.
  std::string path;
  std::string heading;      // the bulletin's abbreviated heading (Windows-1251)
  uint16_t levelCount = 0;  // levels encoded; 0 for a reused file
};

// The high-resolution message's input: the station and ascent of `rec` (loaded), its levels
// `levels`, the WIGOS identifier and the envelope's update number.
HiResAscent HiResAscentOf(const SoundingRecord& rec, const WigosId& wigos,
                          std::span<const TLevel> levels, uint16_t updateSeq);

// Makes the bulletin file of the ascent of `rec` (station and ascent filled in): names it, offers
// a file of the same data for reuse, loads the levels into `rec` and encodes them. Every error
// raised while loading or encoding is shown in the error box and gives a product that is not
// ready. `clock` gives the long name's time. The high-resolution kind loads its levels into a
// table of its own and leaves those of `rec` as they were.
BufrProduct MakeBufrProduct(const BufrRequest& request, SoundingRecord& rec,
                            OperatorDialogs& dialogs, const Clock& clock);

}  // namespace varsel
