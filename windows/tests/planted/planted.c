/* A MAPI32.DLL as someone could plant it beside the programs: loading it is all it takes for its
 * code to run, so on attach it appends a line to the file VARSEL_PLANTED_LOG names. The tests put
 * it beside varsel-batch.exe and varsel.exe and check that the file never appears. Its
 * MAPISendMail "succeeds" without doing anything, so a program that did load it would report a
 * mail as sent. */
#include <windows.h>

#include <stdio.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance, (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    const wchar_t *path = _wgetenv(L"VARSEL_PLANTED_LOG");
    FILE *f = path ? _wfopen(path, L"ab") : NULL;
    if (f) {
      fputs("planted MAPI32.DLL loaded\n", f);
      fclose(f);
    }
  }
  return TRUE;
}

ULONG WINAPI MAPISendMail(ULONG_PTR session, ULONG_PTR ui, void *message,
                                                ULONG flags, ULONG reserved) {
  (void)session, (void)ui, (void)message, (void)flags, (void)reserved;
  return 0;
}
