// The ascent dialog on Windows: the system's open dialog (GetOpenFileNameW).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace varsel {

// Opens in `folder` (UTF-8) with the file name `recentMask` under the first of the filters
// "Последние выпуски" and "Все выпуски"; the chosen path (UTF-8), or nothing when cancelled.
std::optional<std::string> RunWin32AscentDialog(HWND owner, const std::string& folder,
                                                const std::string& recentMask);

}  // namespace varsel
