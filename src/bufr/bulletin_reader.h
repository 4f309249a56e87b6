// Reading back what the desk needs from a bulletin file it made earlier (the envelope around
// one BUFR edition 4 message), without a BUFR decoder: the observation time of Section 1.
#pragma once

#include <optional>
#include <string_view>

#include "util/datetime.h"

namespace varsel {

// The observation time (year, month, day, hour, minute, second of Section 1) of the first BUFR
// message in `fileBytes`; nothing when there is no edition 4 message, it is cut short, or the
// fields do not form a valid time.
std::optional<DateTime> BulletinObservationTime(std::string_view fileBytes);

}  // namespace varsel
