// Where the readers put the levels they read: the record's 2,000-level array (BUFR-AB and
// BUFR-ABCD, which cut a longer ascent with a message), or the growable table that the
// high-resolution product lends through ReadOptions (every level, up to kMaxWideLevels; a
// longer ascent is refused).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sounding/reading_context.h"
#include "station/record.h"

namespace varsel {

class TextFile;

class LevelStore {
 public:
  LevelStore(SoundingRecord& rec, const ReadOptions& options)
      : rec_(rec), wide_(options.wideLevels) {}

  // True for the growable table of the high-resolution product.
  bool Wide() const { return wide_ != nullptr; }
  size_t Count() const { return wide_ ? wide_->size() : rec_.LevelCount; }
  size_t Capacity() const { return wide_ ? kMaxWideLevels : static_cast<size_t>(kMaxLevels); }
  bool Full() const { return Count() >= Capacity(); }

  TLevel& operator[](size_t i) { return wide_ ? (*wide_)[i] : rec_.Levels[i]; }

  void Clear() {
    if (wide_) {
      wide_->clear();
    } else {
      rec_.LevelCount = 0;
    }
  }

  // Both need room: the caller tests Full() first.
  void Append(const TLevel& level) {
    if (wide_) {
      wide_->push_back(level);
    } else {
      rec_.Levels[rec_.LevelCount++] = level;
    }
  }
  void Insert(size_t at, const TLevel& level);

  // The refusal of a table with more levels than the growable table takes: names the file and
  // its number of level lines (`counted` so far plus every line left in `file`).
  [[noreturn]] static void RefuseTooMany(TextFile& file, size_t counted);

 private:
  SoundingRecord& rec_;
  std::vector<TLevel>* wide_;
};

}  // namespace varsel
