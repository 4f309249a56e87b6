// The Win32 journal window: a report list view of the journal's rows with the ascent and product
// filters, failed rows on a red and rows of unknown fate on an amber background (custom draw), the selected row in full in a
// read-only field below. The layout follows the window's size.
#include "win32/journal_window.h"

#include <commctrl.h>

#include <algorithm>
#include <set>
#include <string>

#include "win32/gdi.h"
#include "win32/win32_text.h"
#include "win32/window_class.h"

namespace varsel {
namespace {

COLORREF ColourRef(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

class JournalWindow {
 public:
  JournalWindow(std::vector<JournalEntry> rows, DateTime nowUtc, int staleSeconds)
      : rows_(std::move(rows)) {
    for (const JournalEntry& r : rows_) looks_.push_back(JournalWindowLook(r, nowUtc, staleSeconds));
  }

  bool Create(HINSTANCE instance, HWND owner) {
    instance_ = instance;
    RegisterWindowClassOnce(instance, kJournalWindowClass,
                            MemberWindowProc<JournalWindow, &JournalWindow::OnMessage>);
    const UINT dpi = WindowDpi(owner);
    hwnd_ = CreateWindowExW(0, kJournalWindowClass, L"Журнал отправок",
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                            MulDiv(760, dpi, 96), MulDiv(480, dpi, 96), owner, nullptr, instance, this);
    return hwnd_ != nullptr;
  }
  HWND hwnd() const { return hwnd_; }

 private:
  int Px(int v) const { return MulDiv(v, static_cast<int>(WindowDpi(hwnd_)), 96); }

  // The window owns this object from WM_NCCREATE on and ends it with itself.
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) hwnd_ = hwnd;
    if (msg == WM_NCDESTROY) {
      delete this;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return Handle(msg, wParam, lParam);
  }

  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_CREATE:
        CreateControls();
        return 0;
      case WM_SIZE:
        Layout();
        return 0;
      case WM_DPICHANGED: {
        const RECT* r = reinterpret_cast<const RECT*>(lParam);
        ApplyFont();
        SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) DestroyWindow(hwnd_);  // Esc
        else if (HIWORD(wParam) == CBN_SELCHANGE) Fill();
        return 0;
      case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
      case WM_CLOSE:
        DestroyWindow(hwnd_);
        return 0;
      case WM_DESTROY:
        // The controls are gone with the window: their font may go too.
        font_.reset();
        return 0;
      default:
        return DefWindowProcW(hwnd_, msg, wParam, lParam);
    }
  }

  HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int id, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  }

  void CreateControls() {
    ascentLabel_ = Child(L"STATIC", L"Выпуск:", SS_LEFT | SS_CENTERIMAGE, -1);
    ascent_ = Child(L"COMBOBOX", nullptr, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kJournalAscentId);
    productLabel_ = Child(L"STATIC", L"Продукт:", SS_LEFT | SS_CENTERIMAGE, -1);
    product_ = Child(L"COMBOBOX", nullptr, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kJournalProductId);
    list_ = Child(WC_LISTVIEWW, nullptr, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
                  kJournalListId, WS_EX_CLIENTEDGE);
    detail_ = Child(L"EDIT", nullptr, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                    kJournalDetailId, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    for (int c = 0; c < static_cast<int>(kJournalWindowColumns); ++c) {
      std::wstring title = Wide(kJournalWindowTitles[static_cast<size_t>(c)]);
      LVCOLUMNW col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.pszText = title.data();
      col.cx = 80;
      ListView_InsertColumn(list_, c, &col);
    }
    auto add = [](HWND combo, const std::string& text) {
      const std::wstring w = Wide(text);
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
    };
    add(ascent_, "Все выпуски");
    add(product_, "Все продукты");
    std::set<std::string> ascents, products;
    for (const JournalEntry& r : rows_) {
      ascents.insert(r.ascent);
      products.insert(r.product);
    }
    for (const std::string& a : ascents) add(ascent_, a);
    for (const std::string& p : products) add(product_, p);
    SendMessageW(ascent_, CB_SETCURSEL, 0, 0);
    SendMessageW(product_, CB_SETCURSEL, 0, 0);
    ApplyFont();
    Fill();
  }

  // The system's message font at the window's DPI.
  void ApplyFont() {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    m.lfMessageFont.lfHeight = -Px(12);
    GdiFont font(CreateFontIndirectW(&m.lfMessageFont));
    for (HWND w : {ascentLabel_, ascent_, productLabel_, product_, list_, detail_}) {
      SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    }
    font_ = std::move(font);  // the old one no control uses any more
  }

  void Layout() {
    RECT r;
    GetClientRect(hwnd_, &r);
    const int m = Px(8), row = Px(24), label = Px(60), gap = Px(6);
    const int width = r.right - 2 * m;
    const int productWidth = Px(150);
    const int ascentWidth = std::max(Px(80), width - 2 * label - productWidth - 2 * gap);
    int x = m;
    MoveWindow(ascentLabel_, x, m, label, row, TRUE);
    x += label;
    MoveWindow(ascent_, x, m, ascentWidth, row + Px(240), TRUE);
    x += ascentWidth + gap;
    MoveWindow(productLabel_, x, m, label, row, TRUE);
    x += label;
    MoveWindow(product_, x, m, productWidth, row + Px(240), TRUE);
    const int detailHeight = Px(150);
    const int top = m + row + gap;
    const int listHeight = std::max(Px(40), static_cast<int>(r.bottom) - top - detailHeight - gap - m);
    MoveWindow(list_, m, top, width, listHeight, TRUE);
    MoveWindow(detail_, m, top + listHeight + gap, width, detailHeight, TRUE);
  }

  std::wstring Chosen(HWND combo) {
    const LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (i <= 0) return {};
    const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
  }

  void Fill() {
    ListView_DeleteAllItems(list_);
    SetWindowTextW(detail_, L"");
    const std::wstring ascent = Chosen(ascent_), product = Chosen(product_);
    int row = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {  // already newest first
      const JournalEntry& r = rows_[i];
      if (!ascent.empty() && Wide(r.ascent) != ascent) continue;
      if (!product.empty() && Wide(r.product) != product) continue;
      auto cells = JournalWindowCells(r);
      cells.back() = looks_[i].result;
      std::wstring first = Wide(cells[0]);
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = row;
      item.pszText = first.data();
      item.lParam = static_cast<LPARAM>(i);
      ListView_InsertItem(list_, &item);
      for (int c = 1; c < static_cast<int>(kJournalWindowColumns); ++c) {
        std::wstring text = Wide(cells[static_cast<size_t>(c)]);
        ListView_SetItemText(list_, row, c, text.data());
      }
      ++row;
    }
    for (int c = 0; c < 7; ++c) ListView_SetColumnWidth(list_, c, LVSCW_AUTOSIZE_USEHEADER);
  }

  const JournalEntry* RowAt(int item) {
    LVITEMW lv{};
    lv.mask = LVIF_PARAM;
    lv.iItem = item;
    if (!ListView_GetItem(list_, &lv)) return nullptr;
    const size_t i = static_cast<size_t>(lv.lParam);
    return i < rows_.size() ? &rows_[i] : nullptr;
  }

  void ShowDetail() {
    const int item = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
    const JournalEntry* r = item < 0 ? nullptr : RowAt(item);
    if (!r) {
      SetWindowTextW(detail_, L"");
      return;
    }
    const std::string text = JournalWindowDetail(*r, "\r\n", looks_[static_cast<size_t>(r - rows_.data())].result);
    SetWindowTextW(detail_, Wide(text).c_str());
  }

  LRESULT OnNotify(NMHDR* h) {
    if (h->hwndFrom != list_) return 0;
    if (h->code == LVN_ITEMCHANGED) {
      const auto* change = reinterpret_cast<NMLISTVIEW*>(h);
      if (change->uChanged & LVIF_STATE) ShowDetail();
      return 0;
    }
    if (h->code == NM_CUSTOMDRAW) {
      auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const size_t i = static_cast<size_t>(draw->nmcd.lItemlParam);
        if (i < looks_.size() && looks_[i].background) {
          draw->clrTextBk = ColourRef(*looks_[i].background);
          draw->clrText = RGB(0, 0, 0);
        }
        return CDRF_DODEFAULT;
      }
    }
    return 0;
  }

  std::vector<JournalEntry> rows_;
  std::vector<JournalRowLook> looks_;  // one per row
  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND ascentLabel_ = nullptr, ascent_ = nullptr, productLabel_ = nullptr, product_ = nullptr;
  HWND list_ = nullptr, detail_ = nullptr;
  GdiFont font_;
};

}  // namespace

bool ShowWin32JournalWindow(HINSTANCE instance, HWND owner, std::vector<JournalEntry> rows,
                            DateTime nowUtc, int staleSeconds) {
  // Owned by its window from WM_NCCREATE on, freed at WM_NCDESTROY; a window that was never
  // made leaves it behind, which only happens when Windows is out of resources.
  auto* window = new JournalWindow(std::move(rows), nowUtc, staleSeconds);
  if (!window->Create(instance, owner)) return false;
  ShowWindow(window->hwnd(), SW_SHOW);
  return true;
}

}  // namespace varsel
