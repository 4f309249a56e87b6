// The WIS2 Notification Message (a GeoJSON Feature) that announces one BUFR bulletin, and the
// pieces it is made of: the data identifier shared by a bulletin and its corrections, the GTS
// heading a WIS2-to-GTS gateway forwards it under, RFC 3339 times, the SHA-512 integrity value
// and the message id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/datetime.h"
#include "wis2/settings.h"

namespace varsel {

// One bulletin to announce.
struct Wis2Bulletin {
  std::string path;               // the bulletin file (UTF-8 path)
  DateTime obsTime = 0;           // observation time, UTC
  double longitude = 0;           // degrees, east positive
  double latitude = 0;            // degrees, north positive
  std::optional<double> height;   // station height, m; left out of the point when absent
  bool correction = false;        // BBB CCx: announced as an update of the same data
};

// The file name as the data identifier uses it: without the BBB indicator (RRx, CCx, AAx, Pxx)
// after the heading, and for the long form without the file's creation time, so a bulletin and
// each of its corrections have one identifier:
//   A_IUSD02RUMS140600CCA_34567.bin                          -> A_IUSD02RUMS140600_34567.bin
//   A_IUSD02RUMS140600CCA_C_RUMS_20240314060512_34567.bin    -> A_IUSD02RUMS140600_C_RUMS_34567.bin
// A name of any other shape is returned unchanged.
std::string Wis2DataName(std::string_view fileName);
// properties.data_id of a bulletin file's notification:
// <centre-id>/data/core/weather/surface-based-observations/temp/<Wis2DataName>.
std::string Wis2DataId(const std::string& centreId, std::string_view fileName);
// True when the heading in the file name carries a CCx indicator.
bool IsCorrectionFileName(std::string_view fileName);

// The two parts of an abbreviated heading that name a bulletin on the GTS.
struct GtsHeading {
  std::string ttaaii;  // e.g. "IUSN01"
  std::string cccc;    // e.g. "RUMS"
};
// The heading of a bulletin: from the heading line of its envelope (SOH, CR CR LF, sequence
// number, CR CR LF, "TTAAii CCCC YYGGgg[ BBB]"), else from a file name A_<TTAAiiCCCCYYGGgg>…;
// nothing when neither holds a well-formed one (four capital letters and two digits, four
// capital letters).
std::optional<GtsHeading> GtsHeadingOf(std::string_view fileBytes, std::string_view fileName);

// "2024-03-14T06:00:00Z"; never depends on the process locale.
std::string Rfc3339Utc(DateTime t);
// Base64 of the SHA-512 digest of `bytes`.
std::string Sha512Base64(std::string_view bytes);
// A random (version 4) UUID in lower-case text.
std::string NewUuid4();

// The message for `bulletin`, whose file holds `fileBytes`, as compact UTF-8 JSON. Every text
// from the settings and the file name goes through the JSON library, so quotes, backslashes and
// control characters come out escaped. properties.gts carries the bulletin's heading when it
// has one (GtsHeadingOf).
std::string BuildWis2Notification(const Wis2Settings& settings, const Wis2Bulletin& bulletin,
                                  std::string_view fileBytes, const std::string& id,
                                  DateTime pubTime);

}  // namespace varsel
