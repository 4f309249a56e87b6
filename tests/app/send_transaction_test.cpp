// The send transaction on a real journal and ASCVAR.CNF, with the mail client and the product
// run replaced: each outcome gives its row, its retry and its NNN; an outcome unknown blocks
// the product as an interrupted send does; the states end where they should.
#include "app/desk.h"

#include <gtest/gtest.h>

#include "mail/mapi.h"
#include "support/fixed_clock.h"
#include "support/moment.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/cp1251.h"
#include "util/inifile.h"

namespace varsel {
namespace {

using test::WriteBytes;

// A station whose BUFR goes by smtp to a mail client that answers what the test says.
struct Station {
  explicit Station(DeskPolicy policy = {}) : desk(dir.path(), dialogs, clock, policy) {
    WriteBytes(dir / "OSTREL.CNF",
               Win1251("[Station]\r\nStationInd=26063\r\nARVK=1\r\n[OPTIONS]\r\nSrc=" + dir.path() +
                       "ascents\r\n"));
    WriteBytes(dir / "ASCVAR.CNF", "[Ascent]\r\nRaRa=2\r\n[BUFR]\r\nNNN=41\r\n");
    const DeskStart start = desk.Start();
    EXPECT_TRUE(start.ok);
    radiosonde = start.raRaSelected;
    desk.settings().MailClient = "smtp";
    EXPECT_TRUE(desk.TakeAscent(dir / "ascents/14.12.2026-05.30.info"));
    desk.dispatcher().makeBufrProduct = [this](const BufrRequest& request, SoundingRecord&,
                                               OperatorDialogs&, const Clock&) {
      BufrProduct product;
      product.path = dir / ("A_" + request.envelope.BufrSeqNum + ".bin");
      WriteBytes(product.path, "BUFR" + request.envelope.BufrSeqNum + "7777");
      product.heading = "IUKA01 RUMS 140600";
      product.ready = true;
      return product;
    };
    desk.dispatcher().sendMail = [this](const std::string&, const std::string&,
                                        const std::vector<std::string>*,
                                        const std::vector<std::string>*,
                                        const std::vector<std::string>&,
                                        const std::vector<std::string>*, bool, const MailSession&) {
      ++mails;
      return MailResult{failure};
    };
  }
  DeskOutcome Send(Product product = Product::BufrAB) {
    SendRequest r;
    r.product = product;
    r.radiosondePosition = radiosonde;
    return desk.Send(r);
  }
  std::vector<JournalEntry> Rows() { return desk.OpenJournal()->List(); }
  long long FileNnn() { return IniFile(dir / "ASCVAR.CNF").ReadInteger("BUFR", "NNN", -1); }

