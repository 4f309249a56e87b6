// The registration of the program's own window classes.
#include "win32/window_class.h"

namespace varsel {

void RegisterWindowClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc,
                             WindowBackground background) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (background == WindowBackground::Dialog) {
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  }
  wc.lpszClassName = name;
  RegisterClassExW(&wc);  // fails harmlessly the second time
}

}  // namespace varsel
