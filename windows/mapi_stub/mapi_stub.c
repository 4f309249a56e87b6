/* A stand-in MAPI32.DLL for tests: records every MAPISendMail / MAPISendMailW call as one JSON
 * line appended to the file named by VARSEL_MAPI_LOG, and returns the result named by
 * VARSEL_MAPI_RESULT. It shows no window and sends nothing.
 *
 * Environment:
 *   VARSEL_MAPI_LOG        file that receives the records (appended; one JSON object per line).
 *                          Without it, or when it cannot be written, the call fails with
 *                          MAPI_E_FAILURE, so a test that forgot it cannot pass by accident.
 *   VARSEL_MAPI_RESULT     result to return: a decimal number or a name (SUCCESS_SUCCESS,
 *                          MAPI_USER_ABORT, MAPI_E_FAILURE, ...). Without it: SUCCESS_SUCCESS,
 *                          or, like a real client, MAPI_E_ATTACHMENT_NOT_FOUND (11) /
 *                          MAPI_E_ATTACHMENT_OPEN_FAILURE (12) when an attachment cannot be read.
 *   VARSEL_MAPI_HOLD_FILE  when set, the call does not return until this file exists, and keeps
 *                          the caller's window messages flowing meanwhile, as a client's send
 *                          dialog does; the record is written before the wait, so a test can
 *                          watch for it, act on the window, then create the file.
 *
 * Record fields: every ANSI text is the hex of its bytes exactly as passed (Windows-1251 stays
 * Windows-1251); a null pointer is JSON null, so an empty text and a missing one differ. Texts
 * of MAPISendMailW are JSON strings. Attachments carry the file's bytes as read during the call
 * ("content", hex; null when unreadable), because the caller may delete the file afterwards. */
#include <windows.h>
#include <mapi.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAPI_E_ATTACHMENT_NOT_FOUND_ 11
#define MAPI_E_ATTACHMENT_OPEN_FAILURE_ 12

/* The Unicode structures of Simple MAPI, which mingw-w64's mapi.h does not declare. */
typedef struct {
  ULONG ulReserved;
  ULONG ulRecipClass;
  PWSTR lpszName;
  PWSTR lpszAddress;
  ULONG ulEIDSize;
  PVOID lpEntryID;
} MapiRecipDescW;

typedef struct {
  ULONG ulReserved;
  ULONG flFlags;
  ULONG nPosition;
  PWSTR lpszPathName;
  PWSTR lpszFileName;
  PVOID lpFileType;
} MapiFileDescW;

typedef struct {
  ULONG ulReserved;
  PWSTR lpszSubject;
  PWSTR lpszNoteText;
  PWSTR lpszMessageType;
  PWSTR lpszDateReceived;
  PWSTR lpszConversationID;
  FLAGS flFlags;
  MapiRecipDescW* lpOriginator;
  ULONG nRecipCount;
  MapiRecipDescW* lpRecips;
  ULONG nFileCount;
  MapiFileDescW* lpFiles;
} MapiMessageW;

ULONG WINAPI MAPISendMailW(LHANDLE lhSession, ULONG_PTR ulUIParam, MapiMessageW* lpMessage,
                           FLAGS flFlags, ULONG ulReserved);

/* ---- a growing text buffer ---------------------------------------------------------------- */

typedef struct {
  char* data;
  size_t size, capacity;
  int failed;
} Buffer;

static void Append(Buffer* b, const char* bytes, size_t n) {
  if (b->failed) return;
  if (b->size + n + 1 > b->capacity) {
    size_t capacity = b->capacity ? b->capacity : 4096;
    while (b->size + n + 1 > capacity) capacity *= 2;
    char* grown = (char*)realloc(b->data, capacity);
    if (!grown) {
      b->failed = 1;
      return;
    }
    b->data = grown;
    b->capacity = capacity;
  }
  memcpy(b->data + b->size, bytes, n);
  b->size += n;
  b->data[b->size] = '\0';
}

static void Text(Buffer* b, const char* s) { Append(b, s, strlen(s)); }

