// The dataset's discovery record: it passes the official WCMP2 schema and the catalogue's rules
// whatever the settings hold, it says what the settings and the station say, a change of content
// shows in its digest, and its notification goes out on the metadata topic with the file behind
// its link — before which the stand-in Global Cache takes no data of the station, and after
// which it confirms each bulletin on the Global Broker, where the receipt listener hears it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/moment.h"
#include "support/test_support.h"
#include "support/wis2/wis2_test_support.h"
#include "util/inifile.h"
#include "wis2/publish.h"
#include "wis2/receipt.h"
#include "wis2/record.h"

namespace varsel {
namespace {

namespace fs = std::filesystem;
using test::At;
using test::Broker;
using test::CountEvents;
using test::Fixture;
using test::GlobalCacheStandIn;
using test::HttpServer;
using test::ReadBytes;
using test::RunCommand;
using test::ScopedEnv;
using test::Subscriber;
using test::TempDir;
using test::WriteBytes;
using Json = nlohmann::json;

// The macro comes from the build and names the folder with the bundled schemas.
const std::string kSchemas = VARSEL_WIS2_SCHEMAS;

// The settings most tests start from. Title, description, e-mail, contact URL and keywords stay
// unset, so the defaults are exercised, and each caller gets its own copy to alter. The broker and
// base URL are only texts here; Wis2World replaces them with live ones.
Wis2Settings Node() {
  Wis2Settings s;
  s.enabled = true;
  s.broker = "mqtts://wis2.example.ru:8883";
  s.centreId = "ru-roshydromet";
  s.metadataId = "urn:wmo:md:ru-roshydromet:upper-air-temp";
  s.topic = "origin/a/wis2/ru-roshydromet/data/core/weather/surface-based-observations/temp";
  s.baseUrl = "https://wis2.example.ru/data/";
  s.contactOrganization = "Северо-Западное УГМС";
  return s;
}

// Longitude comes before latitude, then the height, the same order as in the record's coordinates.
const Wis2Station kStation{"26063", 30.3, 59.97, 78.5};
// In this order: the first ascent, the record's creation and its last update. They are all
// different, so a mix-up of two fields would show.
const Wis2RecordTimes kTimes{At(2026, 12, 14, 5, 30), At(2026, 12, 14, 6, 2, 11), At(2026, 12, 15, 6, 2, 11)};

// What check_wcmp2.py says of a record: "ok\n", or each broken rule.
std::string CheckRecord(const std::string& record, const std::string& centre = "ru-roshydromet") {
  TempDir dir;
  WriteBytes(dir / "record.json", record);
  int status = -1;
  // The centre is passed separately from the record, so the script can compare the identifier with
  // it.
  std::string out = RunCommand("/usr/bin/python3 '" + Fixture("wis2/check_wcmp2.py") + "' '" + kSchemas +
                                   "/wcmp2-bundled.json' '" + (dir / "record.json") + "' '" + centre + "' 2>&1",
                               &status);
  return status == 0 ? out : "failed: " + out;
}

TEST(Wis2Record, PassesTheSchemaAndTheCataloguesRules) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*change)(Wis2Settings&, Wis2Station&);
  };
  const Case cases[] = {
      {"only what is required", [](Wis2Settings&, Wis2Station&) {}},
      {"every key", [](Wis2Settings& s, Wis2Station&) {
         s.datasetTitle = "Аэрология «Воейково»";
         // The backslash and quotes need escaping in JSON; pasted in raw they would make the
         // record unreadable.
         s.datasetDescription = "Радиозондирование дважды в сутки\\ \"TEMP\"";
         s.contactEmail = "aero@ugms.example.ru";
         s.contactUrl = "https://ugms.example.ru/aero";
         s.keywords = {"аэрология", "upper-air", "radiosonde"};
       }},
      {"no station height, west and south", [](Wis2Settings&, Wis2Station& st) {
         // Without a height the record must still pass. The negative coordinates catch a sign lost
         // on the way.
         st.height.reset();
         st.longitude = -68.13;
         st.latitude = -16.5;
       }},
      {"own topic and a plain broker", [](Wis2Settings& s, Wis2Station&) {
         s.broker = "mqtt://127.0.0.1:1883/";
         s.topic = "origin/a/wis2/ru-roshydromet/data/core/weather/upper-air";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh copies for each case, so no change carries over into the next one.
    Wis2Settings s = Node();
    Wis2Station st = kStation;
    c.change(s, st);
    EXPECT_EQ(CheckRecord(BuildWcmp2Record(s, st, kTimes)), "ok\n");
  }
  // The checker itself catches a record of another centre.
  EXPECT_NE(CheckRecord(BuildWcmp2Record(Node(), kStation, kTimes), "ru-other"), "ok\n");
}

TEST(Wis2Record, SaysWhatTheSettingsAndTheStationSay) {
  Wis2Settings s = Node();
  s.contactEmail = "aero@ugms.example.ru";
  const Json r = Json::parse(BuildWcmp2Record(s, kStation, kTimes));
  EXPECT_EQ(r["id"], s.metadataId);
  EXPECT_EQ(r["geometry"], Json({{"type", "Point"}, {"coordinates", {30.3, 59.97, 78.5}}}));
  // The two dots leave the end of the interval open: the dataset is still growing.
  EXPECT_EQ(r["time"]["interval"], Json({"2026-12-14T05:30:00Z", ".."}));
  EXPECT_EQ(r["properties"]["created"], "2026-12-14T06:02:11Z");
  EXPECT_EQ(r["properties"]["updated"], "2026-12-15T06:02:11Z");
  // The default title in Russian with its English beside it, the station's index in both.
  const std::string title = r["properties"]["title"];
  // Position 0 means that the Russian title comes first; the English one may stand anywhere after
  // it.
  EXPECT_EQ(title.find("Аэрологические наблюдения станции 26063"), 0u) << title;
  EXPECT_NE(title.find("Upper-air observations, station 26063"), std::string::npos) << title;
  EXPECT_EQ(r["properties"]["contacts"][0]["organization"], "Северо-Западное УГМС");
  EXPECT_EQ(r["properties"]["contacts"][0]["emails"][0]["value"], "aero@ugms.example.ru");
  // With no keywords set the member is left out altogether, not written as an empty list.
  EXPECT_FALSE(r["properties"].contains("keywords"));
  EXPECT_EQ(r["properties"]["formats"], Json::parse(R"([{"name": "BUFR4", "mediaType": "application/bufr"}])"));
  // The MQTT link names the broker and the data topic; the HTTP folder is the other link.
  EXPECT_EQ(r["links"][0]["href"], "mqtts://wis2.example.ru:8883");
  EXPECT_EQ(r["links"][0]["channel"], s.topic);
  EXPECT_EQ(r["links"][1]["href"], s.baseUrl);

  s.datasetTitle = "Аэрология";
  // A title from the settings replaces the whole default, the English part included.
  EXPECT_EQ(Json::parse(BuildWcmp2Record(s, kStation, kTimes))["properties"]["title"], "Аэрология");
}

TEST(Wis2Record, DigestChangesWithTheContentOnly) {
  const std::string base = Wcmp2RecordDigest(BuildWcmp2Record(Node(), kStation, kTimes));
  // An empty digest is the answer to an unreadable record. Were `base` empty too, the comparison
  // below could hold for two failures.
  ASSERT_FALSE(base.empty());
  Wis2RecordTimes later = kTimes;
  // DateTime counts in days, so the creation moves by three days and the update by thirty.
  later.created += 3;
  later.updated += 30;
  EXPECT_EQ(Wcmp2RecordDigest(BuildWcmp2Record(Node(), kStation, later)), base) << "only the times moved";

  Wis2Settings otherContact = Node();
  otherContact.contactOrganization = "Другое УГМС";
  Wis2Station moved = kStation;
  moved.height = 80.0;
  Wis2RecordTimes earlier = kTimes;
  // Unlike the other two times, the first ascent is part of the content, as the start of the
  // record's time interval, so moving it must change the digest.
  earlier.firstAscent -= 1;
  EXPECT_NE(Wcmp2RecordDigest(BuildWcmp2Record(otherContact, kStation, kTimes)), base);
  EXPECT_NE(Wcmp2RecordDigest(BuildWcmp2Record(Node(), moved, kTimes)), base);
  EXPECT_NE(Wcmp2RecordDigest(BuildWcmp2Record(Node(), kStation, earlier)), base);
  EXPECT_EQ(Wcmp2RecordDigest("not json"), "");
}

TEST(Wis2Record, ItsTimesReadBack) {
  std::optional<Wis2RecordTimes> t = Wcmp2RecordTimes(BuildWcmp2Record(Node(), kStation, kTimes));
  ASSERT_TRUE(t);
  // Compared as text to the second, which leaves the last digits of the day fraction out of it.
  EXPECT_EQ(Rfc3339Utc(t->firstAscent), "2026-12-14T05:30:00Z");
  EXPECT_EQ(Rfc3339Utc(t->created), "2026-12-14T06:02:11Z");
  EXPECT_EQ(Rfc3339Utc(t->updated), "2026-12-15T06:02:11Z");
  // In turn: nothing at all, an object without the members, a date with no time of day and no
  // created or updated, and a record complete but for its month 13.
  for (const char* bad : {"", "{}", R"({"time":{"interval":["2026-12-14",".."]},"properties":{}})",
                          R"({"time":{"interval":["2026-13-14T05:30:00Z",".."]},"properties":)"
                          R"({"created":"2026-12-14T06:02:11Z","updated":"2026-12-14T06:02:11Z"}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Wcmp2RecordTimes(bad));
  }
}

TEST(Wis2Record, GoesOutFirstWhenChangedAndDaily) {
  const DateTime t = At(2026, 12, 14, 6, 0);
  // The last publication, at 06:00 with the digest "digest-1"; all cases but the first are
  // measured against it.
  const RecordPublished last{t, "digest-1"};
  struct Case {
    const char* what;
    std::optional<RecordPublished> last;
    const char* digest;
    DateTime now;
    RecordAction action;
  };
  // Times are fractions of a day: 1/24 is an hour, 1/1440 a minute, 1/86400 a second. A full day
  // is already enough for an update. With the clock set back to 05:00 the age is negative; waiting
  // for it to reach a day would keep the record silent for 25 hours, so it goes out at once.
  const Case cases[] = {
      {"never published", std::nullopt, "digest-1", t, RecordAction::Publish},
      {"unchanged, an hour later", last, "digest-1", t + 1.0 / 24, RecordAction::None},
      {"unchanged, a second short of a day", last, "digest-1", t + 1.0 - 1.0 / 86400, RecordAction::None},
      {"unchanged, a day later", last, "digest-1", t + 1.0, RecordAction::Update},
      {"changed a minute later", last, "digest-2", t + 1.0 / 1440, RecordAction::Update},
      {"clock set back", last, "digest-1", t - 1.0 / 24, RecordAction::Update},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RecordDue(c.last, c.digest, c.now), c.action);
  }
}

TEST(Wis2Record, NotificationPassesTheSchemaWithACanonicalOrUpdateLink) {
  TempDir dir;
  const std::string record = BuildWcmp2Record(Node(), kStation, kTimes);
  // Only the link's relation may differ between a first publication and an update; the other
  // expectations are the same for both.
  for (bool update : {false, true}) {
    SCOPED_TRACE(update);
    const std::string text =
        BuildWis2RecordNotification(Node(), kStation, record, update, NewUuid4(), At(2026, 12, 15, 6, 2, 11));
    WriteBytes(dir / "wnm.json", text);
    int status = -1;
    // A "-" stands where the other tests give a path for the download, since no server runs behind
    // this link.
    std::string out = RunCommand("/usr/bin/python3 '" + Fixture("wis2/check_wnm.py") + "' '" + kSchemas +
                                     "/wnm-bundled.json' '" + (dir / "wnm.json") + "' - 2>&1",
                                 &status);
    EXPECT_EQ(out, "ok\n");
    const Json j = Json::parse(text);
    // Made of the centre and the last part of the metadata identifier:
    // urn:wmo:md:ru-roshydromet:upper-air-temp gives ru-roshydromet/metadata/upper-air-temp.
    EXPECT_EQ(j["properties"]["data_id"], "ru-roshydromet/metadata/upper-air-temp");
    EXPECT_EQ(j["links"].size(), 1u);
    EXPECT_EQ(j["links"][0]["rel"], update ? "update" : "canonical");
    EXPECT_EQ(j["links"][0]["type"], "application/geo+json");
    // The file is named after the metadata identifier with its colons turned into dots, so the
    // link stays the same from one version to the next.
    EXPECT_EQ(j["links"][0]["href"], "https://wis2.example.ru/data/urn.wmo.md.ru-roshydromet.upper-air-temp.json");
    // The length in bytes, not characters, which differ here because of the Cyrillic text in
    // UTF-8.
    EXPECT_EQ(j["links"][0]["length"], record.size());
  }
}

// The station's node, the stand-in Global Broker and the stand-in Global Cache between them.
class Wis2World {
 public:
  Wis2World(const std::vector<std::string>& drop = {})
      : station_(Folder("station-broker")),
        global_(Folder("global-broker")),
        http_(Folder("publish")),
        cache_(dir_.path(), station_.port(), global_.port(), "ru-roshydromet", drop),
        home_("HOME", Folder("home")) {
    settings_ = Node();
    settings_.broker = "mqtt://127.0.0.1:" + std::to_string(station_.port());
    settings_.host = "127.0.0.1";
    settings_.port = station_.port();
    settings_.tls = false;
    settings_.baseUrl = http_.url();
    // The same folder that http_ serves, so a file written here is at once available under
    // baseUrl.
    settings_.publishPath = dir_ / "publish/";
    settings_.timeoutSeconds = 5;
    settings_.cacheBroker = "mqtt://127.0.0.1:" + std::to_string(global_.port());
    settings_.cacheHost = "127.0.0.1";
    settings_.cachePort = global_.port();
    settings_.cacheTls = false;
    settings_.cacheTopic = DefaultWis2CacheTopic("ru-roshydromet");
  }

  const Wis2Settings& settings() const { return settings_; }
  const GlobalCacheStandIn& cache() const { return cache_; }

  Wis2Bulletin Bulletin(const std::string& heading, const std::string& name) {
    // The bulletin carries its transmission envelope: a start character, a sequence number and the
    // heading line. The cache's events are later checked for the heading's two parts, so the
    // heading must be on a line of its own.
    std::string bytes = "\x01\r\r\n017\r\r\n" + heading + "\r\r\nBUFR";
    // 13 is odd, so 256 consecutive steps give each byte value once; 300 steps cover them all.
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 13 % 256);
    bytes += "7777\r\r\n\x03";
    WriteBytes(dir_ / ("ascent/" + name), bytes);
    return Wis2Bulletin{dir_ / ("ascent/" + name), At(2026, 12, 14, 5, 30), 30.3, 59.97, 78.5, false};
  }

 private:
  // Called from the constructor's initialiser list, so it may use nothing but dir_, the only
  // member sure to exist by then.
  std::string Folder(const char* name) {
    fs::create_directories(dir_ / name);
    return dir_ / (std::string(name) + "/");
  }

  // The order of the members is the order of construction: the folder before whatever lives in it,
  // both brokers before the cache that needs their ports. Destruction runs the other way, so the
  // folder goes last.
  TempDir dir_;
  Broker station_, global_;
  HttpServer http_;
  GlobalCacheStandIn cache_;
  ScopedEnv home_;
  Wis2Settings settings_;
};

