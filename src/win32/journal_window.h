// The journal window on Windows: every delivery attempt, newest first, in a list with the
// ascent and product filters; failures and attempts whose fate is not known stand out; the selected row's every field below.
// Control identifiers are fixed for tools that drive the window (windows/tests/driver).
#pragma once

#include <windows.h>

#include <vector>

#include "app/delivery_journal.h"

namespace varsel {

inline constexpr wchar_t kJournalWindowClass[] = L"TVarselJournal";
inline constexpr int kJournalAscentId = 201, kJournalProductId = 202, kJournalListId = 203,
                     kJournalDetailId = 204;

// Opens the window (not modal, owned by `owner`) over `rows`; it frees itself when closed.
// `nowUtc` and `staleSeconds` tell a send still under way from an interrupted one (see
// JournalWindowLook). False when Windows refuses to create it.
bool ShowWin32JournalWindow(HINSTANCE instance, HWND owner, std::vector<JournalEntry> rows,
                            DateTime nowUtc, int staleSeconds);

}  // namespace varsel
