// The journal's texts: the operator's questions, the tooltip, ISO times, CSV and the listing,
// the same under the C and the Russian locale.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "journal/journal.h"
#include "util/process_claim.h"
#include "journal_fixture.h"

namespace varsel {
namespace {

using test::At;

JournalEntry Row(const char* product, DeliveryResult result, const char* nnn = "") {
  JournalEntry e;
  e.id = 1;
  e.time = At(2024, 5, 1, 5, 31, 59);  // the seconds never round the minute up
  e.station = "26063";
  e.ascent = "01.05.2024-05.30.info";
  e.obsTime = At(2024, 5, 1, 6, 0);
  e.product = product;
  e.nnn = nnn;
  e.result = result;
  return e;
}

TEST(JournalTexts, QuestionsAndTooltip) {
  struct Case {
    const char* name;
    std::string text;
    const char* want;
  } cases[] = {
      {"TEMP sent", AlreadySentQuestion(Row("TTAA", DeliveryResult::Sent)),
       "TTAA этого выпуска уже отправлен 01.05.24 05:31 ВСВ. Отправить ещё раз?"},
      {"layer sent", AlreadySentQuestion(Row("СЛОЙ", DeliveryResult::Sent)),
       "СЛОЙ этого выпуска уже отправлен 01.05.24 05:31 ВСВ. Отправить ещё раз?"},
      {"BUFR sent", AlreadySentQuestion(Row("BUFR-AB", DeliveryResult::Sent, "042")),
       "BUFR-AB этого выпуска уже отправлен 01.05.24 05:31 ВСВ (NNN 042). Отправить ещё раз?"},
      {"in progress", InProgressQuestion(Row("BUFR-ABCD", DeliveryResult::Sending)),
       "BUFR-ABCD этого выпуска уже отправляется (начато 01.05.24 05:31 ВСВ). Отправить ещё раз?"},
      {"interrupted", InterruptedNotice(Row("TTBB", DeliveryResult::Sending)),
       "Отправка TTBB этого выпуска, начатая 01.05.24 05:31 ВСВ, была прервана; дошла ли она до "
       "адресатов, неизвестно."},
      {"outcome unknown", OutcomeUnknownNotice(Row("BUFR-AB", DeliveryResult::Unknown, "017")),
       "Отправка BUFR-AB этого выпуска 01.05.24 05:31 ВСВ окончилась без ответа сервера; дошла ли "
       "она до адресатов, неизвестно."},
      {"tooltip", SentTooltip(Row("TTCC", DeliveryResult::Sent)), "Отправлено 01.05.24 05:31 ВСВ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.want);
  }
  Reservation r;
  r.finding = GuardFinding::Sent;
  r.previous = Row("TTAA", DeliveryResult::Sent);
  EXPECT_EQ(GuardText(r), cases[0].want);
  r.finding = GuardFinding::Interrupted;
  EXPECT_EQ(GuardText(r), InterruptedNotice(*r.previous));
  r.finding = GuardFinding::OutcomeUnknown;
  EXPECT_EQ(GuardText(r), OutcomeUnknownNotice(*r.previous));
}

TEST(JournalTexts, IsoTimes) {
  EXPECT_EQ(FormatIsoUtc(At(2024, 5, 1, 5, 31, 12)), "2024-05-01T05:31:12Z");
  EXPECT_EQ(FormatIsoUtc(At(1999, 12, 31, 23, 59, 59)), "1999-12-31T23:59:59Z");
  EXPECT_EQ(ParseIsoUtc("2024-02-29T00:00:00Z"), At(2024, 2, 29, 0, 0));
  for (const char* bad : {"2023-02-29T00:00:00Z", "2024-05-01 05:31:12Z", "2024-05-01T05:31:12",
                          "2024-05-01T24:00:00Z", "2024-5-01T05:31:12Z", "+024-05-01T05:31:12Z", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseIsoUtc(bad).has_value());
  }
}

std::vector<JournalEntry> AwkwardRows() {
  JournalEntry a = Row("BUFR-AB", DeliveryResult::Failed, "007");
  a.time = At(2024, 12, 31, 23, 59, 1);
  a.bbb = "CCA";
  a.heading = "IUSD01 RUMS 010600 CCA";
  a.file = "/data/send/bulletin,\"copy\".bin";
  a.sha256 = "ab";
  a.route = "smtp";
  a.recipients = "ЦГМС <gts@ugms.example>, copy@ugms.example";
  a.detail = "Сервер ответил:\r\n550 \"нет адресата\"";
  JournalEntry b = Row("СЛОЙ", DeliveryResult::Sent);
  b.route = "folder";
  b.detail = "Проверка: 1 предупреждение\nслой 850 гПа";
  JournalEntry c = Row("BUFR-ABCD", DeliveryResult::Unknown, "018");
  c.route = "wis2";
  c.messageId = "7f1c2e9a-0b44-4c36-9a54-0d6c1c1d2b3e";
  c.received = At(2024, 5, 1, 5, 33, 20);
  return {a, b, c};
}

const char kCsv[] =
    "time,station,ascent,obs_time,product,bbb,nnn,heading,file,sha256,route,recipients,result,detail,"
    "message_id,received\r\n"
    "2024-12-31T23:59:01Z,26063,01.05.2024-05.30.info,2024-05-01T06:00:00Z,BUFR-AB,CCA,007,"
    "IUSD01 RUMS 010600 CCA,\"/data/send/bulletin,\"\"copy\"\".bin\",ab,smtp,"
    "\"ЦГМС <gts@ugms.example>, copy@ugms.example\",failed,"
    "\"Сервер ответил:\r\n550 \"\"нет адресата\"\"\",,\r\n"
    "2024-05-01T05:31:59Z,26063,01.05.2024-05.30.info,2024-05-01T06:00:00Z,СЛОЙ,,,,,,folder,,sent,"
    "\"Проверка: 1 предупреждение\nслой 850 гПа\",,\r\n"
    "2024-05-01T05:31:59Z,26063,01.05.2024-05.30.info,2024-05-01T06:00:00Z,BUFR-ABCD,,018,,,,wis2,,"
    "unknown,,7f1c2e9a-0b44-4c36-9a54-0d6c1c1d2b3e,2024-05-01T05:33:20Z\r\n";

const char kText[] =
    "31.12.2024 23:59:01 ВСВ  ошибка  BUFR-AB CCA NNN 007  26063 01.05.2024-05.30.info, срок 01.05.24 06:00 ВСВ\n"
    "    заголовок: IUSD01 RUMS 010600 CCA\n"
    "    маршрут: smtp; адресаты: ЦГМС <gts@ugms.example>, copy@ugms.example\n"
    "    файл: /data/send/bulletin,\"copy\".bin\n"
    "    SHA-256: ab\n"
    "    причина: Сервер ответил:\n"
    "             550 \"нет адресата\"\n"
    "01.05.2024 05:31:59 ВСВ  отправлен  СЛОЙ  26063 01.05.2024-05.30.info, срок 01.05.24 06:00 ВСВ\n"
    "    маршрут: folder\n"
    "    замечания: Проверка: 1 предупреждение\n"
    "               слой 850 гПа\n"
    "01.05.2024 05:31:59 ВСВ  исход неизвестен  BUFR-ABCD NNN 018  26063 01.05.2024-05.30.info, срок "
    "01.05.24 06:00 ВСВ\n"
    "    маршрут: wis2\n"
    "    id сообщения: 7f1c2e9a-0b44-4c36-9a54-0d6c1c1d2b3e\n"
    "    в глобальном кэше 05:33\n";

TEST(JournalTexts, CsvAndListing) {
  EXPECT_EQ(JournalCsv(AwkwardRows()), kCsv);
  EXPECT_EQ(JournalText(AwkwardRows()), kText);
  EXPECT_EQ(JournalCsv({}),
            "time,station,ascent,obs_time,product,bbb,nnn,heading,file,sha256,route,recipients,result,detail,"
            "message_id,received\r\n");
}

// The journal window's result and detail in words: the stored names never show, a sent row's
// text is labelled as what the check found.
TEST(JournalTexts, WindowCellsAndDetail) {
  struct Case {
    DeliveryResult result;
    const char* cell;
  } cases[] = {
      {DeliveryResult::Sending, "отправляется"}, {DeliveryResult::Sent, "отправлено"},
      {DeliveryResult::Cancelled, "отменено"},   {DeliveryResult::Failed, "ошибка"},
      {DeliveryResult::Skipped, "пропущено"},    {DeliveryResult::Unknown, "исход неизвестен"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DeliveryResultName(c.result));
    JournalEntry row = Row("TTAA", c.result);
    EXPECT_EQ(JournalWindowCells(row)[6], c.cell);
    EXPECT_NE(JournalWindowDetail(row, "\n").find(std::string("Результат: ") + c.cell + "\n"),
              std::string::npos);
  }
  const std::vector<JournalEntry> rows = AwkwardRows();
  EXPECT_NE(JournalWindowDetail(rows[0], "\n").find("Причина: Сервер ответил:"), std::string::npos);
  EXPECT_NE(JournalWindowDetail(rows[1], "\n").find("Замечания: Проверка: 1 предупреждение"),
            std::string::npos);
  const std::string unknown = JournalWindowDetail(rows[2], "\r\n");
  EXPECT_NE(unknown.find("NNN: 018\r\n"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("В глобальном кэше: 2024-05-01T05:33:20Z\r\n"), std::string::npos) << unknown;
}

// Which rows the journal window marks and how: failures red; an unknown outcome and a "sending"
// row that is no longer being sent amber, with «прервано» for the latter; a send still under
// way (its process runs, or it is young without a claim of this machine) and every settled
// result plain.
TEST(JournalTexts, WindowMarksFailuresAndAttemptsOfUnknownFate) {
  const std::string own = ProcessClaim();
  const std::string ended = own.substr(0, own.rfind('/')) + "/1";  // a reused process id
  const std::string otherMachine = "another-host.invalid/4242/1";
  constexpr int kStale = 60;
  const DateTime started = At(2024, 5, 1, 5, 31, 59);
  struct Case {
    const char* name;
    DeliveryResult result;
    std::string claim;
    int age;  // seconds from the row's time to "now"
    JournalRowMark mark;
    std::optional<uint32_t> background;
    const char* words;
  } cases[] = {
      {"failed", DeliveryResult::Failed, "", 5, JournalRowMark::Failed, 0xFFCDCD, "ошибка"},
      {"outcome unknown", DeliveryResult::Unknown, "", 5, JournalRowMark::Uncertain, 0xFFDC96,
       "исход неизвестен"},
      {"sending, its process ended", DeliveryResult::Sending, ended, 1, JournalRowMark::Uncertain,
       0xFFDC96, "прервано"},
      {"sending, no claim, past the stale age", DeliveryResult::Sending, "", kStale + 1,
       JournalRowMark::Uncertain, 0xFFDC96, "прервано"},
      {"sending, another machine's, past the stale age", DeliveryResult::Sending, otherMachine,
       kStale * 5, JournalRowMark::Uncertain, 0xFFDC96, "прервано"},
      {"sending, no claim, at the stale age", DeliveryResult::Sending, "", kStale,
       JournalRowMark::Plain, std::nullopt, "отправляется"},
      {"sending, this process, long past the stale age", DeliveryResult::Sending, own, kStale * 10,
       JournalRowMark::Plain, std::nullopt, "отправляется"},
      {"sent", DeliveryResult::Sent, "", 5, JournalRowMark::Plain, std::nullopt, "отправлено"},
      {"cancelled", DeliveryResult::Cancelled, "", 5, JournalRowMark::Plain, std::nullopt, "отменено"},
      {"skipped", DeliveryResult::Skipped, "", 5, JournalRowMark::Plain, std::nullopt, "пропущено"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalEntry row = Row("TTAA", c.result);
    row.time = started;
    row.claim = c.claim;
    const JournalRowLook look = JournalWindowLook(row, started + c.age / 86400.0, kStale);
    EXPECT_EQ(look.mark, c.mark);
    EXPECT_EQ(look.background, c.background);
    EXPECT_EQ(look.result, c.words);
    EXPECT_NE(JournalWindowDetail(row, "\n", look.result).find(std::string("Результат: ") + c.words + "\n"),
              std::string::npos);
  }
}

// Puts the whole process (C and C++ global locale) into a locale for the test's duration.
class ProcessLocale {
 public:
  explicit ProcessLocale(const char* name) : old_(std::locale()) { std::locale::global(std::locale(name)); }
  ~ProcessLocale() { std::locale::global(old_); }

 private:
  std::locale old_;
};

TEST(JournalTexts, SameUnderTheRussianLocale) {
  std::unique_ptr<ProcessLocale> ru;
  try {
    ru = std::make_unique<ProcessLocale>("ru_RU.UTF-8");
  } catch (const std::runtime_error&) {
    FAIL() << "locale ru_RU.UTF-8 is not generated on this machine; scripts/deps.sh generates it";
  }
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");  // the locale really is in force
  EXPECT_EQ(JournalCsv(AwkwardRows()), kCsv);
  EXPECT_EQ(JournalText(AwkwardRows()), kText);
  EXPECT_EQ(AlreadySentQuestion(Row("BUFR-AB", DeliveryResult::Sent, "042")),
            "BUFR-AB этого выпуска уже отправлен 01.05.24 05:31 ВСВ (NNN 042). Отправить ещё раз?");
  EXPECT_EQ(FormatIsoUtc(At(2024, 5, 1, 5, 31, 12)), "2024-05-01T05:31:12Z");
  EXPECT_EQ(ParseIsoUtc("2024-05-01T05:31:12Z"), At(2024, 5, 1, 5, 31, 12));
}

}  // namespace
}  // namespace varsel
