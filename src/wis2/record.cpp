// The dataset's WCMP2 record and its notification.
#include "wis2/record.h"

#include <nlohmann/json.hpp>

#include "wis2/notification.h"
#include "wis2/publish.h"

namespace varsel {
namespace {

using Json = nlohmann::ordered_json;

// Builds the JSON texts that describe and announce the dataset, and decides when they must go out
// again. BuildWcmp2Record makes the record; Wcmp2RecordDigest reduces it to what matters for
// comparison, and RecordDue sets that digest and the age of the last publication against the
// present. Wcmp2RecordTimes reads back the times a record holds. PublishRecord composes the
// notification over the very bytes it then hands on as the file, so the hash, the length and the
// file agree.
Json Point(const Wis2Station& station) {
  Json coordinates = Json::array({station.longitude, station.latitude});
  if (station.height) coordinates.push_back(*station.height);
  return {{"type", "Point"}, {"coordinates", coordinates}};
}

std::string Dump(const Json& j, int indent) {
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string DefaultDatasetTitle(const std::string& stationIndex) {
  return "Аэрологические наблюдения станции " + stationIndex + " / Upper-air observations, station " +
         stationIndex;
}

std::string DefaultDatasetDescription(const std::string& stationIndex) {
  return "Радиозондирование атмосферы на станции " + stationIndex +
         ": температура, влажность и ветер по высотам, сводки TEMP в коде BUFR. / Radiosonde "
         "observations of station " + stationIndex + ": temperature, humidity and wind aloft, TEMP reports in BUFR.";
}

// The JSON type keeps keys in the order they are set here. That order also enters the digest, so
// moving a key makes the record look changed and sends it out again as an update.
std::string BuildWcmp2Record(const Wis2Settings& s, const Wis2Station& station, const Wis2RecordTimes& times) {
  Json contact;
  contact["organization"] = s.contactOrganization;
  // Empty optional settings are left out altogether, so the record holds no blank address, link or
  // keyword list.
  if (!s.contactEmail.empty()) contact["emails"] = Json::array({{{"value", s.contactEmail}}});
  if (!s.contactUrl.empty()) {
    contact["links"] = Json::array({{{"href", s.contactUrl}, {"rel", "about"}, {"type", "text/html"}}});
  }
  contact["roles"] = Json::array({"host", "producer"});

  Json properties;
  properties["type"] = "dataset";
  properties["title"] = s.datasetTitle.empty() ? DefaultDatasetTitle(station.index) : s.datasetTitle;
  properties["description"] =
      s.datasetDescription.empty() ? DefaultDatasetDescription(station.index) : s.datasetDescription;
  if (!s.keywords.empty()) properties["keywords"] = s.keywords;
  properties["themes"] = Json::array({{
      {"concepts", Json::array({{{"id", "weather"}, {"title", "Weather"}}})},
      {"scheme", "https://codes.wmo.int/wis/topic-hierarchy/earth-system-discipline"},
  }});
  properties["contacts"] = Json::array({contact});
  properties["created"] = Rfc3339Utc(times.created);
  properties["updated"] = Rfc3339Utc(times.updated);
  properties["wmo:dataPolicy"] = "core";
  properties["formats"] = Json::array({{{"name", "BUFR4"}, {"mediaType", "application/bufr"}}});

  std::string href = s.broker;
  if (!href.empty() && href.back() == '/') href.pop_back();

  Json record;
  record["id"] = s.metadataId;
  record["conformsTo"] = Json::array({"http://wis.wmo.int/spec/wcmp/2/conf/core"});
  record["type"] = "Feature";
  // The ".." leaves the interval open at its end, as the observations go on.
  record["time"] = {{"interval", Json::array({Rfc3339Utc(times.firstAscent), ".."})}};
  record["geometry"] = Point(station);
  record["properties"] = properties;
  record["links"] = Json::array({
      {{"href", href},
       {"rel", "items"},
       {"type", "application/geo+json"},
       {"title", "Уведомления WIS2 о бюллетенях / WIS2 notifications"},
       {"channel", s.topic}},
      {{"href", s.baseUrl},
       {"rel", "related"},
       {"type", "text/html"},
       {"title", "Папка бюллетеней BUFR / BUFR bulletins"}},
  });
  return Dump(record, 2) + "\n";
}

// Reparsing and dumping compactly makes the indentation irrelevant, and dropping the two times
// lets a record rebuilt later match the earlier one. The start of the interval stays in, so a
// different first ascent changes the digest.
std::string Wcmp2RecordDigest(const std::string& recordJson) {
  Json record = Json::parse(recordJson, nullptr, false);
  if (record.is_discarded() || !record.is_object() || !record.contains("properties") ||
      !record["properties"].is_object()) {
    return {};
  }
  record["properties"].erase("created");
  record["properties"].erase("updated");
  return Sha512Base64(Dump(record, -1));
}

namespace {

std::optional<DateTime> ParseUtc(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string t = v.get<std::string>();
  // "YYYY-MM-DDThh:mm:ssZ", as Rfc3339Utc writes it.
  if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z') {
    return std::nullopt;
  }
  // Reads n digits from position `at`; a sign or a blank fails. For "2024-03-05T07:08:09Z", num(5,
  // 2, mo) goes 0, then 3, giving month 3.
  auto num = [&](size_t at, size_t n, int& out) {
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, se;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, se)) {
    return std::nullopt;
  }
  DateTime date = 0, time = 0;
  // The digits alone would admit month 13 or hour 25; a refusal by either encoder gives nothing.
  if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, se, 0, time)) return std::nullopt;
  return date + time;
}

}  // namespace

