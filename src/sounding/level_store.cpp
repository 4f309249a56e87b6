// The growable level table's insertion and its refusal of an over-long ascent.
#include "sounding/level_store.h"

#include <algorithm>

#include "util/error.h"
#include "util/text_file.h"

namespace varsel {

void LevelStore::Insert(size_t at, const TLevel& level) {
  if (wide_) {
    wide_->insert(wide_->begin() + static_cast<std::ptrdiff_t>(at), level);
    return;
  }
  std::copy_backward(rec_.Levels.begin() + at, rec_.Levels.begin() + rec_.LevelCount,
                     rec_.Levels.begin() + rec_.LevelCount + 1);
  rec_.Levels[at] = level;
  ++rec_.LevelCount;
}

void LevelStore::RefuseTooMany(TextFile& file, size_t counted) {
  try {
    while (!file.AtEnd()) {
      file.ReadLine();
      ++counted;
    }
  } catch (const VarselError&) {
    // The count so far is still more than the table takes.
  }
  Raise(ErrorKind::Range,
        "В файле " + file.path() + " " + std::to_string(counted) +
            " уровней: больше допустимых " + std::to_string(kMaxWideLevels) +
            ", сообщение BUFR высокого разрешения не формируется",
        file.path());
}

}  // namespace varsel
