// The mail clients behind SendMail, one interface: each takes the built Simple MAPI message and
// returns what MAPISendMail would. Loading one may fail (unknown, not installed, not configured).
#pragma once

#include <memory>
#include <string>

#include "mail/mapi.h"
#include "mail/outgoing_mail.h"
#include "mail/send_mail.h"
#include "station/settings.h"

namespace varsel {

class MailClient {
 public:
  virtual ~MailClient() = default;
  virtual MailResult Send(const MapiMessage& message, MapiULong flags, const MailSession& session) = 0;
};

// The client named by settings.MailClient, or null with the reason in `why` (UTF-8).
std::unique_ptr<MailClient> LoadMailClient(const Settings& settings, std::string* why);

// A client that shows our compose window (with the dialog flag and a window) and then delivers
// the message itself; smtp and outbox.
class ComposingClient : public MailClient {
 public:
  MailResult Send(const MapiMessage& message, MapiULong flags, const MailSession& session) override;

 protected:
  // Delivers the message or raises MailFailure. Runs on a worker thread when a window is shown.
  virtual void Deliver(const OutgoingMail& mail, const std::atomic<bool>& cancelled) = 0;
};

std::unique_ptr<MailClient> LoadOutboxClient(const Settings& settings, std::string* why);
#ifndef _WIN32
std::unique_ptr<MailClient> LoadSmtpClient(const Settings& settings, std::string* why);
std::unique_ptr<MailClient> LoadXdgEmailClient(std::string* why);
#else
std::unique_ptr<MailClient> LoadMapi32Client(std::string* why);
// For the start of a Windows program: DLLs loaded at run time come from the system folder only,
// never from the program's folder or the current one (SetDefaultDllDirectories, where the
// system has it).
void LimitDllSearchToSystemFolder();
#endif

}  // namespace varsel