std::optional<Wis2RecordTimes> Wcmp2RecordTimes(const std::string& recordJson) {
  Json r = Json::parse(recordJson, nullptr, false);
  if (r.is_discarded() || !r.is_object()) return std::nullopt;
  // The conditional yields a temporary copy in both cases, and the reference keeps it alive to the
  // end of the function. A missing member becomes null, which the object check below turns away.
  const Json& props = r.contains("properties") ? r["properties"] : Json();
  const Json& time = r.contains("time") ? r["time"] : Json();
  if (!props.is_object() || !time.is_object() || !time.contains("interval") || !time["interval"].is_array() ||
      time["interval"].empty()) {
    return std::nullopt;
  }
  // An absent time falls back to null, which ParseUtc refuses because it is not a string.
  auto created = ParseUtc(props.value("created", Json()));
  auto updated = ParseUtc(props.value("updated", Json()));
  auto first = ParseUtc(time["interval"][0]);
  if (!created || !updated || !first) return std::nullopt;
  // The struct's order is first ascent, created, updated; all three have one type, so the compiler
  // would not notice a swap.
  return Wis2RecordTimes{*first, *created, *updated};
}

// The checks go in order: never published, then changed, then age. With the same digest and a last
// publication at 100.25, now = 101.0 gives age 0.75 and None, 101.25 gives 1.0 and Update, and
// 100.0 gives -0.25 and Update.
RecordAction RecordDue(const std::optional<RecordPublished>& last, const std::string& digest, DateTime now) {
  if (!last) return RecordAction::Publish;
  if (last->digest != digest) return RecordAction::Update;
  // A day is 1.0; a clock set back makes the last publication lie ahead: publish again as well.
  const double age = now - last->time;
  return age >= 1.0 || age < 0 ? RecordAction::Update : RecordAction::None;
}

// Windows does not allow ':' in file names. "urn:wmo:md:ru-x:temp" becomes
// "urn.wmo.md.ru-x.temp.json". The link in the notification and the file itself both take their
// name from here, so they cannot drift apart.
std::string Wis2RecordFileName(const Wis2Settings& settings) {
  std::string name = settings.metadataId;
  for (char& c : name) {
    if (c == ':') c = '.';
  }
  return name + ".json";
}

// `recordBytes` must be exactly what is served: the SHA-512 value and the length in bytes are
// taken from it, and even a lost final newline would make both wrong.
std::string BuildWis2RecordNotification(const Wis2Settings& s, const Wis2Station& station,
                                        const std::string& recordBytes, bool update, const std::string& id,
                                        DateTime pubTime) {
  Json msg;
  msg["id"] = id;
  msg["conformsTo"] = Json::array({"http://wis.wmo.int/spec/wnm/1/conf/core"});
  msg["type"] = "Feature";
  msg["geometry"] = Point(station);
  msg["properties"] = {
      {"data_id", s.centreId + "/metadata/" + Wis2LocalId(s.metadataId)},
      {"pubtime", Rfc3339Utc(pubTime)},
      {"datetime", Rfc3339Utc(pubTime)},
      {"integrity", {{"method", "sha512"}, {"value", Sha512Base64(recordBytes)}}},
  };
  msg["links"] = Json::array({{
      {"href", s.baseUrl + Wis2RecordFileName(s)},
      {"rel", update ? "update" : "canonical"},
      {"type", "application/geo+json"},
      {"length", recordBytes.size()},
  }});
  return Dump(msg, -1);
}

// An exception while composing becomes a Publication error and nothing is sent. An empty
// `messageId` gets a new UUID; a repeat should pass the first attempt's id.
std::optional<VarselError> PublishRecord(const Wis2Settings& settings, const Wis2Station& station,
                                         const std::string& recordJson, bool update, DateTime now,
                                         const std::string& messageId) {
  std::string payload;
  try {
    payload = BuildWis2RecordNotification(settings, station, recordJson, update,
                                          messageId.empty() ? NewUuid4() : messageId, now);
  } catch (const std::exception& e) {
    return VarselError(ErrorKind::Publication,
                       std::string("Публикация WIS2 не удалась: не удалось составить уведомление: ") + e.what() + ".",
                       settings.broker);
  }
  // The same `recordJson` that was hashed above goes out as the file, without being formatted
  // again.
  return PublishFileAndAnnounce(settings, Wis2RecordFileName(settings), recordJson,
                                Wis2MetadataTopic(settings.centreId), payload);
}

}  // namespace varsel
