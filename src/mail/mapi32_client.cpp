// Windows: the workstation's Simple MAPI client. "MAPI32.DLL" is loaded from the system folder
// for each message and freed after it, whatever happens, so nothing of the client stays in the
// process between sends.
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
  // From the system folder only: the program's own folder (where OSTREL.CNF may sit, writable
  // by the station's users) and the current folder are never searched, so a MAPI32.DLL planted
  // there is not loaded. The system's MAPI32.DLL hands the call on to the default mail client.
  HMODULE library = LoadLibraryExW(L"MAPI32.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library && GetLastError() == ERROR_INVALID_PARAMETER) {
    // A Windows 7 without the search flags: the system folder's file by its full path.
    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n > 0 && n < MAX_PATH - 12) {
      library = LoadLibraryExW((std::wstring(system, n) + L"\\MAPI32.DLL").c_str(), nullptr,
                               LOAD_WITH_ALTERED_SEARCH_PATH);
    }
  }
  if (!library) {
    if (why) *why = "Не удалось загрузить MAPI32.DLL.";
    return nullptr;
  }
  return std::make_unique<Mapi32Client>(library);
}

void LimitDllSearchToSystemFolder() {
  using SetDirectoriesFn = BOOL(WINAPI*)(DWORD);
  // Looked up, not imported: a Windows 7 without the update that brought it still starts.
  auto set = reinterpret_cast<SetDirectoriesFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryW(L"");  // and the current folder is out of the search either way
}

}  // namespace varsel

#endif  // _WIN32
