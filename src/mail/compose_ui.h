// The compose window as the core sees it: the stand-in for a mail client's send dialog. The GUI
// implements it with a Qt dialog, the tests with a scripted fake. The core hands the window the
// message and a submission job; the window runs the job off the UI thread and keeps processing
// events meanwhile, showing progress and, on failure, the job's error text.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "mail/outgoing_mail.h"

namespace varsel {

struct SubmitResult {
  // None when sent; else the error of kind Mail with the MAPI-style code and the text the
  // window shows.
  std::optional<VarselError> failure;
  int code() const { return failure ? failure->code() : 0; }
  std::string text() const { return failure ? failure->text() : std::string(); }
};

// Submits the message as the operator left it. Runs on a worker thread; `cancelled` turns true
// when the operator gives up while it runs, and the job then ends soon with MAPI_USER_ABORT.
using SubmitJob = std::function<SubmitResult(const OutgoingMail& mail, const std::atomic<bool>& cancelled)>;

class ComposeUi {
 public:
  virtual ~ComposeUi() = default;
  // Shows `mail` (To, Cc, Subject, text, attachments) for checking and editing and returns when
  // the window closes: 0 once a submission succeeded; 1 ("Отмена", or the window closed) when no
  // submission was tried; after a failed submission the operator may edit and send again, and
  // closing then returns that failure's code. `mail` is left as the operator last edited it.
  virtual int Compose(OutgoingMail& mail, const SubmitJob& submit) = 0;
};

}  // namespace varsel
