/* Drives varsel.exe's window from outside, as an operator would, for the Wine tests:
 *
 *   driver wait [SECONDS]        waits until the main window (class TmfVarsel) is visible
 *   driver dump                  the window's caption and client size, then one line per
 *                                control: id, class, visible, enabled, checked, selected,
 *                                x y w h, text
 *   driver click ID              posts the control's click (WM_COMMAND BN_CLICKED) to the window
 *   driver box [SECONDS]         waits for a box or dialog owned by the window; prints its
 *                                caption and texts, or exits 3 when none comes
 *   driver press ID              presses button ID of that box (IDOK 1, IDCANCEL 2, IDYES 6 ...)
 *   driver open PATH             in the open dialog: prints its filters, file-name text and
 *                                new-folder button; goes to the second filter and back (the
 *                                file-name text then); types PATH into the file-name box and
 *                                presses Open
 *   driver shot FILE.bmp [CLASS]  saves the window (frame included) as a 24-bit BMP; with CLASS
 *                                the top-level window of that class (a preview: TVarselPreview)
 *   driver window CLASS [SECONDS]  waits for a visible top-level window of CLASS; prints what
 *                                dump prints for it (a list box's selection in "selected")
 *   driver click ID CLASS        posts the click of control ID to the window of CLASS
 *   driver key VK [CLASS]        posts the key's press and release to the window's focus (the
 *                                control that has it, else the window), as the keyboard would
 *   driver select ID INDEX [CLASS]  chooses entry INDEX of list box ID, with its LBN_SELCHANGE
 *   driver marks                 one line per button of the window: id, 1 when it shows an image
 *                                (the sent mark) else 0
 *   driver journal [SECONDS [PRODUCT]]  waits for the journal window (class TVarselJournal);
 *                                chooses entry PRODUCT of its product filter when given; selects
 *                                the list's first row; prints the filters' entries (the chosen
 *                                one starred), one line per row (its cells) and the detail text
 *   driver journal-close         posts WM_CLOSE to the journal window
 *   driver close                 posts WM_CLOSE to the window
 *   driver gone [SECONDS [CLASS]]  waits until the window (or the one of CLASS) has gone
 *
 * Output is UTF-8. Exit 0 done, 2 no window, 3 no box, 1 other failure. */
#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static void put(const wchar_t *w) {
  char buf[8192];
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, buf, sizeof buf, NULL, NULL);
  if (n > 0) fwrite(buf, 1, (size_t)n - 1, stdout);
}

static void put_escaped(const wchar_t *w) {
  wchar_t out[4096];
  size_t j = 0;
  for (size_t i = 0; w[i] && j + 3 < 4096; ++i) {
    if (w[i] == L'\r') { out[j++] = L'\\'; out[j++] = L'r'; }
    else if (w[i] == L'\n') { out[j++] = L'\\'; out[j++] = L'n'; }
    else if (w[i] == L'\t') { out[j++] = L'\\'; out[j++] = L't'; }
    else out[j++] = w[i];
  }
  out[j] = 0;
  put(out);
}

static const wchar_t *window_class = L"TmfVarsel";
static HWND main_window(void) { return FindWindowW(window_class, NULL); }

static void text_of(HWND w, wchar_t *buf, int size) {
  buf[0] = 0;
  SendMessageTimeoutW(w, WM_GETTEXT, (WPARAM)size, (LPARAM)buf, SMTO_ABORTIFHUNG, 5000, NULL);
}

