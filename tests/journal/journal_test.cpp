// The journal on real SQLite files: a row's round trip, the duplicate rules, completing,
// listing, the per-product marks of the send buttons.
#include "journal/journal.h"
#include "util/process_claim.h"

#include <gtest/gtest.h>

#include "journal/sha256.h"
#include "journal_fixture.h"
#include "support/test_support.h"
#include "util/error.h"

namespace varsel {
namespace {

using test::At;
using test::Attempt;
using test::PlusSeconds;

constexpr int kStale = 60;  // the mail timeout the tests pass

TEST(JournalRow, RoundTripKeepsEveryFieldAndStoresUtf8) {
  test::TempDir dir;
  const std::string path = dir / "journal.sqlite";
  const std::string bulletin = dir / "A_IUSD01RUMS010600_C_RUMS_20240501060000.bin";
  test::WriteBytes(bulletin, "BUFR bytes");

  DeliveryAttempt a = Attempt(Product::BufrAB, "CCA", "Выпуск 01.05.info");
  a.heading = Win1251("IUSD01 RUMS 010600 CCA");
  a.route = "smtp";
  a.recipients = {Win1251("ЦГМС <gts@ugms.example>"), "copy@ugms.example"};
  const DateTime started = At(2024, 5, 1, 5, 31, 12);
  const DateTime ended = At(2024, 5, 1, 5, 31, 40);
  {
    Journal j = Journal::Open(path);
    Reservation r = j.Reserve(a, started, kStale);
    ASSERT_TRUE(r.reserved());
    EXPECT_EQ(r.finding, GuardFinding::Clear);
    EXPECT_EQ(j.List().at(0).result, DeliveryResult::Sending);
    EXPECT_EQ(j.List().at(0).time, started);

    DeliveryOutcome o;
    o.result = DeliveryResult::Sent;
    o.nnn = "042";
    o.file = bulletin;
    o.sha256 = Sha256OfFile(bulletin);
    j.Complete(r.id, o, ended);
  }

  Journal j = Journal::Open(path);  // what another process would see
  const std::vector<JournalEntry> rows = j.List();
  ASSERT_EQ(rows.size(), 1u);
  const JournalEntry& e = rows[0];
  EXPECT_EQ(e.time, ended);
  EXPECT_EQ(e.station, "26063");
  EXPECT_EQ(e.ascent, "Выпуск 01.05.info");
  EXPECT_EQ(e.obsTime, At(2024, 5, 1, 6, 0));
  EXPECT_EQ(e.product, "BUFR-AB");
  EXPECT_EQ(e.bbb, "CCA");
  EXPECT_EQ(e.nnn, "042");
  EXPECT_EQ(e.heading, "IUSD01 RUMS 010600 CCA");
  EXPECT_EQ(e.file, bulletin);
  EXPECT_EQ(e.sha256, Sha256Hex("BUFR bytes"));
  EXPECT_EQ(e.route, "smtp");
  EXPECT_EQ(e.recipients, "ЦГМС <gts@ugms.example>, copy@ugms.example");
  EXPECT_EQ(e.result, DeliveryResult::Sent);
  EXPECT_EQ(e.detail, "");

  // Stored as UTF-8 text with ISO times, as the sqlite3 shell shows it.
  EXPECT_EQ(test::QueryText(path, "SELECT recipients FROM deliveries"),
            "ЦГМС <gts@ugms.example>, copy@ugms.example");
  EXPECT_EQ(test::QueryText(path, "SELECT time || ' ' || obs_time FROM deliveries"),
            "2024-05-01T05:31:40Z 2024-05-01T06:00:00Z");
  EXPECT_EQ(test::QueryText(path, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(test::QueryText(path, "PRAGMA user_version"), "3");
}

TEST(JournalRow, FailedOutcomeKeepsTheFailureTextAndFieldsFromReserve) {
  test::TempDir dir;
  Journal j = Journal::Open(dir / "journal.sqlite");
  Reservation r = j.Reserve(Attempt(), At(2024, 5, 1, 5, 31), kStale);
  DeliveryOutcome o;
  o.result = DeliveryResult::Failed;
  o.detail = "Сервер отказал: 550 5.1.1 нет такого адресата\nписьмо не ушло";
  j.Complete(r.id, o, At(2024, 5, 1, 5, 32));
  const JournalEntry e = j.List().at(0);
  EXPECT_EQ(e.result, DeliveryResult::Failed);
  EXPECT_EQ(e.detail, o.detail);
  EXPECT_EQ(e.heading, "USRS01 RUMS 010600");  // an empty outcome field keeps the reserved one
  EXPECT_EQ(e.nnn, "");
}

TEST(JournalRow, CompleteRefusesARowThatIsNotSendingAndASendingOutcome) {
  test::TempDir dir;
  const std::string path = dir / "journal.sqlite";
  Journal j = Journal::Open(path);
  Reservation r = j.Reserve(Attempt(), At(2024, 5, 1, 5, 31), kStale);
  j.Complete(r.id, {}, At(2024, 5, 1, 5, 32));
  try {
    j.Complete(r.id, {}, At(2024, 5, 1, 5, 33));
    FAIL() << "a completed row was completed again";
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
    EXPECT_EQ(e.text(), "Не удалось записать журнал отправок " + path + ": нет незавершённой записи " +
                            std::to_string(r.id) + ".");
  }
  EXPECT_THROW(j.Complete(r.id + 100, {}, At(2024, 5, 1, 5, 33)), VarselError);
  DeliveryOutcome sending;
  sending.result = DeliveryResult::Sending;
  Reservation r2 = j.Reserve(Attempt(Product::TTBB), At(2024, 5, 1, 5, 31), kStale);
  EXPECT_THROW(j.Complete(r2.id, sending, At(2024, 5, 1, 5, 33)), VarselError);
  EXPECT_EQ(j.List(JournalFilter{.product = Product::TTBB}).at(0).result, DeliveryResult::Sending);
}

// The nnn column holds a number only for a row that used it: a number given back with a
// failure, a cancel or a skip is not stored; one that may have left (unknown) is.
TEST(JournalRow, NnnIsKeptOnlyWhereTheNumberWasUsed) {
  test::TempDir dir;
  Journal j = Journal::Open(dir / "journal.sqlite");
  struct Case {
    DeliveryResult result;
    const char* nnn;
  } cases[] = {
      {DeliveryResult::Sent, "017"},   {DeliveryResult::Unknown, "017"}, {DeliveryResult::Failed, ""},
      {DeliveryResult::Cancelled, ""}, {DeliveryResult::Skipped, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DeliveryResultName(c.result));
    Reservation r = j.Reserve(Attempt(Product::BufrAB), At(2024, 5, 1, 5, 31), kStale, true);
    DeliveryOutcome o;
    o.result = c.result;
    o.nnn = "017";
    j.Complete(r.id, o, At(2024, 5, 1, 5, 32));
    EXPECT_EQ(j.List().at(0).id, r.id);
    EXPECT_EQ(j.List().at(0).nnn, c.nnn);
    EXPECT_EQ(j.List().at(0).result, c.result);
  }
}

// A publication's message id is written with its row, or when its outcome is known, and read
// back; the Global Cache's receipt marks the row once.
TEST(JournalRow, MessageIdAndReceipt) {
  test::TempDir dir;
  const std::string path = dir / "journal.sqlite";
  Journal j = Journal::Open(path);
  DeliveryAttempt a = Attempt(Product::BufrAB);
  a.route = "wis2";
  a.messageId = "5b0c6c1e-7f0e-4a0d-9e0e-2f3c9c9a1e01";
  Reservation first = j.Reserve(a, At(2024, 5, 1, 5, 31), kStale);
  DeliveryOutcome failed;
  failed.result = DeliveryResult::Failed;
  failed.retry = true;
  j.Complete(first.id, failed, At(2024, 5, 1, 5, 32));
  EXPECT_EQ(j.List().at(0).messageId, a.messageId);  // an outcome without an id keeps the row's

  Reservation second = j.Reserve(Attempt(Product::BufrABCD), At(2024, 5, 1, 5, 33), kStale);
  DeliveryOutcome sent;
  sent.messageId = "0d8f5b3a-1c2d-4e5f-8a9b-0c1d2e3f4a5b";
  j.Complete(second.id, sent, At(2024, 5, 1, 5, 34));
  const JournalEntry published = j.List().at(0);
  EXPECT_EQ(published.messageId, sent.messageId);
  EXPECT_FALSE(published.received.has_value());

  EXPECT_TRUE(j.MarkReceived(second.id, At(2024, 5, 1, 5, 36, 10)));
  EXPECT_FALSE(j.MarkReceived(second.id, At(2024, 5, 1, 5, 50)));  // a repeat changes nothing
  EXPECT_FALSE(j.MarkReceived(second.id + 100, At(2024, 5, 1, 5, 50)));
  EXPECT_EQ(j.List().at(0).received, At(2024, 5, 1, 5, 36, 10));
  EXPECT_EQ(test::QueryText(path, "SELECT received FROM deliveries WHERE product = 'BUFR-ABCD'"),
            "2024-05-01T05:36:10Z");
  EXPECT_FALSE(j.List().at(1).received.has_value());
}

// The publication queue's take: only the row the worker chose, while it is still the latest
// publication of its product, and with the message id it announced.
TEST(JournalRow, ClaimPublicationTakesOnlyTheQueuedRowOnce) {
  test::TempDir dir;
  Journal j = Journal::Open(dir / "journal.sqlite");
  DeliveryAttempt delivery = Attempt(Product::BufrAB);
  Reservation sent = j.Reserve(delivery, At(2024, 5, 1, 5, 31), kStale);
  j.Complete(sent.id, {}, At(2024, 5, 1, 5, 31));
  DeliveryAttempt publication = delivery;
  publication.route = "wis2";
  publication.messageId = "first-id";
  Reservation first = j.Reserve(publication, At(2024, 5, 1, 5, 32), kStale, true);
  DeliveryOutcome failed;
  failed.result = DeliveryResult::Failed;
  failed.retry = true;
  j.Complete(first.id, failed, At(2024, 5, 1, 5, 32));

  DeliveryAttempt retry = publication;
  retry.messageId.clear();  // the id comes from the queued row
  const int64_t taken = j.ClaimPublication(retry, first.id, At(2024, 5, 1, 5, 40));
  ASSERT_NE(taken, 0);
  EXPECT_EQ(j.List().at(0).id, taken);
  EXPECT_EQ(j.List().at(0).messageId, "first-id");
  EXPECT_EQ(j.List().at(0).result, DeliveryResult::Sending);
  // A second worker that saw the same failed row finds it taken.
  EXPECT_EQ(j.ClaimPublication(retry, first.id, At(2024, 5, 1, 5, 40)), 0);
  // The delivery's own row is never a queued publication.
  EXPECT_EQ(j.ClaimPublication(retry, sent.id, At(2024, 5, 1, 5, 40)), 0);
  EXPECT_EQ(test::RowCount(dir / "journal.sqlite"), 3);
}

// One earlier row of the journal, written through the journal itself.
struct Prior {
  Product product = Product::TTAA;
  const char* bbb = "";
  std::optional<DeliveryResult> result;  // none: left "sending"
  int ageSeconds = 600;                  // how long before the new attempt it started
  const char* ascent = "01.05.2024-05.30.info";
  int obsHourShift = 0;
};

TEST(DuplicateGuard, Rules) {
  using R = DeliveryResult;
  using F = GuardFinding;
  struct Row {
    const char* name;
    std::vector<Prior> prior;
    const char* bbb;  // of the new attempt (TTAA)
    bool force;
    F finding;
    bool reserved;
    int previousIndex;  // which prior row is reported, -1 none
  } rows[] = {
      {"empty journal", {}, "", false, F::Clear, true, -1},
      {"sent, same BBB (none)", {{.result = R::Sent}}, "", false, F::Sent, false, 0},
      {"sent, same BBB CCA", {{.bbb = "CCA", .result = R::Sent}}, "CCA", false, F::Sent, false, 0},
      {"sent without BBB, now CCA", {{.result = R::Sent}}, "CCA", false, F::Clear, true, -1},
      {"sent CCA, now CCB", {{.bbb = "CCA", .result = R::Sent}}, "CCB", false, F::Clear, true, -1},
      {"sent CCA, now none", {{.bbb = "CCA", .result = R::Sent}}, "", false, F::Clear, true, -1},
      {"failed does not block", {{.result = R::Failed}}, "", false, F::Clear, true, -1},
      {"cancelled does not block", {{.result = R::Cancelled}}, "", false, F::Clear, true, -1},
      {"sending fresh", {{.ageSeconds = 30}}, "", false, F::InProgress, false, 0},
      {"sending exactly the stale age", {{.ageSeconds = kStale}}, "", false, F::InProgress, false, 0},
      // Whether an interrupted send left is unknown: only a forced attempt follows it.
      {"sending stale: interrupted, refused", {{.ageSeconds = kStale + 1}}, "", false, F::Interrupted, false, 0},
      {"force past interrupted", {{.ageSeconds = kStale + 1}}, "", true, F::Interrupted, true, 0},
      {"stale sending followed by a failure",
       {{.ageSeconds = 900}, {.result = R::Failed, .ageSeconds = 300}}, "", false, F::Clear, true, -1},
      {"sent earlier, then a fresh resend",
       {{.result = R::Sent, .ageSeconds = 900}, {.ageSeconds = 10}}, "", false, F::InProgress, false, 1},
      {"latest sent of several",
       {{.result = R::Sent, .ageSeconds = 900}, {.result = R::Sent, .ageSeconds = 300}}, "", false, F::Sent,
       false, 1},
      {"other product sent", {{.product = Product::TTBB, .result = R::Sent}}, "", false, F::Clear, true, -1},
      {"other ascent sent", {{.result = R::Sent, .ascent = "02.05.2024-05.30.info"}}, "", false, F::Clear,
       true, -1},
      {"same name, other observation time", {{.result = R::Sent, .obsHourShift = 24}}, "", false, F::Clear,
       true, -1},
      {"force past sent", {{.result = R::Sent}}, "", true, F::Sent, true, 0},
      {"force past sending", {{.ageSeconds = 5}}, "", true, F::InProgress, true, 0},
      // An attempt whose outcome is not known may have left: it blocks as an interrupted one.
      {"outcome unknown, refused", {{.result = R::Unknown}}, "", false, F::OutcomeUnknown, false, 0},
      {"force past outcome unknown", {{.result = R::Unknown}}, "", true, F::OutcomeUnknown, true, 0},
      {"outcome unknown after a sent one",
       {{.result = R::Sent, .ageSeconds = 900}, {.result = R::Unknown, .ageSeconds = 300}}, "", false,
       F::OutcomeUnknown, false, 1},
      {"outcome unknown, then a forced send that failed",
       {{.result = R::Unknown, .ageSeconds = 900}, {.result = R::Failed, .ageSeconds = 300}}, "", false,
       F::Clear, true, -1},
      {"outcome unknown of another BBB", {{.bbb = "CCA", .result = R::Unknown}}, "", false, F::Clear, true,
       -1},
  };
  const DateTime now = At(2024, 5, 1, 7, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    const std::string path = dir / "journal.sqlite";
    Journal j = Journal::Open(path);
    std::vector<int64_t> ids;
    for (const Prior& p : row.prior) {
      DeliveryAttempt a = Attempt(p.product, p.bbb, p.ascent);
      a.obsTime += p.obsHourShift / 24.0;
      const DateTime started = PlusSeconds(now, -p.ageSeconds);
      Reservation r = j.Reserve(a, started, kStale, /*force=*/true);
      ASSERT_TRUE(r.reserved());
      ids.push_back(r.id);
      if (p.result) {
        DeliveryOutcome o;
        o.result = *p.result;
        o.nnn = "017";
        j.Complete(r.id, o, started);
      }
    }
    const int before = test::RowCount(path);
    Reservation r = j.Reserve(Attempt(Product::TTAA, row.bbb), now, kStale, row.force);
    EXPECT_EQ(r.finding, row.finding);
    EXPECT_EQ(r.reserved(), row.reserved);
    EXPECT_EQ(test::RowCount(path), before + (row.reserved ? 1 : 0));
    if (row.previousIndex < 0) {
      EXPECT_FALSE(r.previous.has_value());
      EXPECT_EQ(GuardText(r), "");
    } else {
      ASSERT_TRUE(r.previous.has_value());
      EXPECT_EQ(r.previous->id, ids[static_cast<size_t>(row.previousIndex)]);
      EXPECT_NE(GuardText(r), "");
    }
    if (r.reserved()) {
      const JournalEntry mine = j.List().at(0);
      EXPECT_EQ(mine.id, r.id);
      EXPECT_EQ(mine.result, DeliveryResult::Sending);
      EXPECT_EQ(mine.time, now);
    }
  }
}

TEST(JournalList, NewestFirstWithFilters) {
  test::TempDir dir;
  Journal j = Journal::Open(dir / "journal.sqlite");
  struct Sent {
    Product product;
    const char* ascent;
    DateTime when;
  } sent[] = {
      {Product::TTAA, "30.04.2024-17.30.info", At(2024, 4, 30, 17, 40)},
      {Product::TTAA, "01.05.2024-05.30.info", At(2024, 5, 1, 5, 40)},
      {Product::Layer, "01.05.2024-05.30.info", At(2024, 5, 1, 5, 42)},
      {Product::BufrABCD, "01.05.2024-05.30.info", At(2024, 5, 1, 6, 50)},
  };
  for (const Sent& s : sent) {
    Reservation r = j.Reserve(Attempt(s.product, "", s.ascent), s.when, kStale);
    j.Complete(r.id, {}, s.when);
  }
  auto products = [](const std::vector<JournalEntry>& rows) {
    std::string out;
    for (const JournalEntry& e : rows) out += e.product + "@" + FormatIsoUtc(e.time).substr(11, 5) + " ";
    return out;
  };
  EXPECT_EQ(products(j.List()), "BUFR-ABCD@06:50 СЛОЙ@05:42 TTAA@05:40 TTAA@17:40 ");
  EXPECT_EQ(products(j.List({.since = At(2024, 5, 1, 0, 0)})), "BUFR-ABCD@06:50 СЛОЙ@05:42 TTAA@05:40 ");
  EXPECT_EQ(products(j.List({.since = At(2024, 5, 1, 5, 42)})), "BUFR-ABCD@06:50 СЛОЙ@05:42 ");
  EXPECT_EQ(products(j.List({.ascent = "30.04.2024-17.30.info"})), "TTAA@17:40 ");
  EXPECT_EQ(products(j.List({.product = Product::TTAA})), "TTAA@05:40 TTAA@17:40 ");
  EXPECT_EQ(products(j.List({.since = At(2024, 5, 1, 0, 0), .product = Product::TTAA})), "TTAA@05:40 ");
  EXPECT_EQ(products(j.List({.product = Product::TTDD})), "");
}

TEST(JournalList, LastSentPerProductOfAnAscent) {
  test::TempDir dir;
  Journal j = Journal::Open(dir / "journal.sqlite");
  auto send = [&](Product p, const char* bbb, DateTime when, DeliveryResult result,
                  const std::string& ascent = "01.05.2024-05.30.info") {
    Reservation r = j.Reserve(Attempt(p, bbb, ascent), when, kStale, true);
    DeliveryOutcome o;
    o.result = result;
    j.Complete(r.id, o, when);
  };
  send(Product::TTAA, "", At(2024, 5, 1, 5, 40), DeliveryResult::Sent);
  send(Product::TTAA, "CCA", At(2024, 5, 1, 6, 10), DeliveryResult::Sent);
  send(Product::TTAA, "CCB", At(2024, 5, 1, 6, 20), DeliveryResult::Failed);
  send(Product::TTBB, "", At(2024, 5, 1, 5, 41), DeliveryResult::Cancelled);
  send(Product::TTCC, "", At(2024, 5, 1, 5, 43), DeliveryResult::Sent, "30.04.2024-17.30.info");
  j.Reserve(Attempt(Product::TTDD), At(2024, 5, 1, 5, 44), kStale);  // still sending

  const auto last = j.LastSent("26063", "01.05.2024-05.30.info", At(2024, 5, 1, 6, 0));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last.at(Product::TTAA).bbb, "CCA");
  EXPECT_EQ(SentTooltip(last.at(Product::TTAA)), "Отправлено 01.05.24 06:10 ВСВ");
  EXPECT_TRUE(j.LastSent("26063", "01.05.2024-05.30.info", At(2024, 5, 1, 12, 0)).empty());
  EXPECT_TRUE(j.LastSent("26064", "01.05.2024-05.30.info", At(2024, 5, 1, 6, 0)).empty());
}

TEST(Sha256, KnownDigestsAndMissingFile) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  test::TempDir dir;
  EXPECT_THROW(Sha256OfFile(dir / "absent.bin"), VarselError);
}

// A journal of the first schema (no claims, no "skipped") is brought up in place: its rows keep
// every field, and the new result and the claim can be written beside them.
TEST(JournalSchema, VersionOneRowsSurviveTheUpgrade) {
  test::TempDir dir;
  const std::string path = dir / "journal.sqlite";
  {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE deliveries (id INTEGER PRIMARY KEY, time TEXT NOT NULL, station TEXT NOT "
                 "NULL, ascent TEXT NOT NULL, obs_time TEXT NOT NULL, product TEXT NOT NULL, bbb TEXT NOT "
                 "NULL DEFAULT '', nnn TEXT NOT NULL DEFAULT '', heading TEXT NOT NULL DEFAULT '', file "
                 "TEXT NOT NULL DEFAULT '', sha256 TEXT NOT NULL DEFAULT '', route TEXT NOT NULL DEFAULT "
                 "'', recipients TEXT NOT NULL DEFAULT '', result TEXT NOT NULL CHECK (result IN "
                 "('sending', 'sent', 'cancelled', 'failed')), detail TEXT NOT NULL DEFAULT '');"
                 "INSERT INTO deliveries (time, station, ascent, obs_time, product, nnn, route, result, "
                 "detail) VALUES ('2024-05-01T05:31:12Z', '26063', '01.05.2024-05.30.info', "
                 "'2024-05-01T06:00:00Z', 'BUFR-AB', '017', 'smtp', 'failed', 'Ошибка отправки');"
                 "PRAGMA user_version = 1",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  Journal j = Journal::Open(path);
  EXPECT_EQ(test::QueryText(path, "PRAGMA user_version"), "3");
  const JournalEntry old = j.List().at(0);
  EXPECT_EQ(old.product, "BUFR-AB");
  EXPECT_EQ(old.nnn, "");  // a failed send gave its number back: not the row's
  EXPECT_EQ(old.detail, "Ошибка отправки");
  EXPECT_EQ(old.result, DeliveryResult::Failed);
  EXPECT_EQ(old.claim, "");
  DeliveryAttempt a = Attempt(Product::TTCC);
  a.claim = "host/1/2";
  Reservation r = j.Reserve(a, At(2024, 5, 1, 5, 40), 60);
  DeliveryOutcome skipped;
  skipped.result = DeliveryResult::Skipped;
  skipped.detail = "нет данных выше 100 гПа";
  j.Complete(r.id, skipped, At(2024, 5, 1, 5, 40));
  const JournalEntry mine = j.List(JournalFilter{.product = Product::TTCC}).at(0);
  EXPECT_EQ(mine.result, DeliveryResult::Skipped);
  EXPECT_EQ(mine.claim, "host/1/2");
}

// A journal of the second schema is brought up in place: every row and watcher is kept, the
// new columns start empty, and a number that a failed or skipped row held (it was given back)
// is no longer the row's.
TEST(JournalSchema, VersionTwoRowsSurviveTheUpgrade) {
  test::TempDir dir;
  const std::string path = dir / "journal.sqlite";
  {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(
                  db,
                  "CREATE TABLE deliveries (id INTEGER PRIMARY KEY, time TEXT NOT NULL, station TEXT NOT "
                  "NULL, ascent TEXT NOT NULL, obs_time TEXT NOT NULL, product TEXT NOT NULL, bbb TEXT NOT "
                  "NULL DEFAULT '', nnn TEXT NOT NULL DEFAULT '', heading TEXT NOT NULL DEFAULT '', file "
                  "TEXT NOT NULL DEFAULT '', sha256 TEXT NOT NULL DEFAULT '', route TEXT NOT NULL DEFAULT "
                  "'', recipients TEXT NOT NULL DEFAULT '', result TEXT NOT NULL CHECK (result IN "
                  "('sending', 'sent', 'cancelled', 'failed', 'skipped')), detail TEXT NOT NULL DEFAULT "
                  "'', claim TEXT NOT NULL DEFAULT '', retry INTEGER NOT NULL DEFAULT 0);"
                  "CREATE TABLE watchers (claim TEXT PRIMARY KEY, started TEXT NOT NULL, last_scan TEXT "
                  "NOT NULL, stopped INTEGER NOT NULL DEFAULT 0);"
                  "INSERT INTO deliveries (time, station, ascent, obs_time, product, nnn, route, result, "
                  "detail, claim, retry) VALUES "
                  "('2024-05-01T05:31:12Z', '26063', '01.05.2024-05.30.info', '2024-05-01T06:00:00Z', "
                  "'BUFR-AB', '017', 'smtp', 'sent', '', 'host/1/2', 0),"
                  "('2024-05-01T05:35:00Z', '26063', '01.05.2024-05.30.info', '2024-05-01T06:00:00Z', "
                  "'BUFR-ABCD', '018', 'smtp', 'failed', 'Ошибка отправки', 'host/1/2', 1),"
                  "('2024-05-01T05:36:00Z', '26063', '01.05.2024-05.30.info', '2024-05-01T06:00:00Z', "
                  "'BUFR-ВР', '018', 'smtp', 'skipped', 'нет данных', '', 0);"
                  "INSERT INTO watchers VALUES ('host/9/9', '2024-05-01T05:00:00Z', "
                  "'2024-05-01T05:40:00Z', 0);"
                  "PRAGMA user_version = 2",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  Journal j = Journal::Open(path);
  EXPECT_EQ(test::QueryText(path, "PRAGMA user_version"), "3");
  const std::vector<JournalEntry> rows = j.List();
  ASSERT_EQ(rows.size(), 3u);
  struct Want {
    const char* product;
    DeliveryResult result;
    const char* nnn;
    const char* detail;
    bool retry;
  } want[] = {
      {"BUFR-ВР", DeliveryResult::Skipped, "", "нет данных", false},
      {"BUFR-ABCD", DeliveryResult::Failed, "", "Ошибка отправки", true},
      {"BUFR-AB", DeliveryResult::Sent, "017", "", false},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(want[i].product);
    EXPECT_EQ(rows[i].product, want[i].product);
    EXPECT_EQ(rows[i].result, want[i].result);
    EXPECT_EQ(rows[i].nnn, want[i].nnn);
    EXPECT_EQ(rows[i].detail, want[i].detail);
    EXPECT_EQ(rows[i].retry, want[i].retry);
    EXPECT_EQ(rows[i].messageId, "");
    EXPECT_FALSE(rows[i].received.has_value());
  }
  EXPECT_EQ(rows[2].claim, "host/1/2");
  ASSERT_EQ(j.Watchers().size(), 1u);
  EXPECT_EQ(j.Watchers()[0].lastScan, At(2024, 5, 1, 5, 40));
  // The new result can be written beside the old rows.
  Reservation r = j.Reserve(Attempt(Product::TTAA), At(2024, 5, 1, 5, 41), kStale);
  DeliveryOutcome unknown;
  unknown.result = DeliveryResult::Unknown;
  j.Complete(r.id, unknown, At(2024, 5, 1, 5, 42));
  EXPECT_EQ(j.List().at(0).result, DeliveryResult::Unknown);
}

// A claim of this machine whose process is gone: this process's id with another start, as a
// reused process id would look.
std::string EndedProcessClaim() {
  const std::string own = ProcessClaim();
  return own.substr(0, own.rfind('/')) + "/1";
}

// A "sending" row's claim decides at once, whatever the row's age: this process runs (a long
// send in progress), a process that ended left it interrupted.
TEST(DuplicateGuard, ClaimOfTheSendingProcess) {
  test::TempDir dir;
  const std::string path = dir / "journal.sqlite";
  Journal j = Journal::Open(path);
  const DateTime now = At(2024, 5, 1, 7, 0);
  struct Row {
    const char* name;
    Product product;
    std::string claim;
    int ageSeconds;
    GuardFinding finding;
  } rows[] = {
      {"this process, long past the stale age", Product::TTAA, ProcessClaim(), kStale * 10,
       GuardFinding::InProgress},
      {"an ended process, just started", Product::TTBB, EndedProcessClaim(), 1,
       GuardFinding::Interrupted},
      {"another machine: by age", Product::TTCC, "elsewhere/1/1", 1, GuardFinding::InProgress},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DeliveryAttempt a = Attempt(row.product);
    a.claim = row.claim;
    ASSERT_TRUE(j.Reserve(a, PlusSeconds(now, -row.ageSeconds), kStale).reserved());
    const Reservation r = j.Reserve(Attempt(row.product), now, kStale);
    EXPECT_EQ(r.finding, row.finding);
    EXPECT_FALSE(r.reserved());
  }
}

}  // namespace
}  // namespace varsel
