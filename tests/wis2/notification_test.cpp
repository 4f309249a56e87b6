// The notification of one bulletin: the data identifier shared by a bulletin and its
// corrections, RFC 3339 times, the fields and their escaping, and the schema check.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/moment.h"
#include "support/test_support.h"
#include "util/datetime.h"
#include "wis2/notification.h"

namespace varsel {
namespace {

using test::Fixture;
using test::TempDir;
using test::WriteBytes;

using test::At;

// Follows a bulletin from its file name and bytes to the JSON text that announces it. The first
// tests check the pieces: the identifier taken from the name, the GTS heading, the times, the
// digest and the UUID. The later ones pass settings and a Wis2Bulletin to BuildWis2Notification
// and compare the parsed result, and the last gives the text to an outside schema checker. Tests
// share no state, and each builds its own settings through NodeSettings.
TEST(Wis2DataName, DropsTheIndicatorAndTheFilesOwnTime) {
  struct Case {
    const char* file;
    const char* dataName;
    bool correction;
  };
  // CCA and CCB are dropped from the name and also mark a correction, while RRA and AAA are
  // dropped without marking one. CC alone has no third letter, so it is not taken as an indicator
  // and the name stays whole.
  const Case cases[] = {
      {"A_IUSD02RUMS140600_34567.bin", "A_IUSD02RUMS140600_34567.bin", false},
      {"A_IUSD02RUMS140600CCA_34567.bin", "A_IUSD02RUMS140600_34567.bin", true},
      {"A_IUSD02RUMS140600CCB_34567.bin", "A_IUSD02RUMS140600_34567.bin", true},
      {"A_IUSD02RUMS140600RRA_34567.bin", "A_IUSD02RUMS140600_34567.bin", false},
      {"A_IUSD02RUMS140600AAA_34567.bin", "A_IUSD02RUMS140600_34567.bin", false},
      {"A_IUKS01RUSP141200_26063.bin", "A_IUKS01RUSP141200_26063.bin", false},
      // Long form: the creation time differs between a bulletin and its correction.
      {"A_IUSD02RUMS140600_C_RUMS_20240314061502_34567.bin", "A_IUSD02RUMS140600_C_RUMS_34567.bin", false},
      {"A_IUSD02RUMS140600CCA_C_RUMS_20240314073010_34567.bin", "A_IUSD02RUMS140600_C_RUMS_34567.bin", true},
      // Anything else keeps its name.
      {"bulletin.bin", "bulletin.bin", false},
      {"A_IUSD02RUMS140600CC_34567.bin", "A_IUSD02RUMS140600CC_34567.bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The two answers belong together: a correction must get the same identifier as its original
    // and still be told apart from it.
    EXPECT_EQ(Wis2DataName(c.file), c.dataName);
    EXPECT_EQ(IsCorrectionFileName(c.file), c.correction);
  }
}

// The envelope at the start of the bytes wins over the file name, which is used when there is no
// envelope. If neither gives a well-formed heading the result is empty, not a partly filled one.
TEST(Wis2Notification, GtsHeadingFromTheEnvelopeElseTheFileName) {
  const std::string envelope = "\x01\r\r\n017\r\r\nIUSN01 RUMS 140600 CCA\r\r\nBUFR";
  struct Case {
    const char* what;
    std::string bytes;
    const char* file;
    const char* ttaaii;  // nullptr: no heading
    const char* cccc;
  };
  const Case cases[] = {
      {"envelope with an indicator", envelope, "bulletin.bin", "IUSN01", "RUMS"},
      {"envelope before the name", envelope, "A_IUKS01RUSP141200_26063.bin", "IUSN01", "RUMS"},
      {"five-digit sequence number", "\x01\r\r\n00017\r\r\nIUKS01 RUSP 141200\r\r\nBUFR", "x.bin", "IUKS01", "RUSP"},
      {"no envelope: the file name", "BUFR....7777", "A_IUSD02RUMS140600CCA_34567.bin", "IUSD02", "RUMS"},
      {"long file name", "BUFR", "A_IUSD02RUMS140600_C_RUMS_20240314061502_34567.bin", "IUSD02", "RUMS"},
      {"heading in lower case", "\x01\r\r\n017\r\r\niusn01 rums 140600\r\r\n", "x.bin", nullptr, nullptr},
      {"heading cut short", "\x01\r\r\n017\r\r\nIUSN01 RUM\r\r\n", "x.bin", nullptr, nullptr},
      {"digits where letters go", "BUFR", "A_IU1D02RUMS140600_34567.bin", nullptr, nullptr},
      {"other name, no envelope", "BUFR", "bulletin.bin", nullptr, nullptr},
      {"empty file", "", "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<GtsHeading> h = GtsHeadingOf(c.bytes, c.file);
    // Stops the test on a mismatch, because the lines below read the heading and the expected
    // texts.
    ASSERT_EQ(h.has_value(), c.ttaaii != nullptr);
    // Rows without a heading hold null pointers, which must not be compared as strings.
    if (!h) continue;
    EXPECT_EQ(h->ttaaii, c.ttaaii);
    EXPECT_EQ(h->cccc, c.cccc);
  }
}

// A moment counts days, so 0.6 / 86400000.0 adds 0.6 ms. In the last case 23:59:59.9996 must carry
// through the minute, hour, day and month to 1 March; cutting off the fraction would leave
// 23:59:59 on 29 February.
TEST(Wis2Notification, TimesAreRfc3339Utc) {
  EXPECT_EQ(Rfc3339Utc(At(2024, 3, 14, 6, 0, 0)), "2024-03-14T06:00:00Z");
  // A year below 1000 is padded to four digits, as RFC 3339 requires.
  EXPECT_EQ(Rfc3339Utc(At(987, 1, 2, 3, 4, 5)), "0987-01-02T03:04:05Z");
  // Less than half a millisecond before midnight of a leap day is midnight.
  EXPECT_EQ(Rfc3339Utc(At(2024, 2, 29, 23, 59, 59, 999) + 0.6 / 86400000.0), "2024-03-01T00:00:00Z");
}

TEST(Wis2Notification, Sha512AndUuid) {
  // Known digest of "abc".
  EXPECT_EQ(Sha512Base64("abc"),
            "3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw==");
  std::string a = NewUuid4(), b = NewUuid4();
  EXPECT_NE(a, b);
  // Checked first and fatally, since the lines below index characters 14 and 19.
  ASSERT_EQ(a.size(), 36u);
  EXPECT_EQ(a[14], '4');
  // Character 14 is the version digit; character 19 carries the variant, whose top bits 10 leave
  // just 8, 9, a or b.
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
}

struct Built {
  std::string text;
  nlohmann::json json;
};

// The base address ends in a slash because the expected link is this text followed directly by the
// file name. Callers get their own copy and may change it.
Wis2Settings NodeSettings() {
  Wis2Settings s;
  s.enabled = true;
  s.centreId = "ru-roshydromet";
  s.metadataId = "urn:wmo:md:ru-roshydromet:upper-air-temp";
  s.baseUrl = "https://wis2.example.ru/data/";
  return s;
}

TEST(Wis2Notification, CarriesExactlyTheFieldsOfTheBulletin) {
  // The explicit length 8 keeps the two zero bytes, which would otherwise end the literal. The
  // whole is 8 + 300 + 4 = 312 bytes, and both the length and the digest must cover all of them.
  const std::string bytes = std::string("BUFR\0\0\x92\x04", 8) + std::string(300, '\xff') + "7777";
  struct Case {
    const char* file;
    bool correction;
    const char* rel;
  };
  const Case cases[] = {
      {"A_IUSD02RUMS140600_34567.bin", false, "canonical"},
      {"A_IUSD02RUMS140600CCA_34567.bin", true, "update"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The path has folders in front, and none of them may appear in the identifier or the link.
    Wis2Bulletin b{"/var/spool/varsel/" + std::string(c.file), At(2024, 3, 14, 6, 0, 0), 30.7, 59.95, 78.5,
                   c.correction};
    // The id and publication time are passed in, so the result can be compared whole.
    const std::string text = BuildWis2Notification(NodeSettings(), b, bytes,
                                                   "0f8fad5b-d9cb-469f-a165-70867728950e", At(2024, 3, 14, 7, 12, 40));
    // Between the two rows data_id stays the same, while the link keeps the real file name and its
    // rel turns from canonical to update. In nlohmann's brace lists, pairs that start with a
    // string become an object and other lists an array, so the extra braces around the link make
    // an array of one.
    const nlohmann::json expected = {
        {"id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"conformsTo", {"http://wis.wmo.int/spec/wnm/1/conf/core"}},
        {"type", "Feature"},
        {"geometry", {{"type", "Point"}, {"coordinates", {30.7, 59.95, 78.5}}}},
        {"properties",
         {{"data_id", "ru-roshydromet/data/core/weather/surface-based-observations/temp/A_IUSD02RUMS140600_34567.bin"},
          {"metadata_id", "urn:wmo:md:ru-roshydromet:upper-air-temp"},
          {"pubtime", "2024-03-14T07:12:40Z"},
          {"datetime", "2024-03-14T06:00:00Z"},
          {"integrity", {{"method", "sha512"}, {"value", Sha512Base64(bytes)}}},
          {"gts", {{"ttaaii", "IUSD02"}, {"cccc", "RUMS"}}}}},
        {"links", {{{"href", std::string("https://wis2.example.ru/data/") + c.file},
                    {"rel", c.rel},
                    {"type", "application/bufr"},
                    {"length", bytes.size()}}}},
    };
    // Comparing parsed values ignores key order but fails on a missing or an extra field.
    EXPECT_EQ(nlohmann::json::parse(text), expected);
    // Numbers as JSON writes them, whatever the locale says about decimal commas.
    EXPECT_NE(text.find("[30.7,59.95,78.5]"), std::string::npos) << text;
  }
}

// Without a height the position has two numbers, not a null or a zero in third place.
TEST(Wis2Notification, PointWithoutHeight) {
  Wis2Bulletin b{"A_IUSD02RUMS140600_34567.bin", At(2024, 3, 14, 6, 0, 0), -0.5, -33.25, std::nullopt, false};
  auto j = nlohmann::json::parse(BuildWis2Notification(NodeSettings(), b, "x", NewUuid4(), 0));
  EXPECT_EQ(j["geometry"]["coordinates"], nlohmann::json({-0.5, -33.25}));
}

TEST(Wis2Notification, ConfigurationTextNeverBreaksTheJson) {
  Wis2Settings s = NodeSettings();
  // Pasted in unescaped, this text would close its string and open a new key named x.
  s.centreId = "ru\"},\"x\":{\"";
  s.metadataId = "urn:\"Росгидромет\"\\\n\t";
  s.baseUrl = "https://wis2.example.ru/\"/";
  Wis2Bulletin b{"/tmp/A_IUSD \"Ж\"\x01.bin", At(2024, 3, 14, 6, 0, 0), 30.7, 59.95, 78.5, false};
  const std::string text = BuildWis2Notification(s, b, "data", NewUuid4(), At(2024, 3, 14, 7, 0, 0));
  // Line feeds inside values must be escaped, and the notification itself must stay on one line.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find('\x01'), std::string::npos);
  nlohmann::json j = nlohmann::json::parse(text);
  // Six top-level keys show that nothing was injected.
  EXPECT_EQ(j.size(), 6u);
  // Five and not six: neither the bytes "data" nor this file name yields a heading, so gts is left
  // out.
  EXPECT_EQ(j["properties"].size(), 5u);
  EXPECT_EQ(j["properties"]["metadata_id"], s.metadataId);
  // The identifier keeps the file name as it is, while the link encodes it byte by byte: Ж is D0
  // 96 in UTF-8 and becomes %D0%96. The quote in the base address is not encoded.
  EXPECT_EQ(j["properties"]["data_id"],
            s.centreId + "/data/core/weather/surface-based-observations/temp/A_IUSD \"Ж\"\x01.bin");
  // The link is a URL: the file name is percent-encoded.
  EXPECT_EQ(j["links"][0]["href"], "https://wis2.example.ru/\"/A_IUSD%20%22%D0%96%22%01.bin");
}

TEST(Wis2Notification, PassesTheSchema) {
  TempDir dir;
  Wis2Bulletin b{"A_IUSD02RUMS140600CCA_C_RUMS_20240314073010_34567.bin", At(2024, 3, 14, 6, 0, 0), 30.7, 59.95,
                 78.5, true};
  WriteBytes(dir / "wnm.json", BuildWis2Notification(NodeSettings(), b, "BUFR...7777", NewUuid4(),
                                                     At(2024, 3, 14, 7, 30, 12)));
  // Starts as a failure, so a status that was never set cannot pass for success.
  int status = -1;
  // Error output is merged into the text so that a failed check shows the script's reason.
  std::string out = test::RunCommand("/usr/bin/python3 '" + Fixture("wis2/check_wnm.py") + "' '" +
                                         Fixture("wis2/data/wnm-bulletin.schema.json") + "' '" + (dir / "wnm.json") +
                                         "' - 2>&1",
                                     &status);
  EXPECT_EQ(status, 0) << out;
  // The exact match also fails on a warning printed beside the ok.
  EXPECT_EQ(out, "ok\n");
}

}  // namespace
}  // namespace varsel
