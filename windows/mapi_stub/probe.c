/* Test probe for the stand-in MAPI32.DLL: loads "MAPI32.DLL" as the desk does (LoadLibrary by
 * name, so the copy beside the executable must win over the system's), and hands it three known
 * messages. Prints one "key=value" line per fact (UTF-8) for the test to compare with the
 * stub's record.
 *
 *   probe.exe ATTACHMENT-PATH
 *
 * Exit code: the result of the first call, or 100 + n when step n of the setup fails. */
#include <windows.h>
#include <mapi.h>

#include <stdio.h>
#include <string.h>

typedef ULONG(WINAPI* SendMailFn)(LHANDLE, ULONG_PTR, lpMapiMessage, FLAGS, ULONG);

typedef struct {
  ULONG ulReserved, ulRecipClass;
  PWSTR lpszName, lpszAddress;
  ULONG ulEIDSize;
  PVOID lpEntryID;
} RecipW;
typedef struct {
  ULONG ulReserved, flFlags, nPosition;
  PWSTR lpszPathName, lpszFileName;
  PVOID lpFileType;
} FileW;
typedef struct {
  ULONG ulReserved;
  PWSTR lpszSubject, lpszNoteText, lpszMessageType, lpszDateReceived, lpszConversationID;
  FLAGS flFlags;
  RecipW* lpOriginator;
  ULONG nRecipCount;
  RecipW* lpRecips;
  ULONG nFileCount;
  FileW* lpFiles;
} MessageW;
typedef ULONG(WINAPI* SendMailWFn)(LHANDLE, ULONG_PTR, MessageW*, FLAGS, ULONG);

/* Windows-1251 bytes, written as escapes so the source file's own encoding plays no part:
 * "ТЕМП 26063 Ёё" and a two-line body "Проверка АЯая\r\nNNNN\r\n". */
static char kSubject[] = "\xD2\xC5\xCC\xCF 26063 \xA8\xB8";
static char kBody[] = "\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0 \xC0\xDF\xE0\xFF\r\nNNNN\r\n";

static void PrintWide(const char* key, const wchar_t* value) {
  char utf8[2048];
  int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, NULL, NULL);
  printf("%s=%s\n", key, n > 0 ? utf8 : "?");
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: probe.exe ATTACHMENT-PATH\n");
    return 101;
  }
  /* The attachment path in the ANSI code page, as the desk passes it. */
  char path[MAX_PATH * 2];
  if (!WideCharToMultiByte(CP_ACP, 0, argv[1], -1, path, sizeof path, NULL, NULL)) return 102;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == ':') name = p + 1;

  /* A real top-level window as the parent, so the record can name it. */
  WNDCLASSW wc = {0};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = L"VarselProbe";
  if (!RegisterClassW(&wc)) return 103;
  HWND window = CreateWindowExW(0, L"VarselProbe", L"\x041F\x0440\x043E\x0431\x0430 Varsel", WS_OVERLAPPEDWINDOW, 0, 0,
                                200, 100, NULL, NULL, wc.hInstance, NULL);
  if (!window) return 104;
  printf("window=0x%llx\n", (unsigned long long)(ULONG_PTR)window);

  HMODULE mapi = LoadLibraryA("MAPI32.DLL");
  if (!mapi) {
    printf("load=failed %lu\n", GetLastError());
    return 105;
  }
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(mapi, module, MAX_PATH);
  PrintWide("module", module);
  printf("stub=%s\n", GetProcAddress(mapi, "VarselMapiStub") ? "yes" : "no");
  SendMailFn send = (SendMailFn)(void (*)(void))GetProcAddress(mapi, "MAPISendMail");
  SendMailWFn sendW = (SendMailWFn)(void (*)(void))GetProcAddress(mapi, "MAPISendMailW");
  if (!send) return 106;

  /* 1: the full message, in the desk's order: main recipient, then copies, then blind copy. */
  MapiRecipDesc recips[4] = {
      {0, MAPI_TO, "ugms@example.org", "SMTP:ugms@example.org", 0, NULL},
      {0, MAPI_CC, "b@example.org", "SMTP:b@example.org", 0, NULL},
      {0, MAPI_CC, "c@example.org", "SMTP:c@example.org", 0, NULL},
      {0, MAPI_BCC, "d@example.org", "SMTP:d@example.org", 0, NULL},
  };
  MapiFileDesc file = {0, 0, (ULONG)-1, path, (LPSTR)name, NULL};
  MapiMessage message = {0};
  message.lpszSubject = kSubject;
  message.lpszNoteText = kBody;
  message.nRecipCount = 4;
  message.lpRecips = recips;
  message.nFileCount = 1;
  message.lpFiles = &file;
  ULONG first = send(0, (ULONG_PTR)window, &message, MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG, 0);
  printf("send1=%lu\n", first);

  /* 2: empty subject and body as null pointers, one empty address, no attachment, no dialog. */
  MapiRecipDesc empty = {0, MAPI_TO, "", "SMTP:", 0, NULL};
  MapiMessage bare = {0};
  bare.nRecipCount = 1;
  bare.lpRecips = &empty;
  printf("send2=%lu\n", send(0, 0, &bare, 0, 0));

  /* 3: the Unicode entry point, when the library has one. */
  if (sendW) {
    RecipW to = {0, MAPI_TO, L"ugms@example.org", L"SMTP:ugms@example.org", 0, NULL};
    const wchar_t* wname = argv[1];
    for (const wchar_t* p = argv[1]; *p; ++p)
      if (*p == L'\\' || *p == L':') wname = p + 1;
    FileW wfile = {0, 0, (ULONG)-1, argv[1], (PWSTR)wname, NULL};
    MessageW wmessage = {0};
    wmessage.lpszSubject = L"\x0422\x0415\x041C\x041F 26063";
    wmessage.lpszNoteText = L"\x0421\x041B\x041E\x0419\r\n";
    wmessage.nRecipCount = 1;
    wmessage.lpRecips = &to;
    wmessage.nFileCount = 1;
    wmessage.lpFiles = &wfile;
    printf("send3=%lu\n", sendW(0, (ULONG_PTR)window, &wmessage, MAPI_DIALOG, 0));
  }
  FreeLibrary(mapi);
  DestroyWindow(window);
  fflush(stdout);
  return (int)first;
}
