// What the outcome of one delivery means: the class of its failure (decided from the error's
// kind and code, never from its wording), and from that the journal row's result, whether the
// watcher may try again, and whether the BUFR sequence number stays used. The send
// transaction, the publication queue and the watcher's rules all decide by these functions.
#pragma once

#include "bulletins/dispatcher.h"
#include "journal/journal.h"
#include "util/error.h"

namespace varsel {

// What a failed delivery means for a retry.
enum class FailureClass {
  None,       // delivered
  Transient,  // nothing was handed over and it may pass: the server, broker or hub unreachable
              // or silent, a 4xx, a file or folder missing, a full disk, a read error; tried
              // again on [AUTO] RetryMinutes within RetryHours
  Permanent,  // refused for good: a 5xx, a refused login or certificate, a bad setting, the
              // operator's cancel; not tried again
  NotMade,    // the ascent's own content cannot give the product (no part C, a value the
              // encoder cannot code): recorded as skipped
  Unknown,    // handed over, but the answer that says it was taken never came: it may have
              // left, so it is never tried again without the operator's word
};

// The class of one failure, from its kind and ErrorCode alone.
FailureClass FailureClassOf(const VarselError& failure);
// The class of a delivery's outcome: None when delivered; NotMade for a silent cancel (no
// radiosonde for group 31313, the BUFR run cancelled before anything was made).
FailureClass ClassifyFailure(const SendOutcome& delivery);

// What the journal row of an attempt says.
struct RowVerdict {
  DeliveryResult result = DeliveryResult::Sent;
  bool retry = false;       // the watcher may try again
  bool numberUsed = false;  // a BUFR number it carried stays used (delivered, or may have left)
};

// `unattended`: the watcher records a product that cannot be made as skipped; a face records
// it as the failure (or cancel) it was.
RowVerdict VerdictOf(const SendOutcome& delivery, bool unattended);

}  // namespace varsel
