// The send dispatcher behind the seven send buttons: composes or makes the product of a tag,
// delivers it by mail or into the sending folder, and steps the BUFR sequence number NNN.
#pragma once

#include <functional>
#include <string>

#include "app/clock.h"
#include "bufr/product_run.h"
#include "mail/send_mail.h"

namespace varsel {

struct Settings;
struct SoundingRecord;
class OperatorDialogs;

enum SendTag {
  kTagTTAA = 1,
  kTagTTBB = 2,
  kTagTTCC = 3,
  kTagTTDD = 4,
  kTagLayer = 5,
  kTagBufrAB = 6,
  kTagBufrABCD = 7,
};

// Everything a click reads and writes, gathered from the window (or the batch program).
struct SendContext {
  SendContext(Settings& s, SoundingRecord& r, OperatorDialogs& d, const Clock& c)
      : settings(s), record(r), dialogs(d), clock(c), makeBufrProduct(MakeBufrProduct) {}
  Settings& settings;
  SoundingRecord& record;
  OperatorDialogs& dialogs;
  const Clock& clock;
  // BBB indicator: on/off, its text ("CCA", "RRB" or empty), the kind and the letter position.
  bool bbbOn = false;
  std::string bbbText;
  bool bbbCorrection = false;  // rbtCCx is selected
  int bbbLetter = 0;           // 0 = "A" ... 25 = "Z"
  int raRaPosition = -1;       // selected radiosonde entry, -1 = none
  // Shared with the close guard across the nested event loop of a mail submission.
  bool* mailInProgress = nullptr;
  const bool* closeRequested = nullptr;
  bool* ascVarChanged = nullptr;
  // The "parent window" of the mail client, and whether the client shows its send dialog.
  MailParent mailParent;
  bool mailDialog = true;
  // Ends the application (after a failed submission once the operator asked to close).
  std::function<void()> terminate;
  // Called right after NNN advanced (the batch program writes it back at once).
  std::function<void()> onSequenceAdvanced;
  // The mail submission and the BUFR product run; tests put recorders in their place.
  std::function<decltype(SendMail)> sendMail = SendMail;
  std::function<bool(SoundingRecord&, OperatorDialogs&, const Clock&)> makeBufrProduct;
};

// The outcome of one click, for callers that report it (the batch program); the window
// ignores it, since every outcome was already shown or is silent.
enum class SendOutcome {
  Delivered,   // mailed, or the BUFR folder step done
  Failed,      // a message was shown
  Abandoned,   // nothing to do, nothing shown (no radiosonde, compose abandoned)
};

SendOutcome btnSendClick(int tag, SendContext& ctx);

// Sets the BUFR run inputs of the record for tag 6 or 7 and runs the product run; Delivered
// means the file in record.BufrFilePath is ready to go. Shows "Ошибка BUFR!" on a failure
// with a path, nothing otherwise.
SendOutcome MakeBufrForTag(int tag, SendContext& ctx);

// Advances NNN: 999 is followed by 0.
unsigned NextSequenceNumber(unsigned nnn);

}  // namespace varsel
