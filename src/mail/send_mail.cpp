// SendMail: builds the Simple MAPI message, loads the mail client for this one call, hands the
// message over and releases everything on every path.
#include "mail/send_mail.h"

#include "mail/clients.h"
#include "mail/outgoing_mail.h"

namespace varsel {

MailResult MailResultOf(int code, const std::string& why) {
  if (code == SUCCESS_SUCCESS) return {};
  std::string text = why;
  if (text.empty()) {
    text = code == MAPI_USER_ABORT        ? "Отправка отменена."
           : code == kMailClientNotLoaded ? "Почтовая программа не найдена или не настроена."
                                          : "Почтовая программа вернула код " +
                                                std::to_string(code) + ".";
  }
  return {MailFailure(code, text)};
}

MailResult SendMail(const std::string& subject, const std::string& body,
                    const std::vector<std::string>* bcc, const std::vector<std::string>* cc,
                    const std::vector<std::string>& to, const std::vector<std::string>* attachments,
                    bool dialog, const MailSession& session) {
  OwnedMapiMessage built(subject, body, bcc, cc, to, attachments);
  if (!session.settings) return MailResultOf(kMailClientNotLoaded, "Почтовая программа не настроена.");
  std::string why;
  std::unique_ptr<MailClient> client = LoadMailClient(*session.settings, &why);
  if (!client) return MailResultOf(kMailClientNotLoaded, why);
  return client->Send(built.message(), SendMailFlags(dialog), session);
}

}  // namespace varsel