static BOOL CALLBACK dump_child(HWND child, LPARAM parent) {
  if (GetParent(child) != (HWND)parent) return TRUE;
  wchar_t cls[64], text[2048];
  GetClassNameW(child, cls, 64);
  if (lstrcmpiW(cls, L"tooltips_class32") == 0) return TRUE;
  text_of(child, text, 2048);
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(NULL, (HWND)parent, (POINT *)&r, 2);
  DWORD_PTR checked = 0, selected = (DWORD_PTR)-1;
  if (lstrcmpiW(cls, L"Button") == 0) {
    SendMessageTimeoutW(child, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &checked);
  } else if (lstrcmpiW(cls, L"ComboBox") == 0) {
    SendMessageTimeoutW(child, CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selected);
  } else if (lstrcmpiW(cls, L"ListBox") == 0) {
    SendMessageTimeoutW(child, LB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selected);
  }
  RECT combo = r;
  if (lstrcmpiW(cls, L"ComboBox") == 0) {  /* the closed field, not the list below it */
    COMBOBOXINFO info = {0};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(child, &info)) {
      RECT w;
      GetWindowRect(child, &w);
      combo.bottom = combo.top + (w.bottom - w.top);
    }
  }
  wchar_t line[256];
  swprintf(line, 256, L"%d\t%ls\t%d\t%d\t%d\t%d\t%ld %ld %ld %ld\t", GetDlgCtrlID(child), cls,
           IsWindowVisible(child) ? 1 : 0, IsWindowEnabled(child) ? 1 : 0, (int)checked, (int)(INT_PTR)selected, combo.left,
           combo.top, combo.right - combo.left, combo.bottom - combo.top);
  put(line);
  put_escaped(text);
  put(L"\n");
  return TRUE;
}

typedef struct {
  HWND owner;
  HWND found;
} BoxSearch;

static BOOL CALLBACK find_box(HWND w, LPARAM p) {
  BoxSearch *s = (BoxSearch *)p;
  wchar_t cls[64];
  GetClassNameW(w, cls, 64);
  if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && GetWindow(w, GW_OWNER) == s->owner) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

static HWND owned_box(double seconds) {
  for (int i = 0; i <= (int)(seconds * 10); ++i) {
    HWND owner = main_window();  /* the program may still be starting */
    BoxSearch s = {owner, NULL};
    if (owner) EnumWindows(find_box, (LPARAM)&s);
    if (s.found) return s.found;
    Sleep(100);
  }
  return NULL;
}

static BOOL CALLBACK dump_box_child(HWND child, LPARAM unused) {
  (void)unused;
  wchar_t cls[64], text[4096];
  GetClassNameW(child, cls, 64);
  if (!IsWindowVisible(child)) return TRUE;
  if (lstrcmpiW(cls, L"Static") != 0 && lstrcmpiW(cls, L"Button") != 0) return TRUE;
  text_of(child, text, 4096);
  if (!text[0]) return TRUE;
  wchar_t head[96];
  swprintf(head, 96, L"%d\t%ls\t", GetDlgCtrlID(child), cls);
  put(head);
  put_escaped(text);
  put(L"\n");
  return TRUE;
}

/* What a choice in a drop-down list sends its dialog: a selection change, then its end. */
static void select_notify(HWND box, HWND list) {
  SendMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE), (LPARAM)list);
  SendMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELENDOK), (LPARAM)list);
}

