// The main window on Windows: renders the control table (app/control_table.h) with plain Win32
// controls, the client 396 x 385 (434 while BUFR-ВР is shown), a fixed single border, every
// hint a tooltip, all texts in "MS Sans Serif" of the table's character heights; forwards the
// operator's commands to the window model.
#include "win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string_view>

#include "app/journal_access.h"
#include "station/clock.h"
#include "station/dialogs.h"
#include "win32/ascent_dialog.h"
#include "win32/journal_window.h"
#include "win32/preview_window.h"
#include "win32/win32_dialogs.h"
#include "win32/win32_text.h"
#include "win32/window_class.h"

namespace varsel {
namespace {

constexpr DWORD kMainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

int IdOf(varsel::Control c) { return kFirstControlId + static_cast<int>(c); }

// The timer of the window model's Tick.
constexpr UINT_PTR kTickTimer = 1;

// The row of a control this window has.
const ControlSpec* SpecOfId(int id) {
  for (const ControlSpec& s : ControlTable()) {
    if ((s.faces & kWin32Face) && IdOf(s.control) == id) return &s;
  }
  return nullptr;
}

// The window class of a control of the table, its style and how far its list drops below the
// field (lists only).
struct ControlClass {
  const wchar_t* name;
  DWORD style;
  int dropHeight;
};

// `startsGroup`: the first of the BBB group's radio buttons, which the arrow keys move within.
ControlClass ClassOf(const ControlSpec& s, bool startsGroup) {
  const DWORD shown = WS_CHILD | (s.visible ? WS_VISIBLE : 0);
  switch (s.kind) {
    case ControlKind::Label:
      // One line centred upright, or a text that wraps.
      return {L"STATIC",
              shown | (s.centred ? SS_CENTER : SS_LEFT) | (WrapsText(s) ? 0 : SS_CENTERIMAGE) |
                  SS_NOTIFY,
              0};
    case ControlKind::Button: return {L"BUTTON", shown | BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::Group: return {L"BUTTON", shown | BS_GROUPBOX, 0};
    case ControlKind::Check: return {L"BUTTON", shown | BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 0};
    case ControlKind::Radio:
      return {L"BUTTON", shown | BS_AUTORADIOBUTTON | WS_TABSTOP | (startsGroup ? WS_GROUP : 0), 0};
    case ControlKind::List:
      return {L"COMBOBOX", shown | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 300};
    case ControlKind::Combo:
      return {L"COMBOBOX",
              shown | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 200};
  }
  return {L"STATIC", shown, 0};
}

// Whether a notification is the operator's action on the control, one its handler takes.
bool IsOperatorAction(const ControlSpec& s, HWND control, int code) {
  switch (s.kind) {
    case ControlKind::Button: return code == BN_CLICKED && IsWindowEnabled(control);
    case ControlKind::Check:
    case ControlKind::Radio: return code == BN_CLICKED;
    case ControlKind::List: return code == CBN_SELCHANGE;
    case ControlKind::Combo: return code == CBN_SELCHANGE || code == CBN_EDITCHANGE;
    default: return false;
  }
}

// The classic active-caption blue of the station's desktops.
constexpr COLORREF kActiveCaption = RGB(0, 0, 128);

// The sent mark: a green check on a transparent square of `size` pixels.
HICON NewSentMarkIcon(int size) {
  const WindowDc screen(nullptr);
  const MemoryDc dc(screen.get());
  const GdiBitmap colour(CreateCompatibleBitmap(screen.get(), size, size));
  const GdiBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
  const POINT check[] = {{size * 3 / 16, size * 9 / 16}, {size * 6 / 16, size * 12 / 16},
                         {size * 13 / 16, size * 4 / 16}};
  const int thick = std::max(2, size / 7);
  // The mask: white (transparent) all over, black where the check is drawn.
  {
    const GdiPen pen(CreatePen(PS_SOLID, thick, RGB(0, 0, 0)));
    const GdiSelection bitmap(dc.get(), mask.get());
    const GdiSelection selected(dc.get(), pen.get());
    PatBlt(dc.get(), 0, 0, size, size, WHITENESS);
    Polyline(dc.get(), check, 3);
  }
  {
    const GdiPen pen(CreatePen(PS_SOLID, thick, RGB(0x1b, 0x8a, 0x1b)));
    const GdiSelection bitmap(dc.get(), colour.get());
    const GdiSelection selected(dc.get(), pen.get());
    PatBlt(dc.get(), 0, 0, size, size, BLACKNESS);
    Polyline(dc.get(), check, 3);
  }
  // The icon keeps copies of both bitmaps.
  ICONINFO info{TRUE, 0, 0, mask.get(), colour.get()};
  return CreateIconIndirect(&info);
}

}  // namespace

Win32MainWindow::Win32MainWindow(std::string home, Win32OperatorDialogs& dialogs,
                                 const Clock& clock)
    : dialogs_(dialogs),
      clock_(clock),
      model_(std::make_unique<MainWindowModel>(std::move(home), dialogs, clock, *this)),
      events_(*model_, dialogs) {}

Win32MainWindow::~Win32MainWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
  if (sentIcon_) DestroyIcon(sentIcon_);
}

HFONT Win32MainWindow::Font(int pixelHeight, bool bold) {
  auto key = std::make_pair(pixelHeight, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
  HFONT f = CreateFontW(-Px(pixelHeight), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                        RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
  fonts_[key] = GdiFont(f);
  return f;
}

// Adds (`add`) or renews the hint of `control`.
void Win32MainWindow::Tooltip(HWND control, const std::string& hint, bool add) {
  if (!tooltip_) return;
  std::wstring text = Wide(hint);
  TTTOOLINFOW info{};
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = hwnd_;
  info.uId = reinterpret_cast<UINT_PTR>(control);
  info.lpszText = text.data();
  const UINT message = add ? TTM_ADDTOOLW : TTM_UPDATETIPTEXTW;
  SendMessageW(tooltip_, message, 0, reinterpret_cast<LPARAM>(&info));
  // An editable combo box shows its field, a child of its own: the hint belongs there too.
  if (HWND edit = FindWindowExW(control, nullptr, L"Edit", nullptr)) {
    info.uId = reinterpret_cast<UINT_PTR>(edit);
    SendMessageW(tooltip_, message, 0, reinterpret_cast<LPARAM>(&info));
  }
}

bool Win32MainWindow::Create(HINSTANCE instance) {
  instance_ = instance;
  RegisterWindowClassOnce(instance_, kMainWindowClass,
                          MemberWindowProc<Win32MainWindow, &Win32MainWindow::OnMessage>);
  if (!CreateFrame()) return false;
  for (const ControlSpec& s : ControlTable()) {
    if ((s.faces & kWin32Face) && !CreateControl(s)) return false;
  }
  SetTimer(hwnd_, kTickTimer, MainWindowModel::kTickSeconds * 1000, nullptr);
  return true;
}

// The window and its tooltips, the client area of the table's size at the window's DPI.
bool Win32MainWindow::CreateFrame() {
  const std::wstring caption = Wide(kMainWindow.caption);
  hwnd_ = CreateWindowExW(0, kMainWindowClass, caption.c_str(), kMainWindowStyle, CW_USEDEFAULT,
                          CW_USEDEFAULT, kMainWindow.clientWidth, kMainWindow.clientHeight,
                          nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;
  dpi_ = WindowDpi(hwnd_);
  FitFrame();
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                             nullptr, instance_, nullptr);
  return true;
}

// One row of the table: the control with its text, font, state, entries and hint.
bool Win32MainWindow::CreateControl(const ControlSpec& s) {
  const bool startsGroup = s.control == Control::rbtCCx;
  const ControlClass cls = ClassOf(s, startsGroup);
  const ControlRect r = ClientRect(s);
  const std::wstring text = Wide(s.text);
  HWND w = CreateWindowExW(0, cls.name, text.c_str(), cls.style, Px(r.left), Px(r.top), Px(r.width),
                           Px(r.height + cls.dropHeight), hwnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(s.control))),
                           instance_, nullptr);
  if (!w) return false;
  SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(Font(s.fontPixels, s.bold)), FALSE);
  EnableWindow(w, s.enabled);
  controls_[s.control] = w;
  // The closed field keeps the height of the layout.
  if (cls.dropHeight) SendMessageW(w, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Px(r.height - 6));
  if (s.letters) {
    for (const char letter : std::string_view(s.letters)) {
      const wchar_t item[2] = {static_cast<wchar_t>(letter), 0};
      SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    SendMessageW(w, CB_SETCURSEL, 0, 0);
  }
  if (s.checked) SendMessageW(w, BM_SETCHECK, BST_CHECKED, 0);
  if (s.hint) Tooltip(w, s.hint, true);
  return true;
}

LRESULT Win32MainWindow::OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == hwnd_) return Handle(msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT Win32MainWindow::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CTLCOLORSTATIC:
      return OnStaticColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_TIMER:
      if (wParam == kTickTimer) events_.Tick();
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

// Labels and the group's caption in the table's colours, over the window's background.
LRESULT Win32MainWindow::OnStaticColour(HDC dc, HWND control) {
  const ControlSpec* s = SpecOfId(GetDlgCtrlID(control));
  SetBkMode(dc, TRANSPARENT);
  COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
  if (s && s->control == Control::gbxBBB && bbbHighlight_) {
    colour = GetSysColor(COLOR_HIGHLIGHT);
  } else if (s && s->control == Control::lblCheck) {
    colour = checkTone_ == CheckTone::Clean      ? RGB(0x1b, 0x7a, 0x1b)
             : checkTone_ == CheckTone::Warnings ? RGB(0xb3, 0x6b, 0x00)
             : checkTone_ == CheckTone::Errors   ? RGB(0xc0, 0x10, 0x10)
                                                 : colour;
  } else if (s && s->colour == TextColour::ActiveCaption) {
    colour = kActiveCaption;
  } else if (s && s->colour == TextColour::Highlight) {
    colour = GetSysColor(COLOR_HIGHLIGHT);
  }
  SetTextColor(dc, colour);
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void Win32MainWindow::OnCommand(int id, int code) {
  if (id == IDCANCEL) id = IdOf(Control::btnClose2), code = BN_CLICKED;  // Esc
  const ControlSpec* s = SpecOfId(id);
  if (!s || !IsOperatorAction(*s, Ctl(s->control), code)) return;
  if (s->kind == ControlKind::Combo) raRaTyped_ = code == CBN_EDITCHANGE;
  events_.Activated(s->control);
}

void Win32MainWindow::OnClose() {
  if (!events_.MayClose()) return;
  ShowWindow(hwnd_, SW_HIDE);
  events_.Closed();
}

void Win32MainWindow::Dispatch(MSG& msg) {
  // The keys of the window the message is for: this one's, the journal window's or a preview's
  // (Tab, Esc: each top-level window handles its own).
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (IsDialogMessageW(root ? root : hwnd_, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

int Win32MainWindow::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
  return msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
}

void Win32MainWindow::ProcessEvents() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the main loop to see
      return;
    }
    Dispatch(msg);
  }
}

void Win32MainWindow::FitFont(varsel::Control c, int pixelHeight) {
  HWND w = Ctl(c);
  RECT r;
  GetClientRect(w, &r);
  const std::wstring text = WindowTextOf(w);
  int size = pixelHeight;
  while (size > 10 && TextWidth(w, Font(size), text) > r.right - Px(2)) --size;
  SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(Font(size)), TRUE);
}

