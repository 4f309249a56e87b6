// The dataset's discovery record (WCMP2, a GeoJSON Feature) built from [WIS2] and the station,
// the file it is served as, and the notification that announces it on the centre's metadata
// topic. A Global Broker drops data notifications of a dataset whose record it has not seen, so
// the record goes out before the first data, again whenever it changes and once a day.
#pragma once

#include <optional>
#include <string>

#include "util/datetime.h"
#include "util/error.h"
#include "wis2/settings.h"

namespace varsel {

// Where the station is and what it is called.
struct Wis2Station {
  std::string index;  // the WMO index, e.g. "26063"
  double longitude = 0;  // degrees, east positive
  double latitude = 0;   // degrees, north positive
  std::optional<double> height;  // m; left out of the point when absent
};

struct Wis2RecordTimes {
  DateTime firstAscent = 0;  // the first ascent sent: the start of the open-ended time interval
  DateTime created = 0;      // when the record was first published
  DateTime updated = 0;      // when this version was made
};

// The default title and description (Russian, then English) with the station's index.
std::string DefaultDatasetTitle(const std::string& stationIndex);
std::string DefaultDatasetDescription(const std::string& stationIndex);

// The record as indented UTF-8 JSON. Every text from the settings goes through the JSON library
// (quotes, backslashes escaped; bytes that are not UTF-8 become U+FFFD).
std::string BuildWcmp2Record(const Wis2Settings& settings, const Wis2Station& station, const Wis2RecordTimes& times);

// What the record says, without its times of creation and update: two versions with the same
// digest describe the dataset alike and need no new publication but the daily one. Empty for a
// text that is not a record.
std::string Wcmp2RecordDigest(const std::string& recordJson);

// Whether the record must go out before the next data notification, from its last publication
// that the broker acknowledged (none: never) and the digest of the record as it is now.
enum class RecordAction {
  None,     // published, unchanged, and less than a day ago
  Publish,  // never published: it goes out first, as new (rel canonical)
  Update,   // changed since, or its day is over: again, as an update
};
struct RecordPublished {
  DateTime time = 0;   // UTC
  std::string digest;  // Wcmp2RecordDigest of what went out
};
RecordAction RecordDue(const std::optional<RecordPublished>& last, const std::string& digest, DateTime now);

// The times a record holds (creation, update, the start of its interval); nothing for a text
// that is not a record with all three.
std::optional<Wis2RecordTimes> Wcmp2RecordTimes(const std::string& recordJson);

// The record's file name in the publication folder: the MetadataId with ':' as '.', then .json.
std::string Wis2RecordFileName(const Wis2Settings& settings);

// The notification of the record (`recordBytes`, the file's content) as compact JSON: on the
// metadata topic, data_id <centre-id>/metadata/<local-id>, one link to the file with rel
// "canonical" — "update" for a later version — and type application/geo+json.
std::string BuildWis2RecordNotification(const Wis2Settings& settings, const Wis2Station& station,
                                        const std::string& recordBytes, bool update, const std::string& id,
                                        DateTime pubTime);

// Writes the record file into the publication folder and announces it on
// origin/a/wis2/<centre-id>/metadata (QoS 1, acknowledged within the timeout). Nothing when it was
// published; else the error as PublishBulletin gives it.
std::optional<VarselError> PublishRecord(const Wis2Settings& settings, const Wis2Station& station,
                                         const std::string& recordJson, bool update, DateTime now,
                                         const std::string& messageId = {});

}  // namespace varsel