static int save_bmp(HWND w, const wchar_t *path) {
  RECT r;
  GetWindowRect(w, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  SetForegroundWindow(w);
  RedrawWindow(w, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  Sleep(500);
  HDC screen = GetDC(NULL);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {0};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void *bits = NULL;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  SelectObject(mem, old);
  GdiFlush();
  DWORD stride = ((DWORD)width * 3 + 3) & ~3u, size = stride * (DWORD)height;
  BITMAPFILEHEADER fh = {0};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + size;
  FILE *f = _wfopen(path, L"wb");
  int ok = f && fwrite(&fh, sizeof fh, 1, f) == 1 && fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
           fwrite(bits, 1, size, f) == size;
  if (f) fclose(f);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(NULL, screen);
  return ok ? 0 : 1;
}

static BOOL CALLBACK mark_of(HWND child, LPARAM parent) {
  wchar_t cls[64];
  GetClassNameW(child, cls, 64);
  if (GetParent(child) != (HWND)parent || lstrcmpiW(cls, L"Button") != 0) return TRUE;
  DWORD_PTR icon = 0, bitmap = 0;
  SendMessageTimeoutW(child, BM_GETIMAGE, IMAGE_ICON, 0, SMTO_ABORTIFHUNG, 5000, &icon);
  SendMessageTimeoutW(child, BM_GETIMAGE, IMAGE_BITMAP, 0, SMTO_ABORTIFHUNG, 5000, &bitmap);
  wchar_t line[64];
  swprintf(line, 64, L"%d\t%d\n", GetDlgCtrlID(child), (icon || bitmap) ? 1 : 0);
  put(line);
  return TRUE;
}

static void put_combo(const wchar_t *name, HWND combo) {
  LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0), cur = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  put(name);
  for (LRESULT i = 0; i < n; ++i) {
    wchar_t item[512] = {0};
    if (SendMessageW(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0) < 511) SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
    put(L"\t");
    if (i == cur) put(L"*");
    put(item);
  }
  put(L"\n");
}

/* The list view's messages carry pointers, so their structures live in the program's memory. */
static int journal(double seconds, int product) {
  HWND w = NULL;
  for (int i = 0; i <= (int)(seconds * 10) && !(w = FindWindowW(L"TVarselJournal", NULL)); ++i) Sleep(100);
  if (!w) return 2;
  HWND products = GetDlgItem(w, 202), list = GetDlgItem(w, 203), detail = GetDlgItem(w, 204);
  if (product >= 0) {
    SendMessageW(products, CB_SETCURSEL, (WPARAM)product, 0);
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(202, CBN_SELCHANGE), (LPARAM)products);
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return 1;
  const SIZE_T textChars = 1024;
  char *remote = VirtualAllocEx(process, NULL, sizeof(LVITEMW) + textChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE);
  if (!remote) return 1;
  wchar_t *remoteText = (wchar_t *)(remote + sizeof(LVITEMW));
  LVITEMW item = {0};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  WriteProcessMemory(process, remote, &item, sizeof item, NULL);
  if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0) SendMessageW(list, LVM_SETITEMSTATE, 0, (LPARAM)remote);
  put_combo(L"ascents", GetDlgItem(w, 201));
  put_combo(L"products", products);
  LRESULT rows = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  HWND header = (HWND)SendMessageW(list, LVM_GETHEADER, 0, 0);
  LRESULT columns = SendMessageW(header, HDM_GETITEMCOUNT, 0, 0);
  for (LRESULT r = 0; r < rows; ++r) {
    put(L"row");
    for (LRESULT c = 0; c < columns; ++c) {
      wchar_t text[1024] = {0};
      LVITEMW get = {0};
      get.iSubItem = (int)c;
      get.pszText = remoteText;
      get.cchTextMax = (int)textChars;
      WriteProcessMemory(process, remote, &get, sizeof get, NULL);
      SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)r, (LPARAM)remote);
      ReadProcessMemory(process, remoteText, text, sizeof text - sizeof(wchar_t), NULL);
      put(L"\t");
      put(text);
    }
    put(L"\n");
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  wchar_t text[4096];
  text_of(detail, text, 4096);
  put(L"detail\t");
  put_escaped(text);
  put(L"\n");
  return 0;
}

