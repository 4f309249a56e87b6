// One send as a state machine. Each state names what is settled once it is reached, and one
// function leads from each state to the next:
//
//   Started --Check--> Checked --Guard--> Guarded --Number--> Numbered --Deliver--> Delivered
//   --Confirm--> Confirmed --Settle--> Settled --Record--> Journaled --Publish--> Published
//
//   Checked:   the check's errors were put to the operator where the settings say so
//   Guarded:   the journal's duplicate guard let it through (its "sending" row written), or
//              the operator said to send past an unusable journal
//   Numbered:  a BUFR product's NNN is written to ASCVAR.CNF before the bulletin leaves
//   Delivered: the dispatcher composed or made the product and handed it on
//   Confirmed: what the mail client cannot tell was asked (xdg-email) or decided (a bulletin
//              only stored)
//   Settled:   NNN kept where the bulletin may have reached someone, given back otherwise
//   Journaled: the row completed with the verdict of the outcome (see send_verdict.h)
//   Published: a delivered BUFR bulletin published on WIS2 with its own row
//
// Refused ends it at Checked or Guarded with nothing written and no number used. A failure to
// reserve NNN skips to Settled with nothing delivered.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/journal_access.h"
#include "app/publication_queue.h"
#include "app/send_verdict.h"
#include "app/station_session.h"
#include "bulletins/dispatcher.h"
#include "station/sequence_store.h"

namespace varsel {

class Clock;
class OperatorDialogs;

// What differs between the faces, fixed when the desk is made.
struct DeskPolicy {
  // A BUFR bulletin only stored (SendingEMail=0 and no sending folder) counts as delivered in
  // the window (the operator was told at start-up), not in varsel-batch.
  bool storedOnlyIsDelivered = true;
  // Whether the mail client shows its send dialog.
  bool mailDialog = true;
  // Whether errors of the check are put to the operator even with [QC] Confirm=0: varsel-batch
  // answers the question by [QC] Block and --qc.
  bool askOnCheckErrorsAlways = false;
  // The watcher (varsel-batch watch): a product that cannot be made from the ascent is
  // journaled as skipped, not as failed, so that it is recorded once and not tried again; an
  // unusable journal refuses the send, as nobody is there to say otherwise.
  bool unattended = false;
};

// The whole transaction's result.
struct DeskOutcome {
  SendOutcome delivery;
  // Not sent: the journal holds it as sent or being sent and the operator (or --resend) did
  // not confirm, the journal cannot be used and nobody said to send without it, or the check
  // found errors and the operator (or [QC] Block) said no. Nothing was written and no number
  // was used.
  bool refused = false;
  bool refusedByCheck = false;  // refused for the check's errors
  bool unguarded = false;       // sent past an unusable journal on the operator's word: no row
  // The check's findings the product left with, on one line, for the journal's detail.
  std::string checkFindings;
  std::optional<unsigned> sequenceNumber;  // the NNN the BUFR bulletin carried
  bool sequenceUsed = false;               // the number is used up (delivered, may have left, skipped)
  std::optional<PublicationOutcome> publication;  // when the bulletin was published (or tried)
  // Every text to show the operator, in order; then `error` in the error box.
  std::vector<std::string> messages;
  // An error that escaped making the product (a file that cannot be read, a value that cannot
  // be coded): the journal row and NNN are settled, the faces show it with its kind and place.
  std::optional<VarselError> error;
  // What the failure means for a retry; None when delivered or nothing was tried.
  FailureClass failureClass = FailureClass::None;
  bool delivered() const { return delivery.status == SendStatus::Delivered; }
  // Handed over without the answer that says it was taken: it may have left.
  bool outcomeUnknown() const { return failureClass == FailureClass::Unknown; }
};

enum class SendState {
  Started, Checked, Guarded, Numbered, Delivered, Confirmed, Settled, Journaled, Published,
  Refused,
};

// The pieces a send works with.
struct SendParts {
  StationSession& session;
  OperatorDialogs& dialogs;
  const Clock& clock;
  Dispatcher& dispatcher;
  SequenceStore& sequence;
  JournalAccess& journal;
  PublicationQueue& publications;
  DeskPolicy policy;
};

class SendTransaction {
 public:
  SendTransaction(const SendParts& parts, SendRequest request);
  // Runs every transition to Published or Refused.
  DeskOutcome Run();
  SendState state() const { return state_; }

 private:
  void Check();    // Started -> Checked | Refused
  void Guard();    // Checked -> Guarded | Refused
  void Number();   // Guarded -> Numbered | Settled
  void Deliver();  // Numbered -> Delivered
  void Confirm();  // Delivered -> Confirmed
  void Settle();   // Confirmed -> Settled
  void Record();   // Settled -> Journaled
  void Publish();  // Journaled -> Published

  DeliveryAttempt Attempt() const;

  const SendParts& parts_;
  SendRequest request_;
  Destination destination_;
  DeskOutcome out_;
  int64_t row_ = 0;
  SendState state_ = SendState::Started;
};

}  // namespace varsel
