// Where an installed program finds its configuration folder and its own executable.
#include "util/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace varsel {

#ifdef _WIN32
namespace {

std::string Utf8FromWide(const wchar_t* w, int length) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, length, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, length, s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace
#endif

std::string UserConfigFolder() {
#ifdef _WIN32
  // %APPDATA%\Varsel: where an installed program keeps the station when the folder of the
  // program is not writable (Program Files).
  const wchar_t* appData = _wgetenv(L"APPDATA");
  if (!appData || !*appData) return {};
  std::filesystem::path folder = std::filesystem::path(appData) / L"Varsel";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::wstring w = folder.wstring();
  std::string s = Utf8FromWide(w.c_str(), static_cast<int>(w.size()));
  if (s.back() != '\\') s += '\\';
  return s;
#else
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  std::filesystem::path folder = base / "varsel";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // unwritable: the start-up reads defaults
  std::string s = folder.string();
  if (s.back() != '/') s += '/';
  return s;
#endif
}

std::string RunningExecutablePath(const std::string& argv0) {
#ifdef _WIN32
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) break;
    if (n < self.size()) return Utf8FromWide(self.c_str(), static_cast<int>(n));
    self.resize(self.size() * 2);
  }
#else
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self.string();
#endif
  return argv0;
}

bool FolderWritable(const std::string& folder) {
  const std::filesystem::path probe =
      std::filesystem::u8path(folder + ".varsel-write-probe");
  {
    std::ofstream out(probe, std::ios::binary | std::ios::app);
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  return true;
}

}  // namespace varsel
