// The one call into a Simple MAPI client: MAPISendMail with the message, the flags and the
// window that owns the client's dialogs. Kept apart from loading MAPI32.DLL so that what the
// client receives can be checked on any platform.
#pragma once

#include <cstdint>

#include "mail/mapi.h"
#include "mail/send_mail.h"

#ifdef _WIN32
#define VARSEL_MAPI_CALL __stdcall
#else
#define VARSEL_MAPI_CALL
#endif

namespace varsel {

// MAPISendMail as the DLL exports it (ULONG_PTR and ULONG of the published interface).
using MapiSendMailFn = MapiULong(VARSEL_MAPI_CALL*)(std::uintptr_t session,
                                                    std::uintptr_t uiParam,
                                                    MapiMessage* message, MapiULong flags,
                                                    MapiULong reserved);

// Calls `send` without a logon session, with the session's window as the parent of the
// client's dialogs (ulUIParam; 0 when there is none), on a copy of `message`.
int CallMapiSendMail(MapiSendMailFn send, const MapiMessage& message, MapiULong flags,
                     const MailSession& session);

}  // namespace varsel
