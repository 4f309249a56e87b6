// The explorer-style open dialog with a hook: the hook hides the new-folder button when the
// dialog is shown and puts the recent mask back into the file-name box when the operator
// returns to the first filter.
#include "win32/ascent_dialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

#include "win32/win32_text.h"

namespace varsel {
namespace {

constexpr int kNewFolderCommand = 40962;  // the toolbar's "create new folder"
constexpr int kFileNameBox = 1152;        // edt1
constexpr int kFileNameCombo = 1148;      // cmb13: the name box of newer dialogs (and Wine's)

struct HookData {
  std::wstring recentMask;
};

BOOL CALLBACK HideNewFolder(HWND child, LPARAM) {
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  if (lstrcmpiW(cls, TOOLBARCLASSNAMEW) != 0) return TRUE;
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_STATE;
  info.fsState = TBSTATE_HIDDEN | TBSTATE_INDETERMINATE;
  // Every toolbar: where a places bar comes first, the button sits on the second one. A
  // toolbar without the command leaves the message unanswered.
  SendMessageW(child, TB_SETBUTTONINFOW, kNewFolderCommand, reinterpret_cast<LPARAM>(&info));
  return TRUE;
}

UINT_PTR CALLBACK Hook(HWND child, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<OPENFILENAMEW*>(lParam)->lCustData);
    return 0;
  }
  if (msg != WM_NOTIFY) return 0;
  auto* notify = reinterpret_cast<OFNOTIFYW*>(lParam);
  HWND frame = GetParent(child);
  auto* data = reinterpret_cast<HookData*>(GetWindowLongPtrW(child, GWLP_USERDATA));
  switch (notify->hdr.code) {
    case CDN_INITDONE:
      EnumChildWindows(frame, HideNewFolder, 0);
      break;
    case CDN_TYPECHANGE:
      if (data && notify->lpOFN->nFilterIndex == 1) {
        const int box = GetDlgItem(frame, kFileNameBox) ? kFileNameBox : kFileNameCombo;
        SendMessageW(frame, CDM_SETCONTROLTEXT, box, reinterpret_cast<LPARAM>(data->recentMask.c_str()));
      }
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

std::optional<std::string> RunWin32AscentDialog(HWND owner, const std::string& folder,
                                                const std::string& recentMask) {
  HookData data{Wide(recentMask)};
  // Two filters, both "*.info"; the first lists the recent ascents through the mask put into
  // the file-name box.
  std::wstring filters = L"Последние выпуски";
  filters += L'\0';
  filters += L"*.info";
  filters += L'\0';
  filters += L"Все выпуски";
  filters += L'\0';
  filters += L"*.info";
  filters += L'\0';
  filters += L'\0';
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring mask = data.recentMask.substr(0, file.size() - 1);
  std::copy(mask.begin(), mask.end(), file.begin());
  std::wstring start = Wide(folder);
  for (wchar_t& c : start) {
    if (c == L'/') c = L'\\';
  }

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filters.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
  ofn.lpstrDefExt = L"info";
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING | OFN_HIDEREADONLY |
              OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  ofn.lpfnHook = Hook;
  ofn.lCustData = reinterpret_cast<LPARAM>(&data);
  if (!GetOpenFileNameW(&ofn)) return std::nullopt;
  return Utf8(file.data());
}

}  // namespace varsel
