// The operator's boxes: questions and the confirmation as task dialogs (common controls 6), the
// plain messages and the error box as message boxes. Where there is no task dialog, MessageBoxW
// has no OK/Cancel/Ignore set: the confirmation box is then an Abort/Retry/Ignore box whose
// first two buttons are renamed while it is being shown (a CBT hook on this thread).
#include "win32/win32_dialogs.h"

#include <commctrl.h>

#include "win32/win32_text.h"

namespace varsel {
namespace {

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// A task dialog's Esc and close box come to it as IDCANCEL; in a Yes/No question with No as its
// default they press «Нет» instead, whether or not the dialog itself would take them.
LRESULT CALLBACK TaskEscapeIsNo(HWND box, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    PostMessageW(box, TDM_CLICK_BUTTON, IDNO, 0);
    return 0;
  }
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(box, TaskEscapeIsNo, id);
  return DefSubclassProc(box, msg, wParam, lParam);
}

HRESULT CALLBACK OnTaskDialogCreated(HWND box, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  if (notification == TDN_CREATED) SetWindowSubclass(box, TaskEscapeIsNo, 2, 0);
  return S_OK;
}

// The task dialog of common controls 6 (which the manifest asks for); null where the process
// has an older comctl32 loaded. Looked up, so the program also starts where there is none.
TaskDialogIndirectFn TaskDialogFunction() {
  static const auto fn = reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "TaskDialogIndirect")));
  return fn;
}

// A question or the confirmation as a task dialog: the buttons of `type` (MB_YESNO,
// MB_YESNOCANCEL, or MB_ABORTRETRYIGNORE as the confirmation's «ОК», «Отмена», «Пропустить»),
// its icon and default button. The pressed button's id as MessageBoxW would give it; 0 when
// there is no task dialog. A Yes/No box with No as its default takes Esc and its close box as
// No.
int TaskBox(HWND parent, const std::wstring& text, const std::wstring& caption, UINT type) {
  const TaskDialogIndirectFn show = TaskDialogFunction();
  if (!show) return 0;
  static const TASKDIALOG_BUTTON kConfirmButtons[] = {
      {IDABORT, L"ОК"}, {IDRETRY, L"Отмена"}, {IDIGNORE, L"Пропустить"}};
  TASKDIALOGCONFIG c{};
  c.cbSize = sizeof c;
  c.hwndParent = parent;
  c.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW | TDF_USE_HICON_MAIN;
  c.pszWindowTitle = caption.c_str();
  c.pszContent = text.c_str();
  const UINT buttons = type & MB_TYPEMASK;
  const bool second = (type & MB_DEFMASK) == MB_DEFBUTTON2;
  if (buttons == MB_ABORTRETRYIGNORE) {
    c.pButtons = kConfirmButtons;
    c.cButtons = 3;
    c.nDefaultButton = second ? IDRETRY : IDABORT;
    c.dwFlags |= TDF_ALLOW_DIALOG_CANCELLATION;  // Esc and the close box: «Отмена»
  } else if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) {
    // A Yes/No box has no close box and ignores Esc, unless No is its default; with Cancel,
    // both give Cancel.
    c.dwCommonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | (buttons == MB_YESNOCANCEL ? TDCBF_CANCEL_BUTTON : 0);
    c.nDefaultButton = second ? IDNO : IDYES;
    if (buttons == MB_YESNOCANCEL || second) c.dwFlags |= TDF_ALLOW_DIALOG_CANCELLATION;
    if (buttons == MB_YESNO && second) c.pfCallback = OnTaskDialogCreated;
  } else {
    return 0;
  }
  const UINT icon = type & MB_ICONMASK;
  c.hMainIcon = LoadIconW(nullptr, icon == MB_ICONWARNING ? IDI_WARNING
                                   : icon == MB_ICONERROR ? IDI_ERROR
                                                          : IDI_QUESTION);
  int pressed = 0;
  if (FAILED(show(&c, &pressed, nullptr, nullptr))) return 0;
  if (pressed == IDCANCEL && buttons == MB_YESNO) return IDNO;
  return pressed;
}

// The message box of a Yes/No question with No as its default: Esc (the dialog's IDCANCEL,
// which a box without Cancel ignores) and the close box end it as No. Subclassed by a CBT hook
// on this thread while the box is shown.
HHOOK g_escapeHook = nullptr;

