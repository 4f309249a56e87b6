// SendMail: hands one message to the workstation's mail client in the Simple MAPI manner. The
// client is "MAPI32.DLL" on Windows; elsewhere the [MAIL] Client setting picks xdg-email, smtp
// (our compose window, then libcurl) or outbox (our compose window, then an .eml file).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mail/compose_ui.h"
#include "mail/mapi.h"
#include "station/settings.h"
#include "util/error.h"

namespace varsel {

// What one submission works with besides the message: the client's settings, the window that
// stands in for the client's send dialog, the owner window of a Windows client and the event
// pump.
struct MailSession {
  const Settings* settings = nullptr;  // the client choice and its settings
  ComposeUi* compose = nullptr;        // the compose window; null = no window (message goes out as built)
  // The window that owns the mail client's dialogs, as the platform's opaque handle (the
  // main window's HWND on Windows, MAPISendMail's ulUIParam); 0 = none.
  std::uintptr_t nativeWindow = 0;
  // Called again and again while an outside mail client (xdg-email) runs, so that the window
  // keeps taking events meanwhile: the operator may ask to close it in the middle.
  std::function<void()> processEvents;
};

// What became of one submission: sent, or the error of kind Mail whose code is the client's
// result (1 cancelled by the operator, -1 no mail client can be loaded, otherwise the client's
// failure code: 2 failure, 11 attachment not found, ...) and whose text says why.
struct MailResult {
  std::optional<VarselError> failure;  // none when sent
  // The result as MAPISendMail gives it: 0 sent.
  int code() const { return failure ? failure->code() : 0; }
  bool sent() const { return !failure; }
};

// The result of a client's bare code, with the text the code stands for when the client said
// nothing more (`why` empty).
MailResult MailResultOf(int code, const std::string& why = {});

// subject and body are Windows-1251; addresses and paths as the settings/record hold them (paths
// native). Shows nothing.
MailResult SendMail(const std::string& subject, const std::string& body,
             const std::vector<std::string>* bcc, const std::vector<std::string>* cc,
             const std::vector<std::string>& to, const std::vector<std::string>* attachments,
             bool dialog, const MailSession& session);

}  // namespace varsel
