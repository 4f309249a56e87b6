// The reading context that the loader lends to the TAE-3 and surface-layer readers: the open
// ascent file, the line buffer and the index of the topmost level with a valid wind; and what
// the product asks of every reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/record.h"

#include "util/text_file.h"

namespace varsel {

// Levels the growable table of the high-resolution product takes.
inline constexpr size_t kMaxWideLevels = 30000;

// A level line a reader could not read. The reader goes on past it or stops there, as the
// operator answers; either way the line is not among the levels.
struct UnreadLine {
  std::string file;    // the path the reader opened
  int line = 0;        // 1-based
  std::string text;    // the line as it stands (UTF-8, trailing blanks left out)
  std::string reason;  // what could not be read (UTF-8); empty when the reader does not say
};

// What the product being made asks of the readers.
struct ReadOptions {
  // BUFR-AB: the first level below 100 hPa ends reading (100 hPa itself is kept).
  bool stopAt100hPa = false;
  // The radiosonde type chosen by the operator; 0 = none chosen, the profile's own is taken.
  uint16_t radiosondeType = 0;
  // The high-resolution product: every level goes into this table, up to kMaxWideLevels (a
  // longer ascent is refused), and the record's 2,000-level array is left as it was. Null:
  // the record's array, cut at 2,000 levels with a message.
  std::vector<TLevel>* wideLevels = nullptr;
  // Where each level line that does not read is noted, whatever the operator answers about it;
  // null: nowhere.
  std::vector<UnreadLine>* unreadLines = nullptr;
};

// Notes `line`, just read from `file`, in options.unreadLines (when there is such a list).
void NoteUnreadLine(const ReadOptions& options, const TextFile& file, const std::string& line,
                    std::string reason);

struct ReadingContext {
  // The file being read; empty between the readers.
  std::optional<TextFile> File;
  // The last header line read whole.
  std::string Line;
  // Index in Levels of the topmost level with a valid wind, or -1.
  int LastWindLevel = -1;

  void Open(const std::string& path) { File.emplace(path); }
  // Reads `bytes` as the file `name` (fuzzing harnesses and tests need no file on disk).
  void OpenBytes(std::string bytes, std::string name) {
    File.emplace(TextFile::InMemory{}, std::move(bytes), std::move(name));
  }
  void Close() { File.reset(); }
};

}  // namespace varsel
