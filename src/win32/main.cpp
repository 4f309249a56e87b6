// Program entry on Windows: the native window around the window model. Mail goes through the
// workstation's Simple MAPI client, whose send dialog is owned by the main window.
#include <windows.h>

#include <commctrl.h>

#include "app/startup.h"
#include "mail/clients.h"
#include "station/clock.h"
#include "station/config.h"
#include "util/user_folders.h"
#include "win32/main_window.h"
#include "win32/win32_dialogs.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // DLLs loaded at run time (the mail client's MAPI32.DLL above all) come from the system
  // folder only, never from the program's folder, where the station's files may lie.
  varsel::LimitDllSearchToSystemFolder();
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);

  varsel::Win32OperatorDialogs dialogs;
  varsel::SystemClock clock;
  const std::string home = varsel::ConfigFolder(varsel::RunningExecutablePath(""));
  varsel::Win32MainWindow window(home, dialogs, clock);
  if (!window.Create(instance)) {
    dialogs.Message("Не удалось создать окно программы.");
    return 1;
  }
  dialogs.SetParent(window.Handle());
  window.model().SetNativeWindow(reinterpret_cast<std::uintptr_t>(window.Handle()));
  // The sample OSTREL.CNF comes with the station's example the installer puts beside the program.
  if (!varsel::StartWindow(window.model(), dialogs,
                           " лежит в папке «Пример станции» рядом с программой.")) {
    return 1;
  }
  ShowWindow(window.Handle(), show);
  UpdateWindow(window.Handle());
  return window.Run();
}