static void Format(Buffer* b, const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) Append(b, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

static void Hex(Buffer* b, const unsigned char* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  Text(b, "\"");
  for (size_t i = 0; i < n; ++i) {
    char pair[2] = {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
    Append(b, pair, 2);
  }
  Text(b, "\"");
}

static void AnsiText(Buffer* b, const char* s) {
  if (!s)
    Text(b, "null");
  else
    Hex(b, (const unsigned char*)s, strlen(s));
}

/* A UTF-16 text as a JSON string, every non-ASCII unit as \uXXXX. */
static void WideText(Buffer* b, const wchar_t* s) {
  if (!s) {
    Text(b, "null");
    return;
  }
  Text(b, "\"");
  for (; *s; ++s) {
    unsigned u = (unsigned)*s;
    if (u == '"' || u == '\\') {
      char esc[2] = {'\\', (char)u};
      Append(b, esc, 2);
    } else if (u >= 0x20 && u < 0x7f) {
      char c = (char)u;
      Append(b, &c, 1);
    } else {
      Format(b, "\\u%04x", u);
    }
  }
  Text(b, "\"");
}

static void Pointer(Buffer* b, const void* p) {
  if (!p)
    Text(b, "null");
  else
    Format(b, "\"0x%llx\"", (unsigned long long)(ULONG_PTR)p);
}

/* ---- environment ---------------------------------------------------------------------------- */

/* The value of an environment variable, or NULL when unset; the caller frees it. */
static wchar_t* Env(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, NULL, 0);
  if (n == 0) return NULL;
  wchar_t* value = (wchar_t*)malloc(n * sizeof(wchar_t));
  if (value && GetEnvironmentVariableW(name, value, n) >= n) {
    free(value);
    return NULL;
  }
  return value;
}

static const struct {
  const wchar_t* name;
  ULONG value;
} kResults[] = {
    {L"SUCCESS_SUCCESS", 0},
    {L"MAPI_USER_ABORT", 1},
    {L"MAPI_E_USER_ABORT", 1},
    {L"MAPI_E_FAILURE", 2},
    {L"MAPI_E_LOGON_FAILURE", 3},
    {L"MAPI_E_LOGIN_FAILURE", 3},
    {L"MAPI_E_INSUFFICIENT_MEMORY", 5},
    {L"MAPI_E_TOO_MANY_FILES", 9},
    {L"MAPI_E_TOO_MANY_RECIPIENTS", 10},
    {L"MAPI_E_ATTACHMENT_NOT_FOUND", 11},
    {L"MAPI_E_ATTACHMENT_OPEN_FAILURE", 12},
    {L"MAPI_E_UNKNOWN_RECIPIENT", 14},
    {L"MAPI_E_BAD_RECIPTYPE", 15},
    {L"MAPI_E_TEXT_TOO_LARGE", 18},
    {L"MAPI_E_INVALID_RECIPS", 25},
    {L"MAPI_E_NOT_SUPPORTED", 26},
};

/* VARSEL_MAPI_RESULT as a number; *given is 0 when the variable is unset or unreadable. */
static ULONG ChosenResult(int* given) {
  *given = 0;
  wchar_t* text = Env(L"VARSEL_MAPI_RESULT");
  if (!text) return SUCCESS_SUCCESS;
  ULONG result = MAPI_E_FAILURE;
  for (size_t i = 0; i < sizeof kResults / sizeof kResults[0]; ++i) {
    if (wcscmp(text, kResults[i].name) == 0) {
      result = kResults[i].value;
      *given = 1;
    }
  }
  if (!*given && text[0]) {
    /* Decimal digits only; the process locale plays no part. */
    unsigned long long value = 0;
    const wchar_t* p = text;
    while (*p >= L'0' && *p <= L'9' && value <= 0xFFFFFFFFull) value = value * 10 + (ULONG)(*p++ - L'0');
    if (*p == 0 && value <= 0xFFFFFFFFull) {
      result = (ULONG)value;
      *given = 1;
    }
  }
  free(text);
  return result; /* an unreadable value fails the call rather than pretending success */
}

/* ---- the parts of a record ------------------------------------------------------------------ */

static void Parent(Buffer* b, ULONG_PTR ui) {
  Format(b, "\"ui_param\":\"0x%llx\",\"parent\":", (unsigned long long)ui);
  HWND window = (HWND)ui;
  if (!ui || !IsWindow(window)) {
    Text(b, ui ? "{\"is_window\":false}" : "null");
    return;
  }
  wchar_t title[512] = L"", klass[256] = L"";
  GetWindowTextW(window, title, 512);
  GetClassNameW(window, klass, 256);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  Text(b, "{\"is_window\":true,\"title\":");
  WideText(b, title);
  Text(b, ",\"class\":");
  WideText(b, klass);
  Format(b, ",\"same_process\":%s,\"visible\":%s,\"enabled\":%s}", pid == GetCurrentProcessId() ? "true" : "false",
         IsWindowVisible(window) ? "true" : "false", IsWindowEnabled(window) ? "true" : "false");
}

/* Reads an attachment into the record; returns 0, or the result a client gives when it cannot. */
static ULONG Content(Buffer* b, HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    Text(b, "null");
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? MAPI_E_ATTACHMENT_NOT_FOUND_
                                                                          : MAPI_E_ATTACHMENT_OPEN_FAILURE_;
  }
  Buffer bytes = {0};
  char chunk[8192];
  DWORD got = 0;
  BOOL ok;
  while ((ok = ReadFile(file, chunk, sizeof chunk, &got, NULL)) && got > 0) Append(&bytes, chunk, got);
  CloseHandle(file);
  if (!ok || bytes.failed) {
    free(bytes.data);
    Text(b, "null");
    return MAPI_E_ATTACHMENT_OPEN_FAILURE_;
  }
  Hex(b, (const unsigned char*)bytes.data, bytes.size);
  free(bytes.data);
  return 0;
}

