// SendMail: builds the Simple MAPI message, loads the mail client for this one call, hands the
// message over and releases everything on every path.
#include "mail/send_mail.h"

#include "mail/clients.h"

namespace varsel {

int SendMail(const std::string& subject, const std::string& body,
             const std::vector<std::string>* bcc, const std::vector<std::string>* cc,
             const std::vector<std::string>& to, const std::vector<std::string>* attachments,
             bool dialog, const MailSession& session) {
  if (session.error) session.error->clear();
  OwnedMapiMessage built(subject, body, bcc, cc, to, attachments);
  if (!session.settings) {
    if (session.error) *session.error = "Почтовая программа не настроена.";
    return kMailClientNotLoaded;
  }
  std::unique_ptr<MailClient> client = LoadMailClient(*session.settings, session.error);
  if (!client) return kMailClientNotLoaded;
  return client->Send(built.message(), SendMailFlags(dialog), session);
}

}  // namespace varsel