void Win32MainWindow::FitSentMark(varsel::Control c) {
  HWND w = Ctl(c);
  if (!w) return;
  const ControlSpec& s = SpecOf(c);
  const bool marked = SendMessageW(w, BM_GETIMAGE, IMAGE_ICON, 0) != 0;
  RECT r;
  GetClientRect(w, &r);
  // The width the mark and the caption take in a font: the caption, the mark, the gap between
  // them and a push button's frame and margins on both sides, or what the button asks for
  // itself (common controls 6) where that is more.
  auto needed = [&](int size) {
    HFONT f = Font(size, s.bold);
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
    int width = TextWidth(w, f, WindowTextOf(w)) + GetSystemMetrics(SM_CXSMICON) + Px(4) +
                2 * (GetSystemMetrics(SM_CXEDGE) + Px(4));
    SIZE ideal{};
    if (SendMessageW(w, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal))) {
      width = std::max(width, static_cast<int>(ideal.cx));
    }
    return width;
  };
  int size = s.fontPixels;
  while (marked && size > 10 && needed(size) > r.right) --size;
  SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(Font(size, s.bold)), TRUE);
}

// The client area of the table's size (BUFR-ВР's row included while it is shown), in the
// window's pixels.
void Win32MainWindow::FitFrame() {
  RECT outer{0, 0, Px(kMainWindow.clientWidth),
             Px(kMainWindow.clientHeight + (hiResShown_ ? kMainWindow.hiResRowHeight : 0))};
  AdjustWindowRectEx(&outer, kMainWindowStyle, FALSE, 0);
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moved to a monitor of another scale: the fonts made anew, every control placed and sized for
// the new DPI, the window where Windows suggests.
void Win32MainWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi ? dpi : 96;
  // The old fonts live until every control has its new one.
  std::map<std::pair<int, bool>, GdiFont> old;
  old.swap(fonts_);
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  for (const auto& [control, w] : controls_) {
    const ControlSpec& s = SpecOf(control);
    const ControlRect r = ClientRect(s);
    const int drop = ClassOf(s, false).dropHeight;
    SetWindowPos(w, nullptr, Px(r.left), Px(r.top), Px(r.width), Px(r.height + drop),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(Font(s.fontPixels, s.bold)), TRUE);
    if (drop) SendMessageW(w, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Px(r.height - 6));
  }
  FitFrame();
  for (varsel::Control c : {Control::lblStnInfo, Control::lblAscent}) FitFont(c, SpecOf(c).fontPixels);
  for (const auto& [control, w] : controls_) {
    if (SendMessageW(w, BM_GETIMAGE, IMAGE_ICON, 0) != 0) FitSentMark(control);
  }
  SetText(Control::lblBBB, Utf8(WindowTextOf(Ctl(Control::lblBBB))));
  old.clear();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32MainWindow::SetText(varsel::Control c, const std::string& text) {
  HWND w = Ctl(c);
  const ControlSpec& spec = SpecOf(c);
  const std::wstring wide = Wide(text);
  SetWindowTextW(w, wide.c_str());
  if (c == Control::cmbRaRa) raRaTyped_ = true;
  if (c == Control::lblStnInfo || c == Control::lblAscent) FitFont(c, spec.fontPixels);
  if (c == Control::lblBBB) {  // widens with its text
    const int width = std::max(Px(6), TextWidth(w, Font(spec.fontPixels, spec.bold), wide) + 2);
    SetWindowPos(w, nullptr, 0, 0, width, Px(spec.rect.height), SWP_NOMOVE | SWP_NOZORDER);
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

// The boxes take the application title as caption, and the window shows it after its own.
void Win32MainWindow::SetTitle(const std::string& title) {
  dialogs_.SetTitle(title);
  if (hwnd_) SetWindowTextW(hwnd_, Wide(MainWindowTitle(title)).c_str());
}

void Win32MainWindow::Hide() { ShowWindow(hwnd_, SW_HIDE); }

void Win32MainWindow::Close() { SendMessageW(hwnd_, WM_CLOSE, 0, 0); }

void Win32MainWindow::Quit() { PostQuitMessage(0); }

std::optional<std::string> Win32MainWindow::RunAscentDialog(const std::string& folder,
                                                            const std::string& recentMask) {
  return RunWin32AscentDialog(hwnd_, folder, recentMask);
}

// Only the controls this face has can be shown or hidden. BUFR-ВР takes a row of its own below
// the others.
void Win32MainWindow::SetVisible(varsel::Control c, bool visible) {
  HWND w = Ctl(c);
  if (!w) return;
  ShowWindow(w, visible ? SW_SHOW : SW_HIDE);
  if (c == Control::btnBUFRHiRes) {
    hiResShown_ = visible;
    FitFrame();
  }
}

// A product already sent: a check mark beside the caption (the caption stays) and the time it
// went as the hint; an empty text takes both away and gives the button its own hint back.
void Win32MainWindow::SetSentMark(varsel::Control c, const std::string& tooltip) {
  HWND w = Ctl(c);
  if (!w) return;
  if (!tooltip.empty() && !sentIcon_) sentIcon_ = NewSentMarkIcon(GetSystemMetrics(SM_CXSMICON));
  SendMessageW(w, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(tooltip.empty() ? nullptr : sentIcon_));
  FitSentMark(c);
  InvalidateRect(w, nullptr, TRUE);
  if (!tooltip_) return;
  const char* own = SpecOf(c).hint;
  Tooltip(w, tooltip.empty() ? std::string(own ? own : "") : tooltip, false);
}

// The check's line in its tone's colour (see OnStaticColour).
void Win32MainWindow::SetCheckSummary(const std::string& text, CheckTone tone) {
  checkTone_ = tone;
  SetText(Control::lblCheck, text);
  if (HWND w = Ctl(Control::lblCheck)) InvalidateRect(w, nullptr, TRUE);
}

// A window of its own for each press, over a copy of the preview.
void Win32MainWindow::ShowPreview(const AscentPreview& preview) {
  if (!ShowWin32PreviewWindow(instance_, hwnd_, preview)) dialogs_.Message("Окно просмотра не открылось.");
}

void Win32MainWindow::ShowJournal(const std::vector<JournalEntry>& rows) {
  if (!ShowWin32JournalWindow(instance_, hwnd_, rows, clock_.NowUtc(),
                              StaleSendingSeconds(model_->settings)))
    dialogs_.Message("Окно журнала не открылось.");
}

}  // namespace varsel
