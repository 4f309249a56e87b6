// The preview of the chosen ascent: its levels, the check and the texts as they would be sent
// now. Nothing is asked and nothing leaves.
#pragma once

#include "app/station_session.h"
#include "check/preview.h"
#include "station/bbb.h"

namespace varsel {

// `radiosondePosition`: the radiosonde list's position (-1 none), `bbb` the window's BBB.
AscentPreview PreviewOf(StationSession& session, int radiosondePosition, const Bbb& bbb);

}  // namespace varsel
