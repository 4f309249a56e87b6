// Finds one of an ascent's companion files by replacing the extension of its .info path.
#include "bulletins/ascent_file.h"

#include "station/record.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {
std::string FindAscentFile(const SoundingRecord& rec, std::string_view ext,
                           std::string_view fallbackExt) {
  std::string found = FindAscentCompanion(rec.AscentPath, ext);
  if (found.empty() && rec.SoundingSystem >= 1 && rec.SoundingSystem <= 6) {
    found = FindAscentCompanion(rec.AscentPath, fallbackExt);
  }
  return found;
}

}  // namespace varsel