// Keeps the whole receipts, as the test looks at the cache's name and the time too. The callback
// points to this object, so it has to outlive the listener.
class Receipts {
 public:
  CacheReceiptListener::Callback callback() {
    return [this](const CacheReceipt& r) {
      std::lock_guard<std::mutex> lock(mutex_);
      got_.push_back(r);
    };
  }
  // Up to about 10 s for `n` receipts; the result may be shorter, and the caller's comparison then
  // fails.
  std::vector<CacheReceipt> WaitFor(size_t n) {
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (got_.size() >= n) break;
      }
      // Outside the lock's block, so the callback can add a receipt meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a copy would come right behind
    std::lock_guard<std::mutex> lock(mutex_);
    return got_;
  }

 private:
  std::mutex mutex_;
  std::vector<CacheReceipt> got_;
};

// Polls for up to 10 s. A publication made before the subscription stands could be missed by the
// listener.
bool Subscribed(const CacheReceiptListener& l) {
  for (int i = 0; i < 200 && !l.subscribed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return l.subscribed();
}

TEST(Wis2Record, DataReachesTheGlobalCacheOnlyAfterTheRecord) {
  Wis2World w({"A_IUSN02"});
  Receipts receipts;
  // A fixed clock, so that receivedAt can be compared exactly further down.
  CacheReceiptListener listener(w.settings(), receipts.callback(), [] { return At(2026, 12, 14, 6, 1); });
  ASSERT_TRUE(Subscribed(listener)) << listener.lastFailure();

  // Before the record: the Global Broker's rule drops the bulletin.
  Wis2Bulletin early = w.Bulletin("IUSN01 RUMS 140600", "A_IUSN01RUMS140600_26063.bin");
  // An empty result means success, hence ASSERT_FALSE. The publication succeeds although the data
  // is then refused: the station's own broker took the message, and the refusal happens beyond it.
  ASSERT_FALSE(PublishBulletin(w.settings(), early, At(2026, 12, 14, 5, 58)));
  auto events = w.cache().WaitUntil([](const auto& e) { return CountEvents(e, "refused") == 1; });
  EXPECT_EQ(CountEvents(events, "refused"), 1u);

  const std::string record = BuildWcmp2Record(w.settings(), kStation, kTimes);
  ASSERT_FALSE(PublishRecord(w.settings(), kStation, record, false, At(2026, 12, 14, 5, 59)));
  // The record has to be taken in before the next bulletins go out, or they could be refused like
  // the first.
  events = w.cache().WaitUntil([](const auto& e) { return CountEvents(e, "record") == 1; });
  ASSERT_EQ(CountEvents(events, "record"), 1u) << events.back().dump();

  // After it: the same bulletin again, another one, and one the cache is told to drop.
  ASSERT_FALSE(PublishBulletin(w.settings(), early, At(2026, 12, 14, 6, 0)));
  Wis2Bulletin abcd = w.Bulletin("IUKN01 RUMS 140600", "A_IUKN01RUMS140600_26063.bin");
  ASSERT_FALSE(PublishBulletin(w.settings(), abcd, At(2026, 12, 14, 6, 0)));
  Wis2Bulletin lost = w.Bulletin("IUSN02 RUMS 140600", "A_IUSN02RUMS140600_26063.bin");
  ASSERT_FALSE(PublishBulletin(w.settings(), lost, At(2026, 12, 14, 6, 0)));

  // Waits for "at least" three, since a surplus would step over an exact count; the exact number
  // is checked afterwards.
  events = w.cache().WaitUntil([](const auto& e) { return CountEvents(e, "cached") >= 3 && CountEvents(e, "dropped") == 1; });
  EXPECT_EQ(CountEvents(events, "bad-file"), 0u);
  EXPECT_EQ(CountEvents(events, "cached"), 3u);  // the record and two bulletins
  for (const Json& e : events) {
    // The record's copy carries no bulletin heading, so it is left out of this check.
    if (e["event"] != "cached" || e["topic"] == "cache/a/wis2/ru-roshydromet/metadata") continue;
    const std::string id = e["data_id"];
    const std::string tt = id.find("IUKN01") != std::string::npos ? "IUKN01" : "IUSN01";
    // IUSN01 RUMS 140600 must come back split into IUSN01 and RUMS, read out of the bulletin file.
    EXPECT_EQ(e["gts"], Json({{"ttaaii", tt}, {"cccc", "RUMS"}})) << id;
  }

  // The receipts the listener heard: the two bulletins and the record's copy, with the time.
  std::vector<CacheReceipt> got = receipts.WaitFor(3);
  std::vector<std::string> ids;
  for (const CacheReceipt& r : got) {
    ids.push_back(r.dataId);
    EXPECT_EQ(r.globalCache, "stand-in-global-cache");
    EXPECT_EQ(r.receivedAt, At(2026, 12, 14, 6, 1));
  }
  // The order of arrival isn't part of what is tested, so the names are sorted first.
  std::sort(ids.begin(), ids.end());
  const std::string data = "ru-roshydromet/data/core/weather/surface-based-observations/temp/";
  // IUSN02 is absent because the cache dropped it. IUSN01 stands once though it was published
  // twice: the first attempt came before the record and brought no receipt.
  EXPECT_EQ(ids, (std::vector<std::string>{data + "A_IUKN01RUMS140600_26063.bin", data + "A_IUSN01RUMS140600_26063.bin",
                                           "ru-roshydromet/metadata/upper-air-temp"}));
}

TEST(Wis2Record, AnUpdatedRecordIsPublishedAsAnUpdate) {
  Wis2World w;
  // A copy, because the world hands out its settings as const and the contact is changed below.
  Wis2Settings s = w.settings();
  ASSERT_FALSE(PublishRecord(s, kStation, BuildWcmp2Record(s, kStation, kTimes), false, At(2026, 12, 14, 5, 59)));
  // The cache has fetched the first version before the file is replaced.
  auto events = w.cache().WaitUntil([](const auto& e) { return CountEvents(e, "record") == 1; });
  // Both versions go to the same file name. Replacing it earlier could give the cache the second
  // content under the first notification's digest.
  ASSERT_EQ(CountEvents(events, "record"), 1u);
  s.contactOrganization = "Другое УГМС";
  Wis2RecordTimes later = kTimes;
  // Created stays as it was and only the update time moves, as for a record that already exists.
  later.updated = At(2026, 12, 20, 0, 0);
  const std::string second = BuildWcmp2Record(s, kStation, later);
  ASSERT_FALSE(PublishRecord(s, kStation, second, true, At(2026, 12, 20, 0, 0)));
  // The events accumulate, so two is the first record and the update together.
  events = w.cache().WaitUntil([](const auto& e) { return CountEvents(e, "record") == 2; });
  ASSERT_EQ(CountEvents(events, "record"), 2u);
  std::vector<std::string> rels;
  for (const Json& e : events) {
    if (e["event"] == "record") rels.push_back(e["rel"]);
  }
  // The order counts here: the first version is announced as canonical and the one replacing it as
  // an update.
  EXPECT_EQ(rels, (std::vector<std::string>{"canonical", "update"}));
  // The file served is the new version.
  EXPECT_EQ(ReadBytes(s.publishPath + Wis2RecordFileName(s)), second);
}

}  // namespace
}  // namespace varsel
