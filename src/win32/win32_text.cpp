// Texts between the core's UTF-8 and the Win32 API's UTF-16, and the texts of windows.
#include "win32/win32_text.h"

#include "win32/gdi.h"

namespace varsel {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, w.data(), n);
  return w;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring BoxTextW(const std::string& utf8) {
  const std::wstring w = Wide(utf8);
  std::wstring out;
  out.reserve(w.size() + 8);
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] == L'\r') {
      out += L"\r\n";
      if (i + 1 < w.size() && w[i + 1] == L'\n') ++i;
    } else if (w[i] == L'\n') {
      out += L"\r\n";
    } else {
      out += w[i];
    }
  }
  return out;
}

std::wstring WindowTextOf(HWND w) {
  const int n = GetWindowTextLengthW(w);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(w, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

int TextWidth(HWND w, HFONT font, const std::wstring& text) {
  const WindowDc dc(w);
  const GdiSelection selected(dc.get(), font);
  SIZE extent{};
  GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
  return static_cast<int>(extent.cx);
}

UINT WindowDpi(HWND w) {
  using GetDpiFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<GetDpiFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = getDpi && w ? getDpi(w) : 0;
  if (!dpi) dpi = static_cast<UINT>(GetDeviceCaps(WindowDc(w).get(), LOGPIXELSY));
  return dpi ? dpi : 96;
}

}  // namespace varsel
