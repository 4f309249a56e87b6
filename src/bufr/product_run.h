// The BUFR product run: names the bulletin file after the WMO rules, offers a file of the same
// data for reuse, loads the record by the sounding system's route, reduces an ascent denser
// than 3 09 052 carries, encodes and stores it. It shows no box: its failure and its notice come
// back with the product for the faces and the journal; only its questions are asked.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bufr/encoder.h"
#include "bufr/hires_encoder.h"
#include "sounding/load.h"
#include "sounding/reading_context.h"
#include "station/clock.h"
#include "station/dialogs.h"
#include "station/record.h"
#include "util/error.h"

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
  // Levels the ascent has for this product (to 100 hPa for BUFR-AB); more than levelCount when
  // a dense ascent was reduced.
  uint32_t ascentLevelCount = 0;
  // Why the file is not ready, once the run has started (the name formed): the readers' or the
  // encoder's error with its kind, code and place; FileMissing when a file of the ascent is
  // not there; ErrorCode::Cancelled when the operator stopped at a question. None when ready.
  std::optional<VarselError> failure;
  // What the operator is told of a ready file, for the faces to show and the journal to keep:
  // the reduction of a dense ascent («Уровней 4500: в BUFR-ABCD взяты все стандартные и особые
  // и каждый 3-й, всего 2000»); empty otherwise.
  std::string notice;
};

// Which of `levels` BUFR-AB or BUFR-ABCD codes when there are more than `capacity`: every
// level with a mark (surface, standard, tropopause, maximum wind, significant temperature,
// humidity or wind, fixed height, wind top; a TAE-3 line marked sfUnmarked has none, whatever
// wind bits it is coded with) and the topmost one, the rest of the capacity
// filled with unmarked levels evenly spaced over the ascent. Indices in ascending order; all of
// them when the levels fit. When the marked levels alone exceed the capacity, the surface,
// standard, tropopause, maximum-wind, wind-top and top levels are kept and the other marked
// ones evenly thinned.
std::vector<size_t> ReducedLevels(std::span<const TLevel> levels, size_t capacity);

// The operator's line about a reduction: «Уровней <all>: в <product> взяты все стандартные и
// особые и каждый <k>-й, всего <kept>» (k a range such as «2–3» when the spacing alternates).
std::string ReductionNotice(size_t all, size_t kept, size_t marked, const char* product);

// The levels BUFR-AB or BUFR-ABCD (`product`) codes of an ascent's `levels` (ReducedLevels to
// the 2,000 of the record) and the operator's line about the reduction, empty when all fit:
// one choice for the product run and the preview, which says what the data centre receives.
struct LevelSelection {
  std::vector<size_t> kept;
  std::string notice;
};
LevelSelection SelectLevels(std::span<const TLevel> levels, const char* product);

// The high-resolution message's input: the station and ascent of `rec` (loaded), its levels
// `levels`, the WIGOS identifier and the envelope's update number.
HiResAscent HiResAscentOf(const SoundingRecord& rec, const WigosId& wigos,
                          std::span<const TLevel> levels, uint16_t updateSeq);

// Makes the bulletin file of the ascent of `rec` (station and ascent filled in): names it, offers
// a file of the same data for reuse, loads the levels into `rec` (reduced to 2,000 when the
// ascent has more) and encodes them. Every error raised while loading or encoding gives a
// product that is not ready, with the error in `failure`; nothing is shown but the readers'
// questions. `clock` gives the long name's time. The high-resolution kind loads its levels into
// a table of its own and leaves those of `rec` as they were.
BufrProduct MakeBufrProduct(const BufrRequest& request, SoundingRecord& rec,
                            OperatorDialogs& dialogs, const Clock& clock);

}  // namespace varsel
