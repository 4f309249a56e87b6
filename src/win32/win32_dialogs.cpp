// MessageBoxW has no OK/Cancel/Ignore set: the confirmation box is an Abort/Retry/Ignore box
// whose first two buttons are renamed while it is being shown (a CBT hook on this thread).
#include "win32/win32_dialogs.h"

#include "win32/win32_text.h"

namespace varsel {
namespace {

int Box(HWND parent, const std::string& text, const std::string& caption, UINT type) {
  const std::wstring t = BoxTextW(text);
  const std::wstring c = Wide(caption);
  return MessageBoxW(parent, t.c_str(), c.c_str(), type | MB_APPLMODAL | MB_SETFOREGROUND);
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

Answer Win32OperatorDialogs::Question(QuestionId, const std::string& text, const std::string& caption,
                                      Buttons buttons, Icon icon) {
  // A Yes/No box has no close box and ignores Esc; with Cancel, both give Cancel.
  UINT type = buttons == Buttons::YesNoCancel ? MB_YESNOCANCEL : MB_YESNO;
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
