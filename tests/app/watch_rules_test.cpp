// The watcher's rules as values: which ascents it looks at and when one has settled, what it
// does with each product from the journal's rows (the process table replaced by a lookup),
// when it wakes up, and what an ascent still being written waits for.
#include "app/watch_rules.h"

#include <gtest/gtest.h>

#include "support/moment.h"

namespace varsel {
namespace {

using test::At;

// A DateTime difference counts days, so a minute is 1/1440; the wake-up checks multiply by 86400
// for the same reason, to compare in seconds.
constexpr double kMinute = 1.0 / 1440.0;
// A fixed "now" passed into the rules, so the expected ages do not depend on when the test runs.
const DateTime kNow = At(2026, 12, 14, 8, 0);
const char kAscent[] = "14.12.2026-05.30.info";

// The parameters are not in the order of the struct's fields: the name comes last here so that it
// can default to kAscent.
AscentSeen Seen(DateTime launch, double quietSeconds, const char* name = kAscent) {
  return {name, launch, quietSeconds};
}

// Each limit is tried on both sides against 08:00. A 05:30 launch is 2.5 h old, under MaxAgeHours
// 6. One at 00:30 is 7.5 h old, past 6 but within 6 + 3 = 9, so only retries remain. One at 22:30
// the day before is 9.5 h old and ignored.
TEST(WatchRules, WhichAscentsAndWhenTheySettle) {
  AutoSettings a;  // MaxAgeHours 6, RetryHours 3, SettleSeconds 60
  struct Case {
    const char* name;
    AscentSeen seen;
    AscentStage stage;
    bool retriesOnly;
  } cases[] = {
      {"settled", Seen(At(2026, 12, 14, 5, 30), 61), AscentStage::Settled, false},
      {"still written", Seen(At(2026, 12, 14, 5, 30), 12), AscentStage::Settling, false},
      {"exactly settled", Seen(At(2026, 12, 14, 5, 30), 60), AscentStage::Settled, false},
      {"past MaxAgeHours: retries only", Seen(At(2026, 12, 14, 0, 30), 1e9), AscentStage::Settled, true},
      {"past MaxAgeHours and RetryHours", Seen(At(2026, 12, 13, 22, 30), 1e9), AscentStage::Ignored, false},
      {"no moment in the name", Seen(0, 1e9), AscentStage::Ignored, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AscentView v = ViewOfAscent(c.seen, kNow, a);
    EXPECT_EQ(v.stage, c.stage);
    EXPECT_EQ(v.retriesOnly, c.retriesOnly);
  }
  const AscentView settling = ViewOfAscent(Seen(At(2026, 12, 14, 5, 30), 12), kNow, a);
  // The 05:30 launch belongs to the 06:00 term; Row() and its callers must give the same term for
  // their rows to describe the same ascent.
  EXPECT_EQ(settling.obsTime, At(2026, 12, 14, 6, 0));
  // 60 s needed less 12 s already quiet leaves 48 s; the extra half second puts the wake-up just
  // after the limit, not on it.
  EXPECT_NEAR((settling.settlesAt - kNow) * 86400.0, 48.5, 1e-3);
  // The 12.7 s of quiet are shown as 12: the fraction is dropped, not rounded.
  EXPECT_EQ(SettlingText(Seen(At(2026, 12, 14, 5, 30), 12.7), a),
            "14.12.2026-05.30.info ещё записывается: файлы менялись 12 с назад, выпуск будет "
            "отправлен, когда они не изменятся 60 с ([AUTO] SettleSeconds)");
}

// Builds a row that matches kAscent, its term and the smtp route; each case then changes only the
// field it is about. An empty claim makes the lookup below answer Unknown.
JournalEntry Row(const char* product, DeliveryResult result, int minutesAgo, const char* claim = "") {
  JournalEntry e;
  e.time = kNow - minutesAgo * kMinute;
  e.station = "26063";
  e.ascent = kAscent;
  e.obsTime = At(2026, 12, 14, 6, 0);
  e.product = product;
  e.route = "smtp";
  e.result = result;
  e.claim = claim;
  return e;
}

TEST(WatchRules, WhatEachProductGets) {
  using S = AutoStep;
  AutoSettings a;
  a.products = {Product::TTAA};
  // Stands in for the process table. Alive or Dead settles a Sending row whatever its age; with
  // Unknown the age decides, so 0 minutes is still in progress and 5 minutes is interrupted.
  const ClaimLookup claims = [](const std::string& claim) {
    return claim == "alive" ? ClaimState::Alive : claim == "dead" ? ClaimState::Dead : ClaimState::Unknown;
  };
  JournalEntry passing = Row("TTAA", DeliveryResult::Failed, 0);
  passing.retry = true;
  JournalEntry passingMinute = Row("TTAA", DeliveryResult::Failed, 1);
  passingMinute.retry = true;
  // 200 minutes exceeds RetryHours 3 (180 minutes) although the ascent is only 150 minutes old, so
  // the limit runs from the journal row, not from the launch.
  JournalEntry passingOld = Row("TTAA", DeliveryResult::Failed, 200);
  passingOld.retry = true;
  // Differs from the passing failures in leaving retry unset, which makes the failure final.
  JournalEntry refused = Row("TTAA", DeliveryResult::Failed, 3);
  JournalEntry publication = Row("TTAA", DeliveryResult::Failed, 3);
  publication.route = "wis2";
  JournalEntry correction = Row("TTAA", DeliveryResult::Sent, 3);
  correction.bbb = "CCA";
  JournalEntry otherStation = Row("TTAA", DeliveryResult::Sent, 3);
  otherStation.station = "26064";
  struct Case {
    const char* name;
    std::vector<JournalEntry> rows;  // newest first
    S step;
  } cases[] = {
      {"never tried", {}, S::Send},
      {"sent", {Row("TTAA", DeliveryResult::Sent, 3)}, S::Done},
      {"skipped for its content", {Row("TTAA", DeliveryResult::Skipped, 3)}, S::Done},
      {"cancelled by the operator", {Row("TTAA", DeliveryResult::Cancelled, 3)}, S::Done},
      {"outcome unknown", {Row("TTAA", DeliveryResult::Unknown, 3)}, S::OutcomeUnknown},
      {"outcome unknown after a sent one",
       {Row("TTAA", DeliveryResult::Unknown, 3), Row("TTAA", DeliveryResult::Sent, 30)}, S::OutcomeUnknown},
      {"sending, its process runs (long past the stale age)", {Row("TTAA", DeliveryResult::Sending, 30, "alive")},
       S::InProgress},
      {"sending, its process died", {Row("TTAA", DeliveryResult::Sending, 0, "dead")}, S::Interrupted},
      {"sending on another machine, fresh", {Row("TTAA", DeliveryResult::Sending, 0)}, S::InProgress},
      {"sending on another machine, stale", {Row("TTAA", DeliveryResult::Sending, 5)}, S::Interrupted},
      {"passing failure just now: wait", {passing}, S::Wait},
      {"passing failure a minute ago: due", {passingMinute}, S::Send},
      {"passing failures past RetryHours", {passingOld}, S::GaveUp},
      {"refused for good", {refused}, S::Failed},
      {"a failed publication is not the delivery", {publication}, S::Send},
      {"a correction is another product", {correction}, S::Send},
      {"another station's row", {otherStation}, S::Send},
  };
  // Settled and within MaxAgeHours, so the expected step depends on the rows alone.
  const AscentSeen seen = Seen(At(2026, 12, 14, 5, 30), 600);
  const AscentView view = ViewOfAscent(seen, kNow, a);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ProductPlan> plans = PlanAscent("26063", seen, view, c.rows, kNow, a, 60, claims);
    // Must stop the case here, since plans[0] is read next.
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].decision.step, c.step);
  }
}