  test::TempDir dir;
  ScriptedDialogs dialogs;
  FixedClock clock{test::At(2026, 12, 14, 6, 10)};
  Desk desk;
  std::optional<VarselError> failure;  // what the mail client answers; none: sent
  int mails = 0;
  int radiosonde = 0;
};

TEST(SendTransaction, EachOutcomeGivesItsRowRetryAndNumber) {
  using R = DeliveryResult;
  struct Case {
    const char* name;
    std::optional<VarselError> failure;
    R result;
    bool retry;
    const char* rowNnn;  // the row's nnn: only where the number was used
    long long fileNnn;   // ASCVAR.CNF afterwards
    FailureClass failureClass;
  } cases[] = {
      {"delivered", std::nullopt, R::Sent, false, "041", 42, FailureClass::None},
      {"refused for good", VarselError(ErrorKind::Mail, ErrorCode::RefusedPermanent, "Сервер отказал: 550", "", 2),
       R::Failed, false, "", 41, FailureClass::Permanent},
      {"relay unreachable", VarselError(ErrorKind::Mail, ErrorCode::Unreachable, "нет связи", "", 2), R::Failed,
       true, "", 41, FailureClass::Transient},
      {"no reply to the end of the message",
       VarselError(ErrorKind::Mail, ErrorCode::OutcomeUnknown, "сервер не ответил", "", 2), R::Unknown, false,
       "041", 42, FailureClass::Unknown},
      {"operator's cancel", VarselError(ErrorKind::Mail, "Отправка отменена.", "", MAPI_USER_ABORT), R::Cancelled,
       false, "", 41, FailureClass::Permanent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station s;
    s.failure = c.failure;
    const DeskOutcome out = s.Send();
    EXPECT_EQ(s.mails, 1);
    EXPECT_EQ(out.failureClass, c.failureClass);
    EXPECT_EQ(out.sequenceUsed, c.fileNnn == 42);
    const std::vector<JournalEntry> rows = s.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, c.result);
    EXPECT_EQ(rows[0].retry, c.retry);
    EXPECT_EQ(rows[0].nnn, c.rowNnn);
    EXPECT_EQ(s.FileNnn(), c.fileNnn);
    EXPECT_EQ(s.desk.settings().NNN, static_cast<unsigned>(c.fileNnn));
  }
}

// The mail may have left: the next send of the product is put to the operator, as after an
// interrupted send, and «Нет» sends nothing and uses no number; «Да» sends with the next one.
TEST(SendTransaction, OutcomeUnknownBlocksUntilTheOperatorSays) {
  Station s;
  s.failure = VarselError(ErrorKind::Mail, ErrorCode::OutcomeUnknown, "сервер не ответил", "", 2);
  const DeskOutcome first = s.Send();
  EXPECT_TRUE(first.outcomeUnknown());
  bool told = false;
  for (const std::string& m : first.messages) told |= m.find("номер NNN 041 остаётся занятым") != std::string::npos;
  EXPECT_TRUE(told);

  s.failure.reset();
  s.dialogs.Queue(Answer::No);
  const DeskOutcome refused = s.Send();
  EXPECT_TRUE(refused.refused);
  EXPECT_EQ(s.mails, 1);
  EXPECT_EQ(s.FileNnn(), 42);
  ASSERT_EQ(s.dialogs.shown().size(), 1u);
  EXPECT_EQ(s.dialogs.shown()[0].id, QuestionId::Resend);
  EXPECT_NE(s.dialogs.shown()[0].text.find("окончилась без ответа сервера"), std::string::npos)
      << s.dialogs.shown()[0].text;

  s.dialogs.Queue(Answer::Yes);
  const DeskOutcome again = s.Send();
  EXPECT_TRUE(again.delivered());
  EXPECT_EQ(again.sequenceNumber, 42u);
  EXPECT_EQ(s.Rows().at(0).result, DeliveryResult::Sent);
}

// The watcher: nobody can be asked, so an unknown outcome is not sent again and an unusable
// journal sends nothing.
TEST(SendTransaction, UnattendedNeverSendsPastUnknownOrWithoutItsJournal) {
  DeskPolicy watcher{false, false, true, true};
  {
    Station s(watcher);
    s.failure = VarselError(ErrorKind::Mail, ErrorCode::OutcomeUnknown, "x", "", 2);
    s.Send();
    s.failure.reset();
    s.dialogs.Queue(Answer::No);  // what varsel-batch answers without --resend yes
    EXPECT_TRUE(s.Send().refused);
    EXPECT_EQ(s.mails, 1);
  }
  {
    Station s(watcher);
    WriteBytes(s.dir / "journal.sqlite", std::string(4096, 'x'));
    const DeskOutcome out = s.Send();
    EXPECT_TRUE(out.refused);
    EXPECT_EQ(s.mails, 0);
    EXPECT_EQ(s.FileNnn(), 41);
    EXPECT_TRUE(s.dialogs.shown().empty());  // refused without a question
    ASSERT_FALSE(out.messages.empty());
    EXPECT_NE(out.messages[0].find("недоступен"), std::string::npos) << out.messages[0];
  }
}

}  // namespace
}  // namespace varsel
