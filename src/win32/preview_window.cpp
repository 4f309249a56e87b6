// The Win32 preview window. The diagram is a child window of its own that paints the core's
// shapes with GDI into a memory bitmap of its size and copies it to the screen: the picture
// scaled with one scale for both axes and centred, as the Qt window draws it, pens, colours and
// widths from PenOf, the chosen level's band behind the curves. The findings are an owner-drawn
// list (wrapped, in their severity's colour); the levels a report list view with the flagged
// cells tinted; the texts a read-only field in a fixed-pitch font.
#include "win32/preview_window.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "check/diagram.h"
#include "check/level_table.h"
#include "win32/gdi.h"
#include "win32/win32_text.h"
#include "win32/window_class.h"

namespace varsel {
namespace {

constexpr COLORREF Colour(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

constexpr COLORREF kErrorText = RGB(0xc0, 0x00, 0x00);
constexpr COLORREF kWarningText = RGB(0xa0, 0x60, 0x00);
constexpr COLORREF kCleanText = RGB(0x1a, 0x7f, 0x37);
constexpr COLORREF kErrorCell = RGB(0xff, 0xc4, 0xc4);
constexpr COLORREF kWarningCell = RGB(0xff, 0xe4, 0xa8);
// The Qt window's (255, 230, 90) at 150/255 over the white background.
constexpr COLORREF kHighlightBand = RGB(255, 240, 158);

// The system's message font face (Segoe UI, Tahoma under Wine) at `pixels`.
HFONT NewFont(int pixels, bool bold = false, const wchar_t* face = nullptr) {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  LOGFONTW f = m.lfMessageFont;
  f.lfHeight = -std::max(1, pixels);
  f.lfWidth = 0;
  f.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  f.lfCharSet = DEFAULT_CHARSET;
  if (face) {
    lstrcpynW(f.lfFaceName, face, LF_FACESIZE);
    f.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  }
  return CreateFontIndirectW(&f);
}

// Diagram units to the pixels of a w × h area as the core's view puts them, rounded.
struct Mapping {
  DiagramView view;

  Mapping(int w, int h) : view(DiagramView::Fit(w, h)) {}
  POINT Map(double x, double y) const { return Map(DiagramPoint{x, y}); }
  POINT Map(const DiagramPoint& p) const {
    const DiagramPoint q = view.ToPixels(p);
    return {static_cast<LONG>(std::lround(q.x)), static_cast<LONG>(std::lround(q.y))};
  }
  int Length(double units) const { return static_cast<int>(std::lround(units * view.scale)); }
};

// A layer's pen at `scale`, `widen` times its width: round ends and joins; the SVG's "6 4"
// dashes in units.
HPEN NewPen(const DiagramPen& pen, double scale, double widen = 1) {
  const DWORD width = static_cast<DWORD>(std::max(1L, std::lround(pen.width * scale * widen)));
  LOGBRUSH brush{BS_SOLID, Colour(pen.rgb), 0};
  if (!pen.dashed) {
    return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, width, &brush,
                        0, nullptr);
  }
  const DWORD dashes[2] = {static_cast<DWORD>(std::max(2L, std::lround(6 * scale))),
                           static_cast<DWORD>(std::max(1L, std::lround(4 * scale)))};
  return ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_ROUND, width, &brush,
                      2, dashes);
}

// Paints `d` into `dc` over a white w × h area; the level at `highlight` hPa is banded and its
// markers drawn as the core's view says. Every pen, brush, font and region made here is owned
// here and outlives its selection (the SavedDc below undoes them all first).
void PaintDiagram(HDC dc, int w, int h, const Diagram& d, std::optional<double> highlight) {
  const RECT all{0, 0, w, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const Mapping map(w, h);
  const double scale = map.view.scale;
  if (scale <= 0) return;

  if (const std::optional<DiagramRect> band = HighlightBand(d, highlight)) {
    const POINT a = map.Map(band->left, band->top), b = map.Map(band->right, band->bottom);
    const RECT r{a.x, a.y, b.x, b.y};
    const GdiBrush brush(CreateSolidBrush(kHighlightBand));
    FillRect(dc, &r, brush.get());
  }

  // One pen per layer for the lines, the circles and the unchosen markers; a brush per
  // pennant colour; a font per pixel size.
  constexpr size_t kLayers = static_cast<size_t>(DiagramLayer::Label) + 1;
  std::array<GdiPen, kLayers> pens;
  auto penOf = [&](DiagramLayer layer) {
    GdiPen& p = pens[static_cast<size_t>(layer)];
    if (!p) p.reset(NewPen(PenOf(layer), scale));
    return p.get();
  };
  std::map<uint32_t, GdiBrush> brushes;
  std::map<int, GdiFont> fonts;
  std::vector<GdiPen> widePens;  // the chosen markers'
  const POINT plotA = map.Map(Diagram::kPlotLeft, Diagram::kPlotTop);
  const POINT plotB = map.Map(Diagram::kPlotRight, Diagram::kPlotBottom);
  const GdiRegion plot(CreateRectRgn(plotA.x, plotA.y, plotB.x, plotB.y));

  const SavedDc saved(dc);
  SetBkMode(dc, TRANSPARENT);
  std::vector<POINT> points;
  for (const DiagramPolyline& line : d.lines) {
    if (line.points.size() < 2) continue;
    SelectClipRgn(dc, line.clip ? plot.get() : nullptr);
    SelectObject(dc, penOf(line.layer));
    points.clear();
    for (const DiagramPoint& p : line.points) points.push_back(map.Map(p));
    Polyline(dc, points.data(), static_cast<int>(points.size()));
  }
  SelectClipRgn(dc, nullptr);

  SelectObject(dc, GetStockObject(NULL_PEN));
  for (const DiagramPolygon& polygon : d.polygons) {
    const uint32_t rgb = PenOf(polygon.layer).rgb;
    GdiBrush& brush = brushes[rgb];
    if (!brush) brush.reset(CreateSolidBrush(Colour(rgb)));
    SelectObject(dc, brush.get());
    points.clear();
    for (const DiagramPoint& p : polygon.points) points.push_back(map.Map(p));
    Polygon(dc, points.data(), static_cast<int>(points.size()));
  }
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  auto circle = [&](const DiagramPoint& at, double radius) {
    const POINT c = map.Map(at);
    const int r = std::max(1, map.Length(radius));
    Ellipse(dc, c.x - r, c.y - r, c.x + r + 1, c.y + r + 1);
  };
  for (const DiagramCircle& c : d.circles) {
    SelectObject(dc, penOf(c.layer));
    circle(c.at, c.radius);
  }
  for (const DiagramMarker& m : d.markers) {
    const MarkerLook look = LookOf(m, highlight);
    const DiagramPen& pen = PenOf(m.layer);
    if (look.penWidth == pen.width) {
      SelectObject(dc, penOf(m.layer));
    } else {
      widePens.emplace_back(NewPen(pen, scale, look.penWidth / pen.width));
      SelectObject(dc, widePens.back().get());
    }
    circle(m.at, look.radius);
  }

  for (const DiagramText& t : d.texts) {
    const int pixels = std::max(1, map.Length(t.size));
    GdiFont& font = fonts[pixels];
    if (!font) font.reset(NewFont(pixels));
    SelectObject(dc, font.get());
    SetTextColor(dc, Colour(PenOf(t.layer).rgb));
    SetTextAlign(dc, TA_BASELINE | TA_NOUPDATECP |
                         (t.anchor == TextAnchor::Start    ? TA_LEFT
                          : t.anchor == TextAnchor::Middle ? TA_CENTER
                                                           : TA_RIGHT));
    const POINT at = map.Map(t.at);
    const std::wstring text = Wide(t.text);
    TextOutW(dc, at.x, at.y, text.c_str(), static_cast<int>(text.size()));
  }
}

int g_open = 0;  // previews open now: a new one is placed a step further

class PreviewWindow {
 public:
  explicit PreviewWindow(AscentPreview preview) : preview_(std::move(preview)) {
    diagram_ = MakeDiagram(preview_.levels, preview_.report, Options());
    for (const PreviewText& t : preview_.texts) texts_.push_back(BoxTextW(t.text));
    table_ = MakeLevelTable(preview_);
  }

  bool Create(HINSTANCE instance, HWND owner) {
    instance_ = instance;
    RegisterWindowClassOnce(instance, kPreviewWindowClass,
                            MemberWindowProc<PreviewWindow, &PreviewWindow::OnMessage>);
    // The diagram paints every pixel itself: no background.
    RegisterWindowClassOnce(instance, kDiagramViewClass,
                            MemberWindowProc<PreviewWindow, &PreviewWindow::OnDiagramMessage>,
                            WindowBackground::None);

    // 1100 × 760 at 96 DPI, at most the work area of the owner's monitor (a 1366 × 768
    // laptop's, less its task bar), a step down and to the right for each preview already open.
    dpi_ = WindowDpi(owner);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const int width = std::min<int>(Px(1100), work.right - work.left);
    const int height = std::min<int>(Px(760), work.bottom - work.top);
    const int step = Px(24) * (g_open % 6);
    const int x = work.left + std::max(0, std::min<int>((work.right - work.left - width) / 2 + step,
                                                         work.right - work.left - width));
    const int y = work.top + std::max(0, std::min<int>((work.bottom - work.top - height) / 2 + step,
                                                        work.bottom - work.top - height));
    const std::wstring caption = Wide("Просмотр выпуска — " + preview_.caption);
    hwnd_ = CreateWindowExW(0, kPreviewWindowClass, caption.c_str(),
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, width, height, owner,
                            nullptr, instance, this);
    return hwnd_ != nullptr;
  }
  HWND hwnd() const { return hwnd_; }
  void Focus() const { SetFocus(findings_); }

 private:
  int Px(int v) const { return MulDiv(v, static_cast<int>(dpi_), 96); }

  DiagramOptions Options() const {
    return {.kind = kind_, .southernHemisphere = preview_.stationLat < 0};
  }

  // The window owns this object from WM_CREATE on (which never fails) and ends it with
  // itself; a window that never got there leaves it to ShowWin32PreviewWindow.
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) hwnd_ = hwnd;
    if (msg == WM_NCDESTROY) {
      if (created_) {
        delete this;
        --g_open;
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return Handle(msg, wParam, lParam);
  }

  // The diagram's child window belongs to the preview that created it.
  LRESULT OnDiagramMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_ERASEBKGND: return 1;  // the paint covers every pixel
      case WM_PAINT: PaintDiagramView(hwnd); return 0;
      case WM_SIZE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
      case WM_LBUTTONDOWN:
        DiagramClicked(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
      default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
  }

  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_CREATE:
        created_ = true;
        ++g_open;
        dpi_ = WindowDpi(hwnd_);
        CreateControls();
        return 0;
      case WM_SIZE:
        Layout();
        return 0;
      case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {Px(640), Px(480)};
        return 0;
      }
      case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam) ? HIWORD(wParam) : 96;
        MakeFonts();
        listWidth_ = -1;  // the findings measured anew in the new font
        const RECT* r = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        return 0;
      }
      case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
      case WM_NOTIFY: return OnNotify(reinterpret_cast<NMHDR*>(lParam));
      case WM_MEASUREITEM: MeasureFinding(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); return TRUE;
      case WM_DRAWITEM: DrawFinding(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
      case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkMode(dc, TRANSPARENT);
        const CheckReport& r = preview_.report;
        SetTextColor(dc, reinterpret_cast<HWND>(lParam) != summary_ ? GetSysColor(COLOR_WINDOWTEXT)
                         : r.errors()                               ? kErrorText
                         : r.warnings()                             ? kWarningText
                                                                    : kCleanText);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      case WM_CLOSE: DestroyWindow(hwnd_); return 0;
      case WM_DESTROY:
        // The controls are gone with the window: their fonts may go too.
        font_.reset();
        bold_.reset();
        mono_.reset();
        buffer_.reset();
        return 0;
      default: return DefWindowProcW(hwnd_, msg, wParam, lParam);
    }
  }

  HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int id, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, this);
  }
  HWND Child(const wchar_t* cls, const std::string& utf8, DWORD style, int id, DWORD exStyle = 0) {
    return Child(cls, Wide(utf8).c_str(), style, id, exStyle);
  }

  void CreateControls() {
    caption_ = Child(L"STATIC", preview_.caption, SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, -1);
    summary_ = Child(L"STATIC", SummaryLine(preview_.report), SS_LEFT | SS_NOPREFIX, -1);
    kindLabel_ = Child(L"STATIC", "Диаграмма:", SS_LEFT | SS_CENTERIMAGE, -1);
    skew_ = Child(L"BUTTON", "Косая T–ln p (45°)", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP,
                  kPreviewSkewId);
    emagram_ = Child(L"BUTTON", "Эмаграмма", BS_AUTORADIOBUTTON, kPreviewEmagramId);
    SendMessageW(skew_, BM_SETCHECK, BST_CHECKED, 0);
    diagramView_ = Child(kDiagramViewClass, L"", WS_GROUP, kPreviewDiagramId);
    findingsLabel_ = Child(L"STATIC", "Замечания проверки:", SS_LEFT | WS_GROUP, -1);
    findings_ = Child(L"LISTBOX", L"",
                      LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                          WS_VSCROLL | WS_TABSTOP | WS_GROUP,
                      kPreviewFindingsId, WS_EX_CLIENTEDGE);
    tabs_ = Child(WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | WS_TABSTOP | WS_GROUP, kPreviewTabsId);
    levels_ = Child(WC_LISTVIEWW, L"", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
                    kPreviewLevelsId, WS_EX_CLIENTEDGE);
    text_ = Child(L"EDIT", L"",
                  ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL |
                      WS_HSCROLL | WS_TABSTOP,
                  kPreviewTextId, WS_EX_CLIENTEDGE);
    close_ = Child(L"BUTTON", "Закрыть", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, IDCANCEL);

    std::vector<std::string> tabTitles = {"Уровни"};
    for (const PreviewText& t : preview_.texts) tabTitles.push_back(t.title);
    for (size_t i = 0; i < tabTitles.size(); ++i) {
      std::wstring title = Wide(tabTitles[i]);
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = title.data();
      SendMessageW(tabs_, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    FillLevels();
    MakeFonts();
    Layout();
    ShowTab(0);
  }

  // The fonts at the window's DPI; the old ones go once no control uses them.
  void MakeFonts() {
    GdiFont font(NewFont(Px(12))), bold(NewFont(Px(13), true)),
        mono(NewFont(Px(13), false, L"Courier New"));
    for (HWND w : {summary_, kindLabel_, skew_, emagram_, findingsLabel_, findings_, tabs_,
                   levels_, close_}) {
      SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    }
    SendMessageW(caption_, WM_SETFONT, reinterpret_cast<WPARAM>(bold.get()), TRUE);
    SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(mono.get()), TRUE);
    font_ = std::move(font);
    bold_ = std::move(bold);
    mono_ = std::move(mono);
    const int digit = TextWidth(levels_, font_.get(), L"0");
    for (int c = 0; c < kLevelKind; ++c) ListView_SetColumnWidth(levels_, c, digit * 7);
    ListView_SetColumnWidth(levels_, kLevelKind, LVSCW_AUTOSIZE_USEHEADER);
  }

  // The caption, the summary and the diagram's kind above the diagram (left, three fifths);
  // the findings and the tabs to its right; «Закрыть» at the bottom.
  void Layout() {
    RECT r;
    GetClientRect(hwnd_, &r);
    const int m = Px(8), line = Px(18), row = Px(22), gap = Px(6);
    const int width = r.right - 2 * m;
    int y = m;
    MoveWindow(caption_, m, y, width, line, TRUE);
    y += line;
    MoveWindow(summary_, m, y, width, line, TRUE);
    y += line + gap;
    MoveWindow(kindLabel_, m, y, Px(72), row, TRUE);
    MoveWindow(skew_, m + Px(76), y, Px(150), row, TRUE);
    MoveWindow(emagram_, m + Px(232), y, Px(120), row, TRUE);
    y += row + gap / 2;
    const int buttonH = Px(26), buttonW = Px(96);
    const int buttonY = std::max<int>(y, r.bottom - m - buttonH);
    MoveWindow(close_, r.right - m - buttonW, buttonY, buttonW, buttonH, TRUE);
    const int bottom = std::max(y + Px(40), buttonY - gap);
    const int left = std::max(Px(200), (width - m) * 3 / 5);
    MoveWindow(diagramView_, m, y, left, bottom - y, TRUE);

    const int rx = m + left + m, rw = std::max(Px(80), static_cast<int>(r.right) - rx - m);
    const int top = m + 2 * line + gap;  // beside the kind row already
    MoveWindow(findingsLabel_, rx, top, rw, line, TRUE);
    const int listH = std::max(Px(60), (bottom - top - line - gap) / 4);
    MoveWindow(findings_, rx, top + line, rw, listH, TRUE);
    const int tabsTop = top + line + listH + gap;
    MoveWindow(tabs_, rx, tabsTop, rw, std::max(Px(60), bottom - tabsTop), TRUE);
    RECT page;
    GetWindowRect(tabs_, &page);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&page), 2);
    TabCtrl_AdjustRect(tabs_, FALSE, &page);
    for (HWND w : {levels_, text_}) {
      SetWindowPos(w, HWND_TOP, page.left, page.top, page.right - page.left,
                   page.bottom - page.top, SWP_NOACTIVATE);
    }
    RECT list;
    GetClientRect(findings_, &list);
    if (list.right != listWidth_) {
      listWidth_ = list.right;
      FillFindings();
    }
  }

  // --- the diagram ---

  void PaintDiagramView(HWND view) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(view, &ps);
    RECT r;
    GetClientRect(view, &r);
    if (r.right > 0 && r.bottom > 0) {
      if (!buffer_ || bufferSize_.cx != r.right || bufferSize_.cy != r.bottom) {
        buffer_.reset(CreateCompatibleBitmap(dc, r.right, r.bottom));
        bufferSize_ = {r.right, r.bottom};
      }
      const MemoryDc mem(dc);
      const GdiSelection picture(mem.get(), buffer_.get());
      PaintDiagram(mem.get(), r.right, r.bottom, diagram_, highlight_);
      BitBlt(dc, 0, 0, r.right, r.bottom, mem.get(), 0, 0, SRCCOPY);
    }
    EndPaint(view, &ps);
  }

  // A click on a flagged level chooses its first finding (the core's hit test).
  void DiagramClicked(int x, int y) {
    RECT r;
    GetClientRect(diagramView_, &r);
    const DiagramView view = DiagramView::Fit(r.right, r.bottom);
    const DiagramPoint at = view.ToUnits({static_cast<double>(x), static_cast<double>(y)});
    if (const DiagramMarker* m = MarkerAt(diagram_, at)) SelectFinding(static_cast<int>(m->findings.front()));
  }

  void SetHighlight(std::optional<double> pressure) {
    highlight_ = pressure;
    InvalidateRect(diagramView_, nullptr, FALSE);
  }

  void SetKind(DiagramKind kind) {
    SendMessageW(skew_, BM_SETCHECK, kind == DiagramKind::SkewT ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(emagram_, BM_SETCHECK, kind == DiagramKind::Emagram ? BST_CHECKED : BST_UNCHECKED, 0);
    if (kind == kind_) return;
    kind_ = kind;
    diagram_ = MakeDiagram(preview_.levels, preview_.report, Options());
    InvalidateRect(diagramView_, nullptr, FALSE);
  }

  // --- the findings ---

  void FillFindings() {
    const LRESULT chosen = SendMessageW(findings_, LB_GETCURSEL, 0, 0);
    SendMessageW(findings_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(findings_, LB_RESETCONTENT, 0, 0);
    for (const Finding& f : preview_.report.findings) {
      const std::wstring line = Wide(FindingLine(f));
      SendMessageW(findings_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    if (chosen != LB_ERR) SendMessageW(findings_, LB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    SendMessageW(findings_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(findings_, nullptr, TRUE);
  }

  std::wstring FindingText(UINT index) const {
    if (index >= preview_.report.findings.size()) return {};
    return Wide(FindingLine(preview_.report.findings[index]));
  }

  void MeasureFinding(MEASUREITEMSTRUCT& mi) {
    if (mi.CtlID != kPreviewFindingsId) return;
    RECT r{0, 0, std::max(Px(40), static_cast<int>(listWidth_) - Px(8)), 0};
    const std::wstring text = FindingText(mi.itemID);
    const WindowDc dc(findings_);
    const GdiSelection font(dc.get(), font_.get());
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    mi.itemHeight = static_cast<UINT>(std::clamp<LONG>(r.bottom + Px(6), Px(16), 255));
  }

  void DrawFinding(const DRAWITEMSTRUCT& di) {
    if (di.CtlID != kPreviewFindingsId || di.itemID == static_cast<UINT>(-1)) return;
    const bool selected = di.itemState & ODS_SELECTED;
    const bool error = di.itemID < preview_.report.findings.size() &&
                       preview_.report.findings[di.itemID].severity == Severity::Error;
    FillRect(di.hDC, &di.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(di.hDC, TRANSPARENT);
    SetTextColor(di.hDC, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : error ? kErrorText : kWarningText);
    {
      const GdiSelection font(di.hDC, font_.get());
      RECT r = di.rcItem;
      InflateRect(&r, -Px(4), -Px(3));
      const std::wstring text = FindingText(di.itemID);
      DrawTextW(di.hDC, text.c_str(), static_cast<int>(text.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
    }
    if (di.itemState & ODS_FOCUS) DrawFocusRect(di.hDC, &di.rcItem);
  }

  // Finding `index`: chosen in the list, its level banded on the diagram and selected in the
  // table; a finding without a level clears both.
  void SelectFinding(int index) {
    if (index < 0 || static_cast<size_t>(index) >= preview_.report.findings.size()) return;
    SendMessageW(findings_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    const std::optional<double> p =
        FindingPressure(preview_.report.findings[static_cast<size_t>(index)], preview_.levels);
    SetHighlight(p);
    const int row = p ? RowOf(*p) : -1;
    quiet_ = true;
    ListView_SetItemState(levels_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row >= 0) {
      TabCtrl_SetCurSel(tabs_, 0);
      ShowTab(0);
      ListView_SetItemState(levels_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      ListView_EnsureVisible(levels_, row, FALSE);
    }
    quiet_ = false;
  }

  // --- the levels and the texts ---

  int RowOf(double pressure) const { return table_.RowOf(preview_.levels, pressure); }

  void FillLevels() {
    ListView_SetExtendedListViewStyle(levels_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    for (int c = 0; c < kLevelColumns; ++c) {
      std::wstring title = Wide(kLevelColumnTitles[static_cast<size_t>(c)]);
      LVCOLUMNW col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      col.fmt = c == 0 || c == kLevelKind ? LVCFMT_LEFT : LVCFMT_RIGHT;
      col.pszText = title.data();
      col.cx = 60;
      ListView_InsertColumn(levels_, c, &col);
    }
    for (size_t r = 0; r < table_.rows.size(); ++r) {
      const TLevel& l = preview_.levels[table_.rows[r]];
      std::wstring cells[kLevelColumns];
      for (int c = 0; c < kLevelColumns; ++c) {
        cells[c] = Wide(LevelCellText(l, static_cast<LevelColumn>(c)));
      }
      std::wstring first = cells[0];
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(r);
      item.pszText = first.data();
      ListView_InsertItem(levels_, &item);
      for (int c = 1; c < kLevelColumns; ++c) {
        std::wstring text = cells[c];
        ListView_SetItemText(levels_, static_cast<int>(r), c, text.data());
      }
    }
  }

  void ShowTab(int tab) {
    const bool levels = tab <= 0;
    if (!levels && static_cast<size_t>(tab - 1) < texts_.size()) {
      SetWindowTextW(text_, texts_[static_cast<size_t>(tab - 1)].c_str());
    }
    ShowWindow(levels_, levels ? SW_SHOW : SW_HIDE);
    ShowWindow(text_, levels ? SW_HIDE : SW_SHOW);
  }

  void OnCommand(int id, int code) {
    switch (id) {
      case IDCANCEL: DestroyWindow(hwnd_); return;  // Esc, «Закрыть»
      case kPreviewSkewId:
      case kPreviewEmagramId:
        if (code == BN_CLICKED) SetKind(id == kPreviewSkewId ? DiagramKind::SkewT : DiagramKind::Emagram);
        return;
      case kPreviewFindingsId:
        if (code == LBN_SELCHANGE) {
          SelectFinding(static_cast<int>(SendMessageW(findings_, LB_GETCURSEL, 0, 0)));
        }
        return;
      default: return;
    }
  }

  LRESULT OnNotify(NMHDR* h) {
    if (h->hwndFrom == tabs_ && h->code == TCN_SELCHANGE) {
      ShowTab(TabCtrl_GetCurSel(tabs_));
      return 0;
    }
    if (h->hwndFrom != levels_) return 0;
    if (h->code == LVN_ITEMCHANGED) {
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(h);
      const bool chosen = (change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
                          !(change->uOldState & LVIS_SELECTED);
      if (chosen && !quiet_ && change->iItem >= 0 && static_cast<size_t>(change->iItem) < table_.rows.size()) {
        SetHighlight(preview_.levels[table_.rows[static_cast<size_t>(change->iItem)]].Pressure);
      }
      return 0;
    }
    if (h->code == NM_CUSTOMDRAW) {
      auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
      if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        const auto cell = table_.flags.find({static_cast<int>(draw->nmcd.dwItemSpec),
                                             static_cast<LevelColumn>(draw->iSubItem)});
        draw->clrTextBk = cell == table_.flags.end() ? GetSysColor(COLOR_WINDOW)
                          : cell->second.error        ? kErrorCell
                                                      : kWarningCell;
        return CDRF_DODEFAULT;
      }
    }
    return 0;
  }

  AscentPreview preview_;
  DiagramKind kind_ = DiagramKind::SkewT;
  Diagram diagram_;
  std::optional<double> highlight_;
  std::vector<std::wstring> texts_;                  // CR LF line breaks, for the field
  LevelTable table_;  // the levels listed and their flagged cells
  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND caption_ = nullptr, summary_ = nullptr, kindLabel_ = nullptr, skew_ = nullptr,
       emagram_ = nullptr, diagramView_ = nullptr, findingsLabel_ = nullptr, findings_ = nullptr,
       tabs_ = nullptr, levels_ = nullptr, text_ = nullptr, close_ = nullptr;
  GdiFont font_, bold_, mono_;
  GdiBitmap buffer_;  // the diagram's picture, of the view's size
  SIZE bufferSize_{};
  UINT dpi_ = 96;
  LONG listWidth_ = -1;  // the findings' list width they were measured for
  bool quiet_ = false;   // the table's selection is being set from a finding
  bool created_ = false;  // WM_CREATE came: the window owns this object from then on
};

}  // namespace

bool ShowWin32PreviewWindow(HINSTANCE instance, HWND owner, AscentPreview preview) {
  // Owned by its window from WM_CREATE on (which never fails), freed at WM_NCDESTROY.
  auto* window = new PreviewWindow(std::move(preview));
  if (!window->Create(instance, owner)) {
    delete window;
    return false;
  }
  ShowWindow(window->hwnd(), SW_SHOW);
  window->Focus();
  return true;
}

}  // namespace varsel
