/* A schtasks.exe for the installer test, put in the prefix's system32 where the installer calls
 * it: it appends its command line (all but the program's own name, UTF-8, one line) to the file
 * VARSEL_SCHTASKS_LOG names, keeps a copy of the file after /XML as <log>.<n>.xml (n: the line's
 * number from 1), then runs the schtasks.exe VARSEL_SCHTASKS_REAL names with the same arguments
 * and returns its exit code. Without VARSEL_SCHTASKS_REAL it returns 1. */
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <wchar.h>

/* The command line after the program's name, as CreateProcess parses that name. */
static const wchar_t *arguments(const wchar_t *line) {
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

static int lines_in(const wchar_t *path) {
  FILE *f = _wfopen(path, L"rb");
  int n = 0, c;
  if (!f) return 0;
  while ((c = fgetc(f)) != EOF) n += c == '\n';
  fclose(f);
  return n;
}

static void record(const wchar_t *log, const wchar_t *args) {
  const int n = lines_in(log) + 1;
  const int size = WideCharToMultiByte(CP_UTF8, 0, args, -1, NULL, 0, NULL, NULL);
  char *utf8 = HeapAlloc(GetProcessHeap(), 0, size);
  FILE *f = _wfopen(log, L"ab");
  if (utf8 && f) {
    WideCharToMultiByte(CP_UTF8, 0, args, -1, utf8, size, NULL, NULL);
    fprintf(f, "%s\n", utf8);
  }
  if (f) fclose(f);
  HeapFree(GetProcessHeap(), 0, utf8);

  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv && i + 1 < argc; ++i) {
    if (_wcsicmp(argv[i], L"/xml") == 0) {
      wchar_t copy[MAX_PATH * 2];
      swprintf(copy, sizeof copy / sizeof copy[0], L"%ls.%d.xml", log, n);
      CopyFileW(argv[i + 1], copy, FALSE);
    }
  }
  LocalFree(argv);
}

int wmain(void) {
  const wchar_t *args = arguments(GetCommandLineW());
  const wchar_t *log = _wgetenv(L"VARSEL_SCHTASKS_LOG");
  const wchar_t *real = _wgetenv(L"VARSEL_SCHTASKS_REAL");
  if (log) record(log, args);
  if (!real) return 1;

  const size_t size = wcslen(real) + wcslen(args) + 4;
  wchar_t *line = HeapAlloc(GetProcessHeap(), 0, size * sizeof(wchar_t));
  if (!line) return 1;
  swprintf(line, size, L"\"%ls\" %ls", real, args);
  STARTUPINFOW si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(real, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return 1;
  DWORD code = 1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return (int)code;
}
