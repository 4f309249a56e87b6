// Helpers of the mail tests: the scripted compose window, a real SMTP server run by
// /usr/bin/python3 (aiosmtpd), and a reading of a message file with Python's email package.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "mail/compose_ui.h"
#include "mail/send_mail.h"
#include "support/test_support.h"  // ScopedEnv

namespace varsel::test {

// A compose window driven by a script: each step either sends (after an optional edit of the
// fields) or cancels. The job runs on its own thread, as in the real window.
class FakeComposeUi : public ComposeUi {
 public:
  struct Step {
    bool send = true;
    std::function<void(OutgoingMail&)> edit;
    bool cancelWhileSending = false;  // the operator presses "Отмена" during the transfer
  };
  std::deque<Step> steps;          // when they run out, the window is closed
  std::vector<OutgoingMail> shown; // the message as each Compose call opened with it
  std::vector<SubmitResult> attempts;

  int Compose(OutgoingMail& mail, const SubmitJob& submit) override;
};

// An SMTP server on 127.0.0.1 for one test; stopped (and waited for) by the destructor.
class SmtpSink {
 public:
  // `auth`: "login:password" the server demands; `faults`: smtp_sink.py's options of a relay
  // that answers the end of a message late, never or not at all ("--reply-never", ...).
  explicit SmtpSink(const std::string& outdir, const std::vector<std::string>& refuse = {},
                    const std::string& auth = {}, const std::vector<std::string>& faults = {});
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;
  int port() const { return port_; }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }

 private:
  int pid_ = -1;
  int stdinFd_ = -1;
  int port_ = 0;
};

// Output of mail_summary.py for a message file; the decoded parts land in outdir/part-N.
std::string MailSummary(const std::string& messageFile, const std::string& outdir);

// The result code of a submission, with its failure's text put in `error` (empty when sent).
inline int Said(std::string& error, const MailResult& r) {
  error = r.failure ? r.failure->text() : std::string();
  return r.code();
}

}  // namespace varsel::test