LRESULT CALLBACK EscapeIsNo(HWND box, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if ((msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) ||
      (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) || msg == WM_CLOSE) {
    EndDialog(box, IDNO);
    return 0;
  }
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(box, EscapeIsNo, id);
  return DefSubclassProc(box, msg, wParam, lParam);
}

LRESULT CALLBACK SubclassNoByDefaultBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    SetWindowSubclass(reinterpret_cast<HWND>(wParam), EscapeIsNo, 1, 0);
    UnhookWindowsHookEx(g_escapeHook);
    g_escapeHook = nullptr;
    return 0;
  }
  return CallNextHookEx(g_escapeHook, code, wParam, lParam);
}

// Questions and the confirmation as task dialogs where there are any, every box else (and
// every plain message) as a message box.
int Box(HWND parent, const std::string& text, const std::string& caption, UINT type) {
  const std::wstring t = BoxTextW(text);
  const std::wstring c = Wide(caption);
  if (const int pressed = TaskBox(parent, t, c, type); pressed != 0) return pressed;
  const bool escapeIsNo = (type & MB_TYPEMASK) == MB_YESNO && (type & MB_DEFMASK) == MB_DEFBUTTON2;
  if (escapeIsNo) {
    g_escapeHook = SetWindowsHookExW(WH_CBT, SubclassNoByDefaultBox, nullptr, GetCurrentThreadId());
  }
  const int pressed = MessageBoxW(parent, t.c_str(), c.c_str(), type | MB_APPLMODAL | MB_SETFOREGROUND);
  if (g_escapeHook) {
    UnhookWindowsHookEx(g_escapeHook);
    g_escapeHook = nullptr;
  }
  return escapeIsNo && pressed == IDCANCEL ? IDNO : pressed;
}

HHOOK g_confirmHook = nullptr;

LRESULT CALLBACK RenameConfirmButtons(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    SetDlgItemTextW(box, IDABORT, L"ОК");
    SetDlgItemTextW(box, IDRETRY, L"Отмена");
    SetDlgItemTextW(box, IDIGNORE, L"Пропустить");
    UnhookWindowsHookEx(g_confirmHook);
    g_confirmHook = nullptr;
    return 0;
  }
  return CallNextHookEx(g_confirmHook, code, wParam, lParam);
}

}  // namespace

void Win32OperatorDialogs::Message(const std::string& text) { Box(parent_, text, title_, MB_OK); }

void Win32OperatorDialogs::MessageWithCaption(const std::string& text, const std::string& caption) {
  Box(parent_, text, caption, MB_OK);
}

Answer Win32OperatorDialogs::Question(QuestionId id, const std::string& text, const std::string& caption,
                                      Buttons buttons, Icon icon) {
  // A Yes/No box has no close box and ignores Esc, unless No is its default (then both are No);
  // with Cancel, both give Cancel.
  UINT type = buttons == Buttons::YesNoCancel ? MB_YESNOCANCEL : MB_YESNO;
  if (NoByDefault(id, buttons)) type |= MB_DEFBUTTON2;  // a question that could send twice
  type |= icon == Icon::Warning ? MB_ICONWARNING : MB_ICONQUESTION;
  switch (Box(parent_, text, caption.empty() ? title_ : caption, type)) {
    case IDYES: return Answer::Yes;
    case IDNO: return Answer::No;
    default: return Answer::Cancel;
  }
}

Answer Win32OperatorDialogs::Confirm(const std::string& text) {
  g_confirmHook = SetWindowsHookExW(WH_CBT, RenameConfirmButtons, nullptr, GetCurrentThreadId());
  const int pressed = Box(parent_, text, "Подтверждение", MB_ABORTRETRYIGNORE | MB_ICONQUESTION);
  if (g_confirmHook) {
    UnhookWindowsHookEx(g_confirmHook);
    g_confirmHook = nullptr;
  }
  switch (pressed) {
    case IDABORT: return Answer::Ok;
    case IDIGNORE: return Answer::Ignore;
    default: return Answer::Cancel;
  }
}

void Win32OperatorDialogs::ErrorBox(const std::exception& error) {
  // MessageBoxW has no expandable details: the place follows the text, set apart.
  std::string text = ErrorMessageText(error);
  if (const std::string place = ErrorPlaceText(error); !place.empty()) {
    text += "\r\n\r\nМесто: " + place;
  }
  Box(parent_, text, ErrorKindText(error), MB_OK | MB_ICONERROR);
}

}  // namespace varsel