TEST(WatchRules, RetriesOnlyAndTheWakeUp) {
  AutoSettings a;
  a.products = {Product::TTAA, Product::BufrAB};
  // After one failure the first delay applies: 1 minute.
  a.retryMinutes = {1, 5};
  const ClaimLookup none = [](const std::string&) { return ClaimState::Unknown; };
  // Row() fills in the 05:30 ascent, so name and term are both replaced to match the 00:30 one.
  JournalEntry passing = Row("BUFR-AB", DeliveryResult::Failed, 0);
  passing.retry = true;
  passing.ascent = "14.12.2026-00.30.info";
  passing.obsTime = At(2026, 12, 14, 1, 0);
  // Past MaxAgeHours: the product never tried is not started, the failed one is retried.
  const AscentSeen old = Seen(At(2026, 12, 14, 0, 30), 1e9, "14.12.2026-00.30.info");
  const AscentView oldView = ViewOfAscent(old, kNow, a);
  const std::vector<ProductPlan> plans = PlanAscent("26063", old, oldView, {passing}, kNow, a, 60, none);
  // TTAA has no row and gets no plan at all, rather than a plan with some idle step.
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].product, Product::BufrAB);
  EXPECT_EQ(plans[0].decision.step, AutoStep::Wait);
  // The wake-up: the retry in a minute, before the rescan; an ascent settling sooner still.
  AutoSettings rescan = a;
  rescan.rescanSeconds = 300;
  // The failure is at kNow, so its retry falls due in 60 s, ahead of the 300 s rescan.
  EXPECT_NEAR((NextWake(kNow, rescan, {oldView}, plans) - kNow) * 86400.0, 60, 1e-3);
  const AscentView settling = ViewOfAscent(Seen(At(2026, 12, 14, 5, 30), 50), kNow, a);
  // 50 s quiet leaves 10 s plus the half second, which beats the retry's 60 s.
  EXPECT_NEAR((NextWake(kNow, rescan, {oldView, settling}, plans) - kNow) * 86400.0, 10.5, 1e-3);
  // With nothing pending, the rescan interval alone sets the wake-up.
  EXPECT_NEAR((NextWake(kNow, rescan, {}, {}) - kNow) * 86400.0, 300, 1e-3);
}

}  // namespace
}  // namespace varsel