static HANDLE OpenForReading(const wchar_t* path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, NULL);
}

/* An ANSI path is opened the way a client would: through the process's ANSI code page. */
static HANDLE OpenAnsi(const char* path) {
  if (!path) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, NULL);
}

static ULONG RecipA(Buffer* b, const MapiRecipDesc* r) {
  if (!r) {
    Text(b, "null");
    return 0;
  }
  Format(b, "{\"reserved\":%lu,\"class\":%lu,\"name\":", (unsigned long)r->ulReserved, (unsigned long)r->ulRecipClass);
  AnsiText(b, r->lpszName);
  Text(b, ",\"address\":");
  AnsiText(b, r->lpszAddress);
  Format(b, ",\"eid_size\":%lu,\"entry_id\":", (unsigned long)r->ulEIDSize);
  Pointer(b, r->lpEntryID);
  Text(b, "}");
  return 0;
}

static ULONG RecipW(Buffer* b, const MapiRecipDescW* r) {
  if (!r) {
    Text(b, "null");
    return 0;
  }
  Format(b, "{\"reserved\":%lu,\"class\":%lu,\"name\":", (unsigned long)r->ulReserved, (unsigned long)r->ulRecipClass);
  WideText(b, r->lpszName);
  Text(b, ",\"address\":");
  WideText(b, r->lpszAddress);
  Format(b, ",\"eid_size\":%lu,\"entry_id\":", (unsigned long)r->ulEIDSize);
  Pointer(b, r->lpEntryID);
  Text(b, "}");
  return 0;
}

/* Writes "message":{...} and returns the first attachment failure (0 when all were read). */
static ULONG MessageA(Buffer* b, const MapiMessage* m) {
  Text(b, "\"message\":");
  if (!m) {
    Text(b, "null");
    return 0;
  }
  ULONG failure = 0;
  Format(b, "{\"reserved\":%lu,\"subject\":", (unsigned long)m->ulReserved);
  AnsiText(b, m->lpszSubject);
  Text(b, ",\"note_text\":");
  AnsiText(b, m->lpszNoteText);
  Text(b, ",\"message_type\":");
  AnsiText(b, m->lpszMessageType);
  Text(b, ",\"date_received\":");
  AnsiText(b, m->lpszDateReceived);
  Text(b, ",\"conversation_id\":");
  AnsiText(b, m->lpszConversationID);
  Format(b, ",\"flags\":%lu,\"originator\":", (unsigned long)m->flFlags);
  RecipA(b, m->lpOriginator);
  Format(b, ",\"recip_count\":%lu,\"recips\":", (unsigned long)m->nRecipCount);
  if (!m->lpRecips) {
    Text(b, "null");
  } else {
    Text(b, "[");
    for (ULONG i = 0; i < m->nRecipCount; ++i) {
      if (i) Text(b, ",");
      RecipA(b, &m->lpRecips[i]);
    }
    Text(b, "]");
  }
  Format(b, ",\"file_count\":%lu,\"files\":", (unsigned long)m->nFileCount);
  if (!m->lpFiles) {
    Text(b, "null");
  } else {
    Text(b, "[");
    for (ULONG i = 0; i < m->nFileCount; ++i) {
      const MapiFileDesc* f = &m->lpFiles[i];
      if (i) Text(b, ",");
      Format(b, "{\"reserved\":%lu,\"flags\":%lu,\"position\":%lu,\"path\":", (unsigned long)f->ulReserved,
             (unsigned long)f->flFlags, (unsigned long)f->nPosition);
      AnsiText(b, f->lpszPathName);
      Text(b, ",\"file_name\":");
      AnsiText(b, f->lpszFileName);
      Text(b, ",\"file_type\":");
      Pointer(b, f->lpFileType);
      Text(b, ",\"content\":");
      ULONG r = Content(b, OpenAnsi(f->lpszPathName));
      if (!failure) failure = r;
      Text(b, "}");
    }
    Text(b, "]");
  }
  Text(b, "}");
  return failure;
}

