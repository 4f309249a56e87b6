// Windows: the workstation's Simple MAPI client. "MAPI32.DLL" is loaded for each message and
// freed after it, whatever happens, so nothing of the client stays in the process between sends.
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <vector>

#include "mail/clients.h"
#include "mail/mapi_send.h"

namespace varsel {

namespace {

std::string Ansi(const std::string& utf8) {
  const int size = static_cast<int>(utf8.size());
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0) return utf8;  // not UTF-8: passed on as it is
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<size_t>(m > 0 ? m : 0), '\0');
  if (m > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), n, ansi.data(), m, nullptr, nullptr);
  return ansi;
}

class Mapi32Client : public MailClient {
 public:
  explicit Mapi32Client(HMODULE library) : library_(library) {}
  ~Mapi32Client() override { FreeLibrary(library_); }
  Mapi32Client(const Mapi32Client&) = delete;
  Mapi32Client& operator=(const Mapi32Client&) = delete;

  MailResult Send(const MapiMessage& message, MapiULong flags, const MailSession& session) override {
    auto send = reinterpret_cast<MapiSendMailFn>(reinterpret_cast<void*>(GetProcAddress(library_, "MAPISendMail")));
    if (!send) return MailResultOf(kMailClientNotLoaded, "В MAPI32.DLL нет функции MAPISendMail.");
    // Paths are UTF-8 in the program; MAPISendMail takes them in the ANSI code page.
    std::vector<std::string> names;
    std::vector<MapiFileDesc> files(message.lpFiles, message.lpFiles + message.nFileCount);
    names.reserve(files.size() * 2);
    for (MapiFileDesc& f : files) {
      if (f.lpszPathName) f.lpszPathName = names.emplace_back(Ansi(f.lpszPathName)).c_str();
      if (f.lpszFileName) f.lpszFileName = names.emplace_back(Ansi(f.lpszFileName)).c_str();
    }
    MapiMessage copy = message;
    if (!files.empty()) copy.lpFiles = files.data();
    return MailResultOf(CallMapiSendMail(send, copy, flags, session));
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
