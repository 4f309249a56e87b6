// MAPISendMail called on a copy of the message, with the window that owns the client's dialogs.
#include "mail/mapi_send.h"

namespace varsel {

int CallMapiSendMail(MapiSendMailFn send, const MapiMessage& message, MapiULong flags,
                     const MailSession& session) {
  // The client may write into the message it is given; the caller's stays as built.
  MapiMessage copy = message;
  return static_cast<int>(send(0, session.nativeWindow, &copy, flags, 0));
}

}  // namespace varsel