static ULONG MessageW(Buffer* b, const MapiMessageW* m) {
  Text(b, "\"message\":");
  if (!m) {
    Text(b, "null");
    return 0;
  }
  ULONG failure = 0;
  Format(b, "{\"reserved\":%lu,\"subject\":", (unsigned long)m->ulReserved);
  WideText(b, m->lpszSubject);
  Text(b, ",\"note_text\":");
  WideText(b, m->lpszNoteText);
  Text(b, ",\"message_type\":");
  WideText(b, m->lpszMessageType);
  Text(b, ",\"date_received\":");
  WideText(b, m->lpszDateReceived);
  Text(b, ",\"conversation_id\":");
  WideText(b, m->lpszConversationID);
  Format(b, ",\"flags\":%lu,\"originator\":", (unsigned long)m->flFlags);
  RecipW(b, m->lpOriginator);
  Format(b, ",\"recip_count\":%lu,\"recips\":", (unsigned long)m->nRecipCount);
  if (!m->lpRecips) {
    Text(b, "null");
  } else {
    Text(b, "[");
    for (ULONG i = 0; i < m->nRecipCount; ++i) {
      if (i) Text(b, ",");
      RecipW(b, &m->lpRecips[i]);
    }
    Text(b, "]");
  }
  Format(b, ",\"file_count\":%lu,\"files\":", (unsigned long)m->nFileCount);
  if (!m->lpFiles) {
    Text(b, "null");
  } else {
    Text(b, "[");
    for (ULONG i = 0; i < m->nFileCount; ++i) {
      const MapiFileDescW* f = &m->lpFiles[i];
      if (i) Text(b, ",");
      Format(b, "{\"reserved\":%lu,\"flags\":%lu,\"position\":%lu,\"path\":", (unsigned long)f->ulReserved,
             (unsigned long)f->flFlags, (unsigned long)f->nPosition);
      WideText(b, f->lpszPathName);
      Text(b, ",\"file_name\":");
      WideText(b, f->lpszFileName);
      Text(b, ",\"file_type\":");
      Pointer(b, f->lpFileType);
      Text(b, ",\"content\":");
      ULONG r;
      if (f->lpszPathName) {
        r = Content(b, OpenForReading(f->lpszPathName));
      } else {
        Text(b, "null");
        r = MAPI_E_ATTACHMENT_NOT_FOUND_;
      }
      if (!failure) failure = r;
      Text(b, "}");
    }
    Text(b, "]");
  }
  Text(b, "}");
  return failure;
}

/* ---- the call ------------------------------------------------------------------------------- */

static int WriteRecord(const Buffer* b) {
  wchar_t* path = Env(L"VARSEL_MAPI_LOG");
  if (!path) return 0;
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  free(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  BOOL ok = WriteFile(file, b->data, (DWORD)b->size, &written, NULL) && written == b->size;
  CloseHandle(file);
  return ok;
}

/* Waits for VARSEL_MAPI_HOLD_FILE while dispatching the thread's messages. */
static void Hold(void) {
  wchar_t* path = Env(L"VARSEL_MAPI_HOLD_FILE");
  if (!path) return;
  while (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage((int)msg.wParam); /* leave it for the caller's own loop */
        free(path);
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  free(path);
}

/* Chooses the result, closes and writes the record, then holds if asked. */
static ULONG Finish(Buffer* b, ULONG attachment_failure) {
  int given = 0;
  ULONG result = ChosenResult(&given);
  if (!given && attachment_failure) result = attachment_failure;
  Format(b, ",\"result\":%lu}\r\n", (unsigned long)result);
  if (b->failed || !WriteRecord(b)) result = MAPI_E_FAILURE;
  free(b->data);
  Hold();
  return result;
}

static void Head(Buffer* b, const char* entry, LHANDLE session, ULONG_PTR ui, FLAGS flags, ULONG reserved) {
  Text(b, "{\"call\":\"");
  Text(b, entry);
  Format(b, "\",\"session\":\"0x%llx\",", (unsigned long long)session);
  Parent(b, ui);
  Format(b, ",\"flags\":%lu,\"reserved\":%lu,", (unsigned long)flags, (unsigned long)reserved);
}

ULONG WINAPI MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, FLAGS flFlags,
                          ULONG ulReserved) {
  Buffer b = {0};
  Head(&b, "MAPISendMail", lhSession, ulUIParam, flFlags, ulReserved);
  return Finish(&b, MessageA(&b, lpMessage));
}

ULONG WINAPI MAPISendMailW(LHANDLE lhSession, ULONG_PTR ulUIParam, MapiMessageW* lpMessage, FLAGS flFlags,
                           ULONG ulReserved) {
  Buffer b = {0};
  Head(&b, "MAPISendMailW", lhSession, ulUIParam, flFlags, ulReserved);
  return Finish(&b, MessageW(&b, lpMessage));
}

/* Lets a caller tell this stand-in from a real client. */
const char* WINAPI VarselMapiStub(void) { return "varsel-mapi-stub 1"; }
