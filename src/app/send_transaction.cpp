// The send transaction, one function per transition.
#include "app/send_transaction.h"

#include "bufr/wigos_id.h"
#include "mail/outgoing_mail.h"
#include "station/clock.h"
#include "station/config.h"
#include "station/dialogs.h"
#include "util/misc.h"
#include "util/process_claim.h"

namespace varsel {

SendTransaction::SendTransaction(const SendParts& parts, SendRequest request)
    : parts_(parts), request_(std::move(request)),
      // Where it goes, once: the journal's row and the delivery take the same.
      destination_(parts.dispatcher.DestinationOf(request_.product)) {}

DeskOutcome SendTransaction::Run() {
  while (state_ != SendState::Published && state_ != SendState::Refused) {
    switch (state_) {
      case SendState::Started: Check(); break;
      case SendState::Checked: Guard(); break;
      case SendState::Guarded: Number(); break;
      case SendState::Numbered: Deliver(); break;
      case SendState::Delivered: Confirm(); break;
      case SendState::Confirmed: Settle(); break;
      case SendState::Settled: Record(); break;
      case SendState::Journaled: Publish(); break;
      case SendState::Published:
      case SendState::Refused: break;
    }
  }
  return std::move(out_);
}

DeliveryAttempt SendTransaction::Attempt() const {
  const SoundingRecord& rec = parts_.session.record();
  DeliveryAttempt a;
  a.station = rec.StationIndText;
  a.ascent = FileNamePart(rec.AscentPath);
  a.obsTime = rec.ObsTime;
  a.product = request_.product;
  a.bbb = request_.bbb.Text();
  a.route = RouteName(destination_.route);
  a.recipients = destination_.recipients;
  a.claim = ProcessClaim();
  return a;
}

// The check's errors are put to the operator before anything is reserved.
void SendTransaction::Check() {
  StationSession& session = parts_.session;
  out_.checkFindings = session.JournalFindings();
  state_ = SendState::Checked;
  if (session.Check().errors() == 0) return;
  if (!session.settings().QcConfirm && !parts_.policy.askOnCheckErrorsAlways) return;
  if (parts_.dialogs.Question(QuestionId::CheckErrors, session.CheckErrorsQuestion(),
                              "Проверка выпуска", Buttons::YesNoDefaultNo,
                              Icon::Warning) == Answer::Yes) {
    return;
  }
  out_.refused = true;
  out_.refusedByCheck = true;
  state_ = SendState::Refused;
}

void SendTransaction::Guard() {
  const GuardPass pass =
      parts_.journal.Guard(Attempt(), StaleSendingSeconds(parts_.session.settings()),
                           parts_.policy.unattended, out_.messages);
  if (pass.refused) {
    out_.refused = true;
    state_ = SendState::Refused;
    return;
  }
  row_ = pass.row;
  out_.unguarded = pass.unguarded;
  state_ = SendState::Guarded;
}

// The number is written to ASCVAR.CNF before the bulletin leaves; without it nothing leaves.
void SendTransaction::Number() {
  state_ = SendState::Numbered;
  if (!IsBufr(request_.product)) return;
  try {
    out_.sequenceNumber = parts_.sequence.Reserve();
    request_.sequenceNumber = *out_.sequenceNumber;
  } catch (const std::exception& e) {
    out_.delivery.status = SendStatus::Failed;
    out_.delivery.destination = destination_;
    out_.delivery.failure = AsVarselError(e);
    out_.failureClass = ClassifyFailure(out_.delivery);
    out_.messages.push_back("Бюллетень не отправлен: номер NNN не удалось зарезервировать.\r\n" +
                            ErrorLine(e));
    state_ = SendState::Settled;  // no number to settle
  }
}

void SendTransaction::Deliver() {
  state_ = SendState::Delivered;
  // The station's WIGOS identifier is a setting: a bad one is refused for good, not a product
  // this ascent cannot give.
  if (request_.product == Product::BufrHiRes) {
    try {
      ParseWigosId(parts_.session.settings().WIGOSId);
    } catch (const std::exception& e) {
      out_.delivery = SendOutcome{SendStatus::Failed};
      out_.delivery.destination = destination_;
      out_.delivery.failure = VarselError(ErrorKind::Setting, AsVarselError(e).text(),
                                          std::string(kOstrelCnf) + " [BUFR] WIGOSId");
      out_.messages.push_back(ErrorLine(*out_.delivery.failure));
      return;
    }
  }
  try {
    out_.delivery = parts_.dispatcher.Send(request_, destination_, parts_.session.record());
  } catch (const std::exception& e) {
    // Shown in the error box; the number and the journal row are settled first.
    out_.delivery = SendOutcome{SendStatus::Failed};
    out_.delivery.destination = destination_;
    out_.delivery.failure = AsVarselError(e);
    out_.error = out_.delivery.failure;
  }
  if (!out_.delivery.notice.empty()) out_.messages.push_back(out_.delivery.notice);
}

// What the mail client cannot tell: xdg-email only opens the composer, so the operator says
// whether the BUFR mail left; and a bulletin only stored is no delivery where the policy says so.
void SendTransaction::Confirm() {
  state_ = SendState::Confirmed;
  SendOutcome& d = out_.delivery;
  if (!IsBufr(request_.product) || !out_.delivered()) return;
  if (d.destination.route == Route::XdgEmail) {
    const std::string name = FileNamePart(d.bulletinFile);
    if (parts_.dialogs.Question(QuestionId::MailSent, "Письмо с бюллетенем " + name + " отправлено?",
                                "", Buttons::YesNo, Icon::Question) != Answer::Yes) {
      // The composer was closed without sending: cancelled by the operator, no error box.
      d.status = SendStatus::Cancelled;
      d.failure = MailFailure(MAPI_USER_ABORT, "Письмо не отправлено (ответ оператора)",
                              d.bulletinFile);
    }
  } else if (d.destination.route == Route::StoredOnly && !parts_.policy.storedOnlyIsDelivered) {
    const std::string text = "Бюллетень " + d.bulletinFile +
                             " сохранён, но никому не доставлен: почта выключена (SendingEMail=0), "
                             "а папка отправки не задана или не найдена.";
    out_.messages.push_back(text);
    d.status = SendStatus::Failed;
    d.failure = VarselError(ErrorKind::Setting, text, std::string(kOstrelCnf) + " [OPTIONS] SendingEMail");
  }
}

// The number stays used where the bulletin may have reached someone (delivered, or handed
// over without an answer); otherwise it goes back unless someone has taken the next one.
void SendTransaction::Settle() {
  state_ = SendState::Settled;
  out_.failureClass = ClassifyFailure(out_.delivery);
  if (!out_.sequenceNumber) return;
  const unsigned reserved = *out_.sequenceNumber;
  Settings& settings = parts_.session.settings();
  out_.sequenceUsed = true;
  settings.NNN = NextSequenceNumber(reserved);
  if (VerdictOf(out_.delivery, parts_.policy.unattended).numberUsed) return;
  try {
    if (parts_.sequence.GiveBack(reserved)) {
      out_.sequenceUsed = false;
      settings.NNN = reserved;
    }
  } catch (const std::exception& e) {
    out_.messages.push_back("Номер NNN " + ZeroPadInt(reserved, 3) +
                            " не возвращён и будет пропущен.\r\n" + ErrorLine(e));
  }
}

void SendTransaction::Record() {
  state_ = SendState::Journaled;
  const RowVerdict verdict = VerdictOf(out_.delivery, parts_.policy.unattended);
  DeliveryOutcome c;
  c.result = verdict.result;
  c.retry = verdict.retry;
  if (c.result != DeliveryResult::Sent && out_.delivery.failure) {
    c.detail = ErrorLine(*out_.delivery.failure);
  }
  // The findings the product left with, beside the failure if there was one.
  if (!out_.checkFindings.empty()) {
    if (!c.detail.empty()) c.detail += " | ";
    c.detail += out_.checkFindings;
  }
  if (out_.sequenceNumber) c.nnn = ZeroPadInt(*out_.sequenceNumber, 3);
  c.heading = out_.delivery.heading;
  c.file = out_.delivery.bulletinFile;
  parts_.journal.Complete(row_, c, out_.messages);
  if (out_.outcomeUnknown()) {
    out_.messages.push_back(
        std::string(ProductName(request_.product)) +
        ": сервер не ответил, принял ли он отправку; дошла ли она, неизвестно. Автоматически не "
        "повторяется" +
        (out_.sequenceNumber ? ", номер NNN " + ZeroPadInt(*out_.sequenceNumber, 3) + " остаётся занятым" : "") +
        ".");
  }
}

// After the delivery and its NNN: a failed publication undoes neither.
void SendTransaction::Publish() {
  state_ = SendState::Published;
  if (!IsBufr(request_.product) || !out_.delivered()) return;
  out_.publication = parts_.publications.PublishDelivered(
      Attempt(), out_.delivery, request_.bbb.kind() == Bbb::Kind::Correction,
      out_.sequenceNumber ? ZeroPadInt(*out_.sequenceNumber, 3) : std::string(), out_.messages);
}

}  // namespace varsel
