// The one window procedure of the program's own window classes: the object a window belongs to
// is bound to it at WM_NCCREATE and gets its messages through a member function; and the one
// registration of such a class (arrow cursor, the program's icon, the dialog background).
#pragma once

#include <windows.h>

namespace varsel {

enum class WindowBackground { Dialog, None };

// Registers the class `name` with `proc`; registering it again does nothing. A window that
// paints every pixel itself (Background::None) gets no background brush.
void RegisterWindowClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc,
                             WindowBackground background = WindowBackground::Dialog);

// The procedure of a window created with CreateWindowExW(..., object) whose messages go to
// (object->*Handler)(hwnd, msg, wParam, lParam). Messages before WM_NCCREATE (and after the
// object let go of the window) go to DefWindowProcW. At WM_NCDESTROY, the last message, the
// window is already unbound: a handler may delete its object there, and must then return
// DefWindowProcW(hwnd, ...) without touching the object again.
template <class T, LRESULT (T::*Handler)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK MemberWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return (self->*Handler)(hwnd, msg, wParam, lParam);
}

}  // namespace varsel
