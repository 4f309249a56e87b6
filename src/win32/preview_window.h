// The preview window on Windows: the aerological diagram of the chosen ascent (skew-T or
// emagram) drawn with GDI from the core's shapes (check/diagram.h), the check's findings
// (choosing one highlights its level on the diagram and in the level table), the table of the
// standard and significant levels and the texts as they will be sent, a tab each. Control
// identifiers are fixed for tools that drive the window (windows/tests/driver).
#pragma once

#include <windows.h>

#include "check/preview.h"

namespace varsel {

inline constexpr wchar_t kPreviewWindowClass[] = L"TVarselPreview";
inline constexpr wchar_t kDiagramViewClass[] = L"TVarselDiagram";
inline constexpr int kPreviewSkewId = 301, kPreviewEmagramId = 302, kPreviewDiagramId = 303,
                     kPreviewFindingsId = 304, kPreviewTabsId = 305, kPreviewLevelsId = 306,
                     kPreviewTextId = 307;
// «Закрыть» is IDCANCEL, so Esc and the button are one command.

// Opens a preview of `preview` (not modal, owned by `owner`); the window keeps its own copy
// and frees itself when closed. Several may be open. False when Windows refuses to create it.
bool ShowWin32PreviewWindow(HINSTANCE instance, HWND owner, AscentPreview preview);

}  // namespace varsel
