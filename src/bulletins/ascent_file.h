// Finds one of an ascent's companion files by replacing the extension of its .info path.
#pragma once

#include <string>
#include <string_view>

namespace varsel {

struct SoundingRecord;

// The path of the ascent's file with extension `ext`; when there is none and the sounding
// system writes the long form (systems 1 to 6), the file with `fallbackExt`. Names copied
// from Windows stations may differ in case, so each name is matched exactly first, then
// without regard to case. Empty when neither file exists.
std::string FindAscentFile(const SoundingRecord& rec, std::string_view ext,
                           std::string_view fallbackExt);

}  // namespace varsel
