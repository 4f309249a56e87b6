// UTF-8 <-> UTF-16 for the Windows face: the core speaks UTF-8 (and native UTF-8 paths), the
// Win32 API speaks UTF-16. Also a window's text, the width a text takes, a window's DPI and the
// class of the program's own top-level windows.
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
// Registers the class `name` of one of the program's windows (arrow cursor, the program's icon,
// the dialog background); registering it again does nothing.
void RegisterWindowClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc);

}  // namespace varsel
