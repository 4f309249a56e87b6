// Main window layout: client 396 x 385 (434 while BUFR-ВР is shown), fixed single border,
// every hint shown as a tooltip, all texts in "MS Sans Serif" of the given character heights.
#include "win32/main_window.h"

#include <commctrl.h>

#include <algorithm>

#include "station/dialogs.h"
#include "win32/ascent_dialog.h"
#include "win32/win32_dialogs.h"
#include "win32/win32_text.h"

namespace varsel {
namespace {

enum class Kind { Label, Button, Group, Check, Radio, List, Combo };

// Where each control sits (client coordinates; the BBB group's members relative to the group),
// its kind, text, hint, font and first state.
struct Placement {
  varsel::Control control;
  Kind kind;
  RECT rect;  // left, top, width, height
  const char* text;
  const char* hint;  // null: none
  int font;
  bool bold;
  bool enabled;
  int tag;  // send buttons: the product number
};

constexpr int kGroupLeft = 7, kGroupTop = 98;
constexpr int kClientWidth = 396, kClientHeight = 385;
// The window grows by one row of buttons while BUFR-ВР is shown.
constexpr int kHiResRowHeight = 49;
constexpr DWORD kMainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

constexpr Placement kPlacements[] = {
    {Control::lblStnInfo, Kind::Label, {0, 0, 398, 30}, "Станция-система зондирования", "Выпуск", 23, false, true, 0},
    {Control::btnAscent, Kind::Button, {139, 31, 132, 40}, "Выпуск", "Выбрать выпуск", 20, false, true, 0},
    {Control::lblAscent, Kind::Label, {11, 73, 375, 29}, "Выберите выпуск", "Выпуск", 23, false, true, 0},
    {Control::gbxBBB, Kind::Group, {7, 98, 382, 61}, "BBB:", nullptr, 17, true, true, 0},
    {Control::cbxBBB, Kind::Check, {12, 23, 58, 21}, "+", "Включить в заголовок указатель BBB", 17, true, true, 0},
    {Control::rbtCCx, Kind::Radio, {91, 23, 79, 21}, "CCx", "Исправленное сообщение", 17, true, false, 0},
    {Control::rbtRRx, Kind::Radio, {169, 23, 78, 21}, "RRx", "Дополнительное сообщение", 17, true, false, 0},
    {Control::cmbBBBChar, Kind::List, {247, 18, 57, 28}, "", nullptr, 17, true, false, 0},
    {Control::lblBBB, Kind::Label, {325, 23, 6, 20}, "", nullptr, 17, true, true, 0},
    {Control::cmbRaRa, Kind::Combo, {139, 162, 119, 24}, "", "Выбор типа радиозонда", 11, false, false, 0},
    {Control::btnTTAA, Kind::Button, {70, 194, 132, 41}, "TTAA", "Отправить часть А", 20, true, false, 1},
    {Control::btnTTCC, Kind::Button, {208, 194, 132, 41}, "TTCC", "Отправить часть Ц", 20, true, false, 3},
    {Control::btnTTBB, Kind::Button, {70, 244, 132, 40}, "TTBB", "Отправить часть Б", 20, true, false, 2},
    {Control::btnTTDD, Kind::Button, {208, 244, 132, 40}, "TTDD", "Отправить часть Д", 20, true, false, 4},
    {Control::btnBUFRAB, Kind::Button, {70, 293, 132, 41}, "BUFR-AB", "Создать и отправить BUFR с данными до 100 гПа", 20, true, false, 6},
    {Control::btnLayer, Kind::Button, {208, 293, 132, 41}, "СЛОЙ", "Отправить СЛОЙ", 20, true, false, 5},
    {Control::btnBUFRCD, Kind::Button, {70, 342, 132, 41}, "BUFR-ABCD", "Создать и отправить BUFR со всеми данными", 20, true, false, 7},
    // Created hidden: the model shows it where the station has a WIGOS identifier.
    {Control::btnBUFRHiRes, Kind::Button, {70, 391, 132, 41}, "BUFR-ВР", "Создать и отправить BUFR высокого разрешения со всеми уровнями выпуска", 20, true, false, 8},
    {Control::btnClose2, Kind::Button, {208, 342, 132, 41}, "Выход", "Закончить работу", 20, false, true, 0},
};

bool InGroup(varsel::Control c) {
  return c == Control::cbxBBB || c == Control::rbtCCx || c == Control::rbtRRx ||
         c == Control::cmbBBBChar || c == Control::lblBBB;
}

int IdOf(varsel::Control c) { return kFirstControlId + static_cast<int>(c); }

const Placement* PlacementOfId(int id) {
  for (const Placement& p : kPlacements) {
    if (IdOf(p.control) == id) return &p;
  }
  return nullptr;
}

// The classic active-caption blue of the station's desktops.
constexpr COLORREF kActiveCaption = RGB(0, 0, 128);

std::wstring WindowTextOf(HWND w) {
  const int n = GetWindowTextLengthW(w);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(w, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

}  // namespace

Win32MainWindow::Win32MainWindow(std::string home, Win32OperatorDialogs& dialogs, const Clock& clock)
    : dialogs_(dialogs),
      model_(std::make_unique<MainWindowModel>(std::move(home), dialogs, clock, *this)) {}

Win32MainWindow::~Win32MainWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

template <class F>
void Win32MainWindow::Guard(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    dialogs_.ErrorBox(e);
  }
}

HFONT Win32MainWindow::Font(int pixelHeight, bool bold) {
  auto key = std::make_pair(pixelHeight, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  HFONT f = CreateFontW(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                        RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
  fonts_[key] = f;
  return f;
}

void Win32MainWindow::AddTooltip(HWND control, const char* hint) {
  if (!hint || !tooltip_) return;
  std::wstring text = Wide(hint);
  TTTOOLINFOW info{};
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = hwnd_;
  info.uId = reinterpret_cast<UINT_PTR>(control);
  info.lpszText = text.data();
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  // An editable combo box shows its field, a child of its own: the hint belongs there too.
  if (HWND edit = FindWindowExW(control, nullptr, L"Edit", nullptr)) {
    info.uId = reinterpret_cast<UINT_PTR>(edit);
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
}

bool Win32MainWindow::Create(HINSTANCE instance) {
  instance_ = instance;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kMainWindowClass;
  if (!RegisterClassExW(&wc)) return false;

  RECT outer{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&outer, kMainWindowStyle, FALSE, 0);
  hwnd_ = CreateWindowExW(0, kMainWindowClass, L"Аэрология - отправка", kMainWindowStyle, CW_USEDEFAULT,
                          CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                          nullptr, nullptr, instance, this);
  if (!hwnd_) return false;
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                             nullptr, instance, nullptr);

  for (const Placement& p : kPlacements) {
    int left = static_cast<int>(p.rect.left), top = static_cast<int>(p.rect.top);
    int width = static_cast<int>(p.rect.right), height = static_cast<int>(p.rect.bottom);
    if (InGroup(p.control)) {
      left += kGroupLeft;
      top += kGroupTop;
    }
    const wchar_t* cls = L"BUTTON";
    DWORD s = WS_CHILD | (p.control == Control::btnBUFRHiRes ? 0 : WS_VISIBLE);
    switch (p.kind) {
      case Kind::Label: cls = L"STATIC"; s |= SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY; break;
      case Kind::Button: s |= BS_PUSHBUTTON | WS_TABSTOP; break;
      case Kind::Group: s |= BS_GROUPBOX; break;
      case Kind::Check: s |= BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP; break;
      case Kind::Radio:
        s |= BS_AUTORADIOBUTTON | WS_TABSTOP | (p.control == Control::rbtCCx ? WS_GROUP : 0);
        break;
      case Kind::List:
        cls = L"COMBOBOX"; s |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP; height += 300;
        break;
      case Kind::Combo:
        cls = L"COMBOBOX"; s |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP | WS_GROUP;
        height += 200;
        break;
    }
    if (p.control == Control::lblBBB) s = (s & ~static_cast<DWORD>(SS_CENTER)) | SS_LEFT;
    const std::wstring text = Wide(p.text);
    HWND w = CreateWindowExW(0, cls, text.c_str(), s, left, top, width, height, hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(p.control))),
                             instance, nullptr);
    if (!w) return false;
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(Font(p.font, p.bold)), FALSE);
    EnableWindow(w, p.enabled);
    controls_[p.control] = w;
    if (p.kind == Kind::List || p.kind == Kind::Combo) {
      // The closed field keeps the height of the layout.
      SendMessageW(w, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), static_cast<int>(p.rect.bottom) - 6);
    }
    AddTooltip(w, p.hint);
  }
  HWND letters = Ctl(Control::cmbBBBChar);
  for (wchar_t c = L'A'; c <= L'Z'; ++c) {
    const wchar_t item[2] = {c, 0};
    SendMessageW(letters, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  SendMessageW(letters, CB_SETCURSEL, 0, 0);
  SendMessageW(Ctl(Control::rbtRRx), BM_SETCHECK, BST_CHECKED, 0);
  return true;
}

LRESULT CALLBACK Win32MainWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && self->hwnd_ == hwnd) return self->Handle(msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT Win32MainWindow::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      SetBkMode(dc, TRANSPARENT);
      if (id == IdOf(Control::lblStnInfo)) {
        SetTextColor(dc, kActiveCaption);
      } else if (id == IdOf(Control::lblAscent)) {
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
      } else if (id == IdOf(Control::gbxBBB)) {
        SetTextColor(dc, GetSysColor(bbbHighlight_ ? COLOR_HIGHLIGHT : COLOR_WINDOWTEXT));
      } else {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      }
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CLOSE:
      OnClose();
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

void Win32MainWindow::OnCommand(int id, int code) {
  if (id == IDCANCEL) id = IdOf(Control::btnClose2), code = BN_CLICKED;  // Esc
  const Placement* p = PlacementOfId(id);
  if (!p) return;
  switch (p->kind) {
    case Kind::Button:
      if (code != BN_CLICKED || !IsWindowEnabled(Ctl(p->control))) return;
      if (p->tag) {
        const int tag = p->tag;
        Guard([this, tag] { model_->btnSendClick(tag); });
      } else if (p->control == Control::btnAscent) {
        Guard([this] { model_->btnAscentClick(); });
      } else if (p->control == Control::btnClose2) {
        Guard([this] { model_->btnCloseClick(); });
      }
      return;
    case Kind::Check:
    case Kind::Radio:
      if (code == BN_CLICKED) Guard([this] { model_->cbxBBBClick(); });
      return;
    case Kind::List:
      if (code == CBN_SELCHANGE) Guard([this] { model_->cbxBBBClick(); });
      return;
    case Kind::Combo:
      if (code == CBN_SELCHANGE) {
        raRaTyped_ = false;
        Guard([this] { model_->cmbRaRaChange(); });
      } else if (code == CBN_EDITCHANGE) {
        raRaTyped_ = true;
        Guard([this] { model_->cmbRaRaChange(); });
      }
      return;
    default:
      return;
  }
}

void Win32MainWindow::OnClose() {
  bool mayClose = true;
  Guard([&] { mayClose = model_->FormClose(); });
  if (!mayClose) return;
  ShowWindow(hwnd_, SW_HIDE);
  // A submission still under way is left to finish; its handler ends the program.
  if (!model_->MailInProgress) Guard([this] { model_->Terminate(); });
}

int Win32MainWindow::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
}

void Win32MainWindow::ProcessEvents() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the main loop to see
      return;
    }
    if (IsDialogMessageW(hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32MainWindow::FitFont(varsel::Control c, int pixelHeight) {
  HWND w = Ctl(c);
  RECT r;
  GetClientRect(w, &r);
  const std::wstring text = WindowTextOf(w);
  HDC dc = GetDC(w);
  int size = pixelHeight;
  for (; size > 10; --size) {
    HGDIOBJ old = SelectObject(dc, Font(size));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    if (extent.cx <= r.right - 2) break;
  }
  ReleaseDC(w, dc);
  SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(Font(size)), TRUE);
}

void Win32MainWindow::SetText(varsel::Control c, const std::string& text) {
  HWND w = Ctl(c);
  const std::wstring wide = Wide(text);
  SetWindowTextW(w, wide.c_str());
  if (c == Control::cmbRaRa) raRaTyped_ = true;
  if (c == Control::lblStnInfo || c == Control::lblAscent) FitFont(c, 23);
  if (c == Control::lblBBB) {  // widens with its text
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, Font(17, true));
    SIZE extent{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    SetWindowPos(w, nullptr, 0, 0, std::max<int>(6, extent.cx + 2), 20, SWP_NOMOVE | SWP_NOZORDER);
  }
  InvalidateRect(w, nullptr, TRUE);
}

void Win32MainWindow::SetEnabled(varsel::Control c, bool enabled) { EnableWindow(Ctl(c), enabled); }

bool Win32MainWindow::Checked(varsel::Control c) const {
  return SendMessageW(Ctl(c), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32MainWindow::SetChecked(varsel::Control c, bool checked) {
  // BM_SETCHECK sends no BN_CLICKED, so the model is not re-entered. Radio buttons of one
  // group are exclusive, as the operator sees them.
  SendMessageW(Ctl(c), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (checked && (c == Control::rbtCCx || c == Control::rbtRRx)) {
    const varsel::Control other = c == Control::rbtCCx ? Control::rbtRRx : Control::rbtCCx;
    SendMessageW(Ctl(other), BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

int Win32MainWindow::Selected(varsel::Control c) const {
  HWND w = Ctl(c);
  if (c == Control::cmbRaRa && raRaTyped_) {
    // A typed field counts by what it shows: text that names no entry selects none.
    const std::wstring shown = WindowTextOf(w);
    const int count = static_cast<int>(SendMessageW(w, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      const int n = static_cast<int>(SendMessageW(w, CB_GETLBTEXTLEN, i, 0));
      std::wstring entry(static_cast<size_t>(n) + 1, L'\0');
      SendMessageW(w, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()));
      entry.resize(static_cast<size_t>(n));
      if (entry == shown) return i;
    }
    return -1;
  }
  const LRESULT r = SendMessageW(w, CB_GETCURSEL, 0, 0);
  return r == CB_ERR ? -1 : static_cast<int>(r);
}

void Win32MainWindow::SetSelected(varsel::Control c, int position) {
  SendMessageW(Ctl(c), CB_SETCURSEL, static_cast<WPARAM>(position), 0);
  if (c == Control::cmbRaRa) raRaTyped_ = false;
}

void Win32MainWindow::SetEntries(varsel::Control c, const std::vector<std::string>& entries) {
  HWND w = Ctl(c);
  SendMessageW(w, CB_RESETCONTENT, 0, 0);
  for (const std::string& e : entries) {
    const std::wstring item = Wide(e);
    SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  if (c == Control::cmbRaRa) raRaTyped_ = false;
}

void Win32MainWindow::SetBBBHighlight(bool on) {
  bbbHighlight_ = on;
  HWND group = Ctl(Control::gbxBBB);
  InvalidateRect(group, nullptr, TRUE);
  // The group box is drawn over the main window's background: repaint its frame there too.
  RECT r;
  GetWindowRect(group, &r);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
  RedrawWindow(hwnd_, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Win32MainWindow::SetTitle(const std::string& title) { dialogs_.SetTitle(title); }

void Win32MainWindow::Hide() { ShowWindow(hwnd_, SW_HIDE); }

void Win32MainWindow::Close() { SendMessageW(hwnd_, WM_CLOSE, 0, 0); }

void Win32MainWindow::Quit() { PostQuitMessage(0); }

std::optional<std::string> Win32MainWindow::RunAscentDialog(const std::string& folder,
                                                            const std::string& recentMask) {
  return RunWin32AscentDialog(hwnd_, folder, recentMask);
}

}  // namespace varsel

namespace varsel {

// This face has no journal button (SQLite is not built for Windows): only the controls it has
// can be shown or hidden. BUFR-ВР takes a row of its own below the others.
void Win32MainWindow::SetVisible(varsel::Control c, bool visible) {
  HWND w = Ctl(c);
  if (!w) return;
  ShowWindow(w, visible ? SW_SHOW : SW_HIDE);
  if (c == Control::btnBUFRHiRes) {
    RECT outer{0, 0, kClientWidth, kClientHeight + (visible ? kHiResRowHeight : 0)};
    AdjustWindowRectEx(&outer, kMainWindowStyle, FALSE, 0);
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The mark of a product already sent is its hint; an empty text gives the button its own back.
void Win32MainWindow::SetSentMark(varsel::Control c, const std::string& tooltip) {
  HWND w = Ctl(c);
  if (!w || !tooltip_) return;
  const char* own = nullptr;
  for (const Placement& p : kPlacements) {
    if (p.control == c) own = p.hint;
  }
  std::wstring text = Wide(tooltip.empty() ? std::string(own ? own : "") : tooltip);
  TTTOOLINFOW info{};
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = hwnd_;
  info.uId = reinterpret_cast<UINT_PTR>(w);
  info.lpszText = text.data();
  SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void Win32MainWindow::ShowJournal(const std::vector<JournalRow>& rows) {
  std::string text;
  for (const JournalRow& r : rows) {
    text += r.time + "  " + r.product + " " + r.bbb + " " + r.nnn + "  " + r.result + "\r\n";
  }
  dialogs_.Message(text.empty() ? std::string("Журнал отправок пуст.") : text);
}

}  // namespace varsel
