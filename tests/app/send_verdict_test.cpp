// What an outcome means: the failure classes from kind and code alone (the text never
// matters), and the journal row's result, retry and NNN that follow from them.
#include "app/send_verdict.h"

#include <gtest/gtest.h>

#include "mail/mapi.h"

namespace varsel {
namespace {

TEST(FailureClasses, FromKindAndCodeOnly) {
  using C = FailureClass;
  struct Case {
    const char* name;
    VarselError error;
    C want;
  } cases[] = {
      {"relay gone", VarselError(ErrorKind::Mail, ErrorCode::Unreachable, "x", "", 2), C::Transient},
      {"no answer before the message", VarselError(ErrorKind::Mail, ErrorCode::Timeout, "x", "", 2),
       C::Transient},
      {"4xx", VarselError(ErrorKind::Mail, ErrorCode::RefusedTemporary, "x", "", 2), C::Transient},
      {"5xx", VarselError(ErrorKind::Mail, ErrorCode::RefusedPermanent, "x", "", 2), C::Permanent},
      {"login", VarselError(ErrorKind::Mail, ErrorCode::LoginRefused, "x", "", 2), C::Permanent},
      {"certificate", VarselError(ErrorKind::Mail, ErrorCode::Certificate, "x", "", 2), C::Permanent},
      {"no reply to the end of DATA", VarselError(ErrorKind::Mail, ErrorCode::OutcomeUnknown, "x", "", 2),
       C::Unknown},
      {"lost rename reply on a hub", VarselError(ErrorKind::InputOutput, ErrorCode::OutcomeUnknown, "x"),
       C::Unknown},
      {"operator's cancel", VarselError(ErrorKind::Mail, "x", "", MAPI_USER_ABORT), C::Permanent},
      {"mail failure without a code", VarselError(ErrorKind::Mail, "Сервер отказал: 550", "", 2),
       C::Transient},
      {"companion file missing", VarselError(ErrorKind::InputOutput, ErrorCode::FileMissing, "x"),
       C::Transient},
      {"disk full", VarselError(ErrorKind::InputOutput, ErrorCode::NoSpace, "x"), C::Transient},
      {"share away", VarselError(ErrorKind::InputOutput, ErrorCode::ReadError, "x"), C::Transient},
      {"read-only folder", VarselError(ErrorKind::InputOutput, ErrorCode::NoAccess, "x"), C::Transient},
      {"broker did not acknowledge", VarselError(ErrorKind::Publication, ErrorCode::NotAcknowledged, "x"),
       C::Transient},
      {"publication without a code", VarselError(ErrorKind::Publication, "x"), C::Transient},
      {"bad setting", VarselError(ErrorKind::Setting, "x"), C::Permanent},
      {"no part C in the report", VarselError(ErrorKind::Header, "x"), C::NotMade},
      {"a value the encoder cannot code", VarselError(ErrorKind::Range, "x"), C::NotMade},
      {"a number that does not read", VarselError(ErrorKind::Conversion, "x"), C::NotMade},
      {"unexpected", VarselError(ErrorKind::Other, "x"), C::Permanent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureClassOf(c.error), c.want);
  }
}

// The same wording with another code gives another class: the text is never read.
TEST(FailureClasses, WordingDoesNotDecide) {
  const VarselError temporary(ErrorKind::Mail, ErrorCode::RefusedTemporary, "Сервер отказал: 550", "", 2);
  const VarselError permanent(ErrorKind::Mail, ErrorCode::RefusedPermanent, "Сервер отказал: 421", "", 2);
  EXPECT_EQ(FailureClassOf(temporary), FailureClass::Transient);
  EXPECT_EQ(FailureClassOf(permanent), FailureClass::Permanent);
}

TEST(RowVerdicts, ResultRetryAndNumber) {
  using R = DeliveryResult;
  auto outcome = [](SendStatus status, std::optional<VarselError> failure) {
    SendOutcome o;
    o.status = status;
    o.failure = std::move(failure);
    return o;
  };
  struct Case {
    const char* name;
    SendOutcome outcome;
    bool unattended;
    R result;
    bool retry;
    bool numberUsed;
  } cases[] = {
      {"delivered", outcome(SendStatus::Delivered, std::nullopt), false, R::Sent, false, true},
      {"outcome unknown keeps its number, no retry",
       outcome(SendStatus::Failed, VarselError(ErrorKind::Mail, ErrorCode::OutcomeUnknown, "x", "", 2)), true,
       R::Unknown, false, true},
      {"passing failure", outcome(SendStatus::Failed, VarselError(ErrorKind::Mail, ErrorCode::Timeout, "x", "", 2)),
       true, R::Failed, true, false},
      {"file missing is retried, not skipped",
       outcome(SendStatus::Failed, VarselError(ErrorKind::InputOutput, ErrorCode::FileMissing, "x")), true,
       R::Failed, true, false},
      {"refused for good",
       outcome(SendStatus::Failed, VarselError(ErrorKind::Mail, ErrorCode::RefusedPermanent, "x", "", 2)), true,
       R::Failed, false, false},
      {"operator's cancel", outcome(SendStatus::Cancelled, VarselError(ErrorKind::Mail, "x", "", MAPI_USER_ABORT)),
       false, R::Cancelled, false, false},
      {"content, watcher: skipped", outcome(SendStatus::Failed, VarselError(ErrorKind::Range, "x")), true,
       R::Skipped, false, false},
      {"content, window: the failure it was", outcome(SendStatus::Failed, VarselError(ErrorKind::Range, "x")),
       false, R::Failed, false, false},
      {"silent cancel, watcher: skipped", outcome(SendStatus::Cancelled, std::nullopt), true, R::Skipped, false,
       false},
      {"silent cancel, window: cancelled", outcome(SendStatus::Cancelled, std::nullopt), false, R::Cancelled,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RowVerdict v = VerdictOf(c.outcome, c.unattended);
    EXPECT_EQ(v.result, c.result);
    EXPECT_EQ(v.retry, c.retry);
    EXPECT_EQ(v.numberUsed, c.numberUsed);
  }
}

}  // namespace
}  // namespace varsel
