// The station's status for monitoring, from journal rows: which states are well, pending or a
// failure someone must look at.
#include <gtest/gtest.h>

#include "app/unattended.h"
#include "support/moment.h"
#include "util/process_claim.h"

namespace varsel {
namespace {

using test::At;

const DateTime kNow = At(2026, 12, 14, 8, 0);

JournalEntry Row(const char* product, DeliveryResult result, int minutesAgo,
                 const char* route = "smtp") {
  JournalEntry e;
  e.time = kNow - minutesAgo / 1440.0;
  e.station = "26063";
  e.ascent = "14.12.2026-05.30.info";
  e.obsTime = At(2026, 12, 14, 6, 0);
  e.product = product;
  e.route = route;
  e.result = result;
  e.file = "A_IUKS01RUSP140600_26063.bin";
  return e;
}

// A claim of this machine whose process is gone.
std::string EndedClaim() {
  const std::string own = ProcessClaim();
  return own.substr(0, own.rfind('/')) + "/1";
}

TEST(StationStatus, WhatIsWellPendingOrCritical) {
  JournalEntry refused = Row("BUFR-AB", DeliveryResult::Failed, 10);
  refused.detail = "Ошибка отправки: Сервер отказал: 550";
  JournalEntry passing = Row("TTAA", DeliveryResult::Failed, 1);
  passing.retry = true;
  JournalEntry cutOff = Row("BUFR-AB", DeliveryResult::Sending, 5, "wis2");
  cutOff.claim = EndedClaim();
  JournalEntry publishing = cutOff;
  publishing.claim = ProcessClaim();  // this process: under way
  JournalEntry unknown = Row("BUFR-AB", DeliveryResult::Unknown, 4);
  unknown.nnn = "017";
  JournalEntry skipped = Row("TTCC", DeliveryResult::Skipped, 4);
  skipped.detail = "нет части C в телеграмме";
  const struct {
    const char* name;
    std::vector<JournalEntry> rows;  // newest first
    StatusLevel level;
    const char* reason;
  } cases[] = {
      {"sent", {Row("TTAA", DeliveryResult::Sent, 3)}, StatusLevel::Ok, ""},
      {"a passing failure waits for its retry", {passing}, StatusLevel::Pending, "ждут повтора"},
      {"refused for good", {refused}, StatusLevel::Critical, "повтора не будет: Ошибка отправки"},
      {"refused, then sent by the operator",
       {Row("BUFR-AB", DeliveryResult::Sent, 2), refused}, StatusLevel::Ok, ""},
      {"a failed publication waits in the queue",
       {Row("BUFR-AB", DeliveryResult::Failed, 2, "wis2"), Row("BUFR-AB", DeliveryResult::Sent, 3)},
       StatusLevel::Pending, "публикаций в очереди: 1"},
      {"a publication cut off by a process that died",
       {cutOff, Row("BUFR-AB", DeliveryResult::Sent, 6)}, StatusLevel::Critical,
       "прерванная публикация WIS2: A_IUKS01RUSP140600_26063.bin"},
      {"a publication under way", {publishing, Row("BUFR-AB", DeliveryResult::Sent, 6)},
       StatusLevel::Ok, ""},
      // It may have left: someone must settle it, as an interrupted send.
      {"outcome unknown", {unknown}, StatusLevel::Critical, "исход неизвестен: BUFR-AB выпуска 14.12.2026-05.30.info"},
      {"outcome unknown of a resend after a sent one", {unknown, Row("BUFR-AB", DeliveryResult::Sent, 30)},
       StatusLevel::Critical, "исход неизвестен"},
      {"skipped for its content", {skipped}, StatusLevel::Ok, ""},
  };
  for (const auto& c : cases) {
    const StationStatus s = EvaluateStatus(c.rows, {}, kNow, AutoSettings{}, 60);
    EXPECT_EQ(s.level, c.level) << c.name;
    std::string reasons;
    for (const std::string& r : s.reasons) reasons += r + "\n";
    EXPECT_NE(reasons.find(c.reason), std::string::npos) << c.name << ": " << reasons;
    if (*c.reason == 0) {
      EXPECT_EQ(reasons, "") << c.name;
    }
  }
}

// Every product of [AUTO] Products of a recent ascent must be delivered or skipped for the
// status to be 0; one the journal does not hold, or that the operator cancelled, is pending.
TEST(StationStatus, EveryConfiguredProductOfRecentAscents) {
  AutoSettings a;
  a.products = {Product::TTAA, Product::BufrAB};
  JournalEntry older = Row("TTAA", DeliveryResult::Sent, 50);
  older.ascent = "14.12.2026-03.30.info";
  older.obsTime = At(2026, 12, 14, 4, 0);
  JournalEntry tooOld = Row("TTAA", DeliveryResult::Sent, 500);
  tooOld.ascent = "13.12.2026-17.30.info";
  tooOld.obsTime = At(2026, 12, 13, 18, 0);
  JournalEntry skipped = Row("BUFR-AB", DeliveryResult::Skipped, 2);
  skipped.detail = "нет данных";
  const struct {
    const char* name;
    std::vector<JournalEntry> rows;
    StatusLevel level;
    const char* reason;
  } cases[] = {
      {"both sent", {Row("BUFR-AB", DeliveryResult::Sent, 2), Row("TTAA", DeliveryResult::Sent, 3)},
       StatusLevel::Ok, ""},
      {"one sent, one skipped", {skipped, Row("TTAA", DeliveryResult::Sent, 3)}, StatusLevel::Ok, ""},
      {"one never tried", {Row("TTAA", DeliveryResult::Sent, 3)}, StatusLevel::Pending,
       "не отправлены: BUFR-AB выпуска 14.12.2026-05.30.info"},
      {"one cancelled by the operator",
       {Row("BUFR-AB", DeliveryResult::Cancelled, 2), Row("TTAA", DeliveryResult::Sent, 3)}, StatusLevel::Pending,
       "BUFR-AB выпуска 14.12.2026-05.30.info (отменён оператором)"},
      {"an earlier ascent within MaxAgeHours is looked at too",
       {Row("BUFR-AB", DeliveryResult::Sent, 2), Row("TTAA", DeliveryResult::Sent, 3), older}, StatusLevel::Pending,
       "BUFR-AB выпуска 14.12.2026-03.30.info"},
      {"an ascent past MaxAgeHours is not",
       {Row("BUFR-AB", DeliveryResult::Sent, 2), Row("TTAA", DeliveryResult::Sent, 3), tooOld}, StatusLevel::Ok, ""},
  };
  for (const auto& c : cases) {
    const StationStatus s = EvaluateStatus(c.rows, {}, kNow, a, 60);
    EXPECT_EQ(s.level, c.level) << c.name;
    std::string reasons;
    for (const std::string& r : s.reasons) reasons += r + "\n";
    EXPECT_NE(reasons.find(c.reason), std::string::npos) << c.name << ": " << reasons;
  }
}

// A settled ascent of the Src folders that the journal never heard of (no journal yet, or the
// watcher not running) is not delivered either.
TEST(StationStatus, AnAscentOnDiskWithoutRows) {
  AutoSettings a;
  a.products = {Product::TTAA};
  const std::vector<AscentOnDisk> onDisk = {{"14.12.2026-05.30.info", At(2026, 12, 14, 6, 0) + 1e-9}};
  const StationStatus none = EvaluateStatus({}, {}, kNow, a, 60, StateOfClaim, onDisk);
  EXPECT_EQ(none.level, StatusLevel::Pending);
  ASSERT_EQ(none.undelivered.size(), 1u);
  EXPECT_EQ(none.undelivered[0], "TTAA выпуска 14.12.2026-05.30.info");
  const StationStatus sent = EvaluateStatus({Row("TTAA", DeliveryResult::Sent, 3)}, {}, kNow, a, 60, StateOfClaim, onDisk);
  EXPECT_EQ(sent.level, StatusLevel::Ok);
  EXPECT_TRUE(sent.undelivered.empty());
}

// The status text names why a product was skipped, and counts the unknown outcomes.
TEST(StationStatus, TextNamesTheSkipReasonAndUnknownOutcomes) {
  JournalEntry skipped = Row("TTCC", DeliveryResult::Skipped, 4);
  skipped.detail = "нет части C в телеграмме";
  JournalEntry unknown = Row("BUFR-AB", DeliveryResult::Unknown, 3);
  const StationStatus s = EvaluateStatus({unknown, skipped}, {}, kNow, AutoSettings{}, 60);
  EXPECT_EQ(s.level, StatusLevel::Critical);
  const std::string text = StatusText(s);
  EXPECT_NE(text.find("TTCC: пропущен 14.12.26 07:56 ВСВ: нет части C в телеграмме"), std::string::npos) << text;
  EXPECT_NE(text.find("BUFR-AB: исход неизвестен"), std::string::npos) << text;
  EXPECT_NE(text.find("с неизвестным исходом: 1"), std::string::npos) << text;
  EXPECT_NE(StatusJson(s).find("\"outcome_unknown\":[{\"product\":\"BUFR-AB\""), std::string::npos);
}

}  // namespace
}  // namespace varsel
