// The note of a level line that a reader could not read.
#include "sounding/reading_context.h"

#include "util/cp1251.h"
#include "util/misc.h"

namespace varsel {

void NoteUnreadLine(const ReadOptions& options, const TextFile& file, const std::string& line,
                    std::string reason) {
  if (options.unreadLines == nullptr) return;
  options.unreadLines->push_back(
      {file.path(), file.lineNumber(), Cp1251ToUtf8(TrimRight(line)), std::move(reason)});
}

}  // namespace varsel
