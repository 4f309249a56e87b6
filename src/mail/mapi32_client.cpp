// Windows: the workstation's Simple MAPI client. "MAPI32.DLL" is loaded for each message and
// freed after it, whatever happens, so nothing of the client stays in the process between sends.
#ifdef _WIN32

#include <windows.h>

#include "mail/clients.h"
#include "mail/mapi_send.h"

namespace varsel {

namespace {

class Mapi32Client : public MailClient {
 public:
  explicit Mapi32Client(HMODULE library) : library_(library) {}
  ~Mapi32Client() override { FreeLibrary(library_); }
  Mapi32Client(const Mapi32Client&) = delete;
  Mapi32Client& operator=(const Mapi32Client&) = delete;

  int Send(const MapiMessage& message, MapiULong flags, const MailSession& session) override {
    auto send = reinterpret_cast<MapiSendMailFn>(reinterpret_cast<void*>(GetProcAddress(library_, "MAPISendMail")));
    if (!send) {
      if (session.error) *session.error = "В MAPI32.DLL нет функции MAPISendMail.";
      return MAPI_USER_ABORT;
    }
    // Our MapiMessage has the published layout, so it is passed as it is.
    return CallMapiSendMail(send, message, flags, session);
  }

 private:
  HMODULE library_;
};

}  // namespace

std::unique_ptr<MailClient> LoadMapi32Client(std::string* why) {
  HMODULE library = LoadLibraryA("MAPI32.DLL");
  if (!library) {
    if (why) *why = "Не удалось загрузить MAPI32.DLL.";
    return nullptr;
  }
  return std::make_unique<Mapi32Client>(library);
}

}  // namespace varsel

#endif  // _WIN32
