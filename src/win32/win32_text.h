// UTF-8 <-> UTF-16 for the Windows face: the core speaks UTF-8 (and native UTF-8 paths), the
// Win32 API speaks UTF-16. Also a window's text, the width a text takes and a window's DPI.
#pragma once

#include <windows.h>

#include <string>

namespace varsel {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// A box or label text: a lone CR or LF becomes CR LF, which Windows' boxes break lines on.
std::wstring BoxTextW(const std::string& utf8);

// The text of window `w` (a control's caption, a combo box's field).
std::wstring WindowTextOf(HWND w);
// How wide `text` is in `font` on window `w`, in pixels.
int TextWidth(HWND w, HFONT font, const std::wstring& text);
// The DPI of window `w` (its monitor's where the system tells it, else the screen's); 96 at worst.
UINT WindowDpi(HWND w);

}  // namespace varsel