int wmain(int argc, wchar_t **argv) {
  if (argc < 2) return 1;
  _setmode(_fileno(stdout), _O_BINARY);  /* LF, not CR LF */
  const wchar_t *cmd = argv[1];
  double seconds = argc > 2 ? _wtof(argv[2]) : 20;
  if (wcscmp(cmd, L"wait") == 0) {
    for (int i = 0; i <= (int)(seconds * 10); ++i) {
      HWND w = main_window();
      if (w && IsWindowVisible(w)) return 0;
      Sleep(100);
    }
    return 2;
  }
  if (wcscmp(cmd, L"gone") == 0) {
    if (argc > 3) window_class = argv[3];
    for (int i = 0; i <= (int)(seconds * 10); ++i) {
      if (!main_window()) return 0;
      Sleep(100);
    }
    return 2;
  }
  /* boxkey VK: a key pressed in the box the main window owns, at its focused control (the
     default button), as the operator's Enter or Esc. */
  if (wcscmp(cmd, L"boxkey") == 0) {
    if (argc < 3) return 1;
    HWND box = owned_box(20);
    if (!box) return 3;
    WPARAM vk = (WPARAM)_wtoi(argv[2]);
    GUITHREADINFO gui = {0};
    gui.cbSize = sizeof gui;
    HWND to = box;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(box, NULL), &gui) && gui.hwndFocus &&
        IsChild(box, gui.hwndFocus)) to = gui.hwndFocus;
    LPARAM scan = (LPARAM)MapVirtualKeyW((UINT)vk, MAPVK_VK_TO_VSC) << 16;
    PostMessageW(to, WM_KEYDOWN, vk, scan | 1);
    PostMessageW(to, WM_KEYUP, vk, scan | 1 | (LPARAM)0xC0000000u);
    return 0;
  }
  if (wcscmp(cmd, L"box") == 0 || wcscmp(cmd, L"press") == 0 || wcscmp(cmd, L"open") == 0) {
    HWND box = owned_box(wcscmp(cmd, L"box") == 0 ? seconds : 20);
    if (!box) return 3;
    if (wcscmp(cmd, L"box") == 0) {
      wchar_t caption[1024];
      text_of(box, caption, 1024);
      put(L"caption\t");
      put_escaped(caption);
      put(L"\n");
      EnumChildWindows(box, dump_box_child, 0);
      return 0;
    }
    if (wcscmp(cmd, L"press") == 0) {
      if (argc < 3) return 1;
      int id = _wtoi(argv[2]);
      HWND button = GetDlgItem(box, id);
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
      return 0;
    }
    /* open: filters (cmb1, 1136) and the file-name box (cmb13 1148 or edt1 1152) */
    if (argc < 3) return 1;
    HWND types = GetDlgItem(box, 1136);
    if (types) {
      LRESULT n = SendMessageW(types, CB_GETCOUNT, 0, 0);
      LRESULT cur = SendMessageW(types, CB_GETCURSEL, 0, 0);
      for (LRESULT i = 0; i < n; ++i) {
        wchar_t item[512] = {0};
        if (SendMessageW(types, CB_GETLBTEXTLEN, (WPARAM)i, 0) < 511) {
          SendMessageW(types, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        }
        put(i == cur ? L"filter*\t" : L"filter\t");
        put(item);
        put(L"\n");
      }
    }
    HWND name = GetDlgItem(box, 1148);
    if (!name) name = GetDlgItem(box, 1152);
    if (!name) return 1;
    wchar_t text[1024];
    Sleep(500);  /* the hook may still fill the box */
    text_of(name, text, 1024);
    put(L"filename\t");
    put(text);
    put(L"\n");
    /* the new-folder button of the toolbar (command 40962) */
    const wchar_t *seen = L"newfolder\tnone\n";
    for (HWND toolbar = NULL; (toolbar = FindWindowExW(box, toolbar, L"ToolbarWindow32", NULL)) != NULL;) {
      if (SendMessageW(toolbar, TB_GETSTATE, 40962, 0) == -1) continue;
      seen = SendMessageW(toolbar, TB_ISBUTTONHIDDEN, 40962, 0) ? L"newfolder\thidden\n" : L"newfolder\tshown\n";
    }
    put(seen);
    /* to the second filter with the name box emptied, and back: the hook puts the mask back */
    if (types) {
      SendMessageW(types, CB_SETCURSEL, 1, 0);
      select_notify(box, types);
      Sleep(300);
      SendMessageW(name, WM_SETTEXT, 0, (LPARAM)L"");
      SendMessageW(types, CB_SETCURSEL, 0, 0);
      select_notify(box, types);
      Sleep(300);
      text_of(name, text, 1024);
      put(L"filename-back\t");
      put(text);
      put(L"\n");
    }
    fflush(stdout);
    SendMessageW(name, WM_SETTEXT, 0, (LPARAM)argv[2]);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(box, IDOK));
    return 0;
  }
  if (wcscmp(cmd, L"journal") == 0) return journal(seconds, argc > 3 ? _wtoi(argv[3]) : -1);
  if (wcscmp(cmd, L"journal-close") == 0) {
    HWND j = FindWindowW(L"TVarselJournal", NULL);
    if (!j) return 2;
    PostMessageW(j, WM_CLOSE, 0, 0);
    return 0;
  }
  if (wcscmp(cmd, L"window") == 0) {
    if (argc < 3) return 1;
    window_class = argv[2];
    seconds = argc > 3 ? _wtof(argv[3]) : 20;
    HWND found = NULL;
    for (int i = 0; i <= (int)(seconds * 10); ++i) {
      found = main_window();
      if (found && IsWindowVisible(found)) break;
      found = NULL;
      Sleep(100);
    }
    if (!found) return 2;
    cmd = L"dump";
  }
  /* The optional class of the window a command is for: the last argument after the command's own. */
  if ((wcscmp(cmd, L"shot") == 0 || wcscmp(cmd, L"click") == 0) && argc > 3) window_class = argv[3];
  if (wcscmp(cmd, L"key") == 0 && argc > 3) window_class = argv[3];
  if (wcscmp(cmd, L"select") == 0 && argc > 4) window_class = argv[4];
  HWND w = main_window();
  if (!w) return 2;
  if (wcscmp(cmd, L"key") == 0 && argc > 2) {
    WPARAM vk = (WPARAM)_wtoi(argv[2]);
    GUITHREADINFO gui = {0};
    gui.cbSize = sizeof gui;
    HWND to = w;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(w, NULL), &gui) && gui.hwndFocus &&
        (gui.hwndFocus == w || IsChild(w, gui.hwndFocus))) to = gui.hwndFocus;
    LPARAM scan = (LPARAM)MapVirtualKeyW((UINT)vk, MAPVK_VK_TO_VSC) << 16;
    PostMessageW(to, WM_KEYDOWN, vk, scan | 1);
    PostMessageW(to, WM_KEYUP, vk, scan | 1 | (LPARAM)0xC0000000u);
    return 0;
  }
  if (wcscmp(cmd, L"select") == 0 && argc > 3) {
    int id = _wtoi(argv[2]);
    HWND list = GetDlgItem(w, id);
    if (!list) return 1;
    if (SendMessageW(list, LB_SETCURSEL, (WPARAM)_wtoi(argv[3]), 0) == LB_ERR) return 1;
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), (LPARAM)list);
    return 0;
  }
  if (wcscmp(cmd, L"marks") == 0) {
    EnumChildWindows(w, mark_of, (LPARAM)w);
    return 0;
  }
  if (wcscmp(cmd, L"dump") == 0) {
    wchar_t caption[512], line[256];
    text_of(w, caption, 512);
    RECT c;
    GetClientRect(w, &c);
    swprintf(line, 256, L"window\t%ld %ld\t", c.right, c.bottom);
    put(line);
    put_escaped(caption);
    put(L"\n");
    EnumChildWindows(w, dump_child, (LPARAM)w);
    return 0;
  }
  if (wcscmp(cmd, L"click") == 0 && argc > 2) {
    int id = _wtoi(argv[2]);
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(w, id));
    return 0;
  }
  if (wcscmp(cmd, L"close") == 0) {
    PostMessageW(w, WM_CLOSE, 0, 0);
    return 0;
  }
  if (wcscmp(cmd, L"shot") == 0 && argc > 2) return save_bmp(w, argv[2]);
  return 1;
}
