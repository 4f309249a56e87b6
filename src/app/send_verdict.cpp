// Failure classes and the journal row's verdict.
#include "app/send_verdict.h"

#include "mail/mapi.h"

namespace varsel {

FailureClass FailureClassOf(const VarselError& f) {
  switch (f.errorCode()) {
    case ErrorCode::OutcomeUnknown: return FailureClass::Unknown;
    case ErrorCode::Unreachable:
    case ErrorCode::Timeout:
    case ErrorCode::RefusedTemporary:
    case ErrorCode::NotAcknowledged:
    // A file or folder fault passes: a share that reconnects, a disk that is emptied, a
    // companion file written late.
    case ErrorCode::FileMissing:
    case ErrorCode::NoSpace:
    case ErrorCode::NoAccess:
    case ErrorCode::ReadError:
    case ErrorCode::WriteError: return FailureClass::Transient;
    case ErrorCode::RefusedPermanent:
    case ErrorCode::LoginRefused:
    case ErrorCode::Certificate:
    case ErrorCode::Cancelled: return FailureClass::Permanent;
    case ErrorCode::None: break;
  }
  switch (f.kind()) {
    case ErrorKind::Mail:
      // The operator's cancel is final; a failure that says no more than that it failed
      // handed nothing over that is known of, and may pass.
      return f.code() == MAPI_USER_ABORT ? FailureClass::Permanent : FailureClass::Transient;
    case ErrorKind::Publication:
    case ErrorKind::InputOutput: return FailureClass::Transient;
    case ErrorKind::Setting: return FailureClass::Permanent;
    // The ascent's own content.
    case ErrorKind::Header:
    case ErrorKind::Conversion:
    case ErrorKind::Range: return FailureClass::NotMade;
    case ErrorKind::Memory:
    case ErrorKind::Other: break;
  }
  // Nothing the program expected: someone must look at it.
  return FailureClass::Permanent;
}

FailureClass ClassifyFailure(const SendOutcome& d) {
  if (d.status == SendStatus::Delivered) return FailureClass::None;
  if (!d.failure) return FailureClass::NotMade;
  return FailureClassOf(*d.failure);
}

RowVerdict VerdictOf(const SendOutcome& d, bool unattended) {
  const FailureClass failure = ClassifyFailure(d);
  const DeliveryResult notDelivered =
      d.status == SendStatus::Cancelled ? DeliveryResult::Cancelled : DeliveryResult::Failed;
  switch (failure) {
    case FailureClass::None: return {DeliveryResult::Sent, false, true};
    case FailureClass::Unknown: return {DeliveryResult::Unknown, false, true};
    case FailureClass::Transient: return {DeliveryResult::Failed, true, false};
    case FailureClass::Permanent: return {notDelivered, false, false};
    case FailureClass::NotMade:
      return {unattended ? DeliveryResult::Skipped : notDelivered, false, false};
  }
  return {DeliveryResult::Failed, false, false};
}

}  // namespace varsel
