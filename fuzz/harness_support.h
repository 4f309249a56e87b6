// What every harness shares: the input cut into pieces, an operator who answers from the
// input, a fixed clock and a scratch folder of the process for the inputs that must be files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "station/clock.h"
#include "station/dialogs.h"
#include "util/datetime.h"

namespace varsel::fuzz {

// Pieces of a fuzz input are separated by this line (also in the dictionary).
inline constexpr std::string_view kSeparator = "\n~~~~\n";

// The input as text, with a few leading control bytes taken off the front when asked.
class Input {
 public:
  Input(const uint8_t* data, size_t size)
      : text_(reinterpret_cast<const char*>(data), size) {}
  // The next control byte (0 when the input is used up).
  uint8_t Byte();
  // The rest split at kSeparator into exactly `count` pieces (missing ones empty, the last
  // takes everything after the count-1-th separator).
  std::vector<std::string> Pieces(size_t count);
  // The rest, unsplit.
  std::string Rest() const { return std::string(text_.substr(pos_)); }
  const std::string& Whole() const { return text_; }

 private:
  std::string text_;
  size_t pos_ = 0;
};

// The operator: answers read from the input's last bytes backwards; after 64 questions, or
// when the bytes run out, Cancel (or No), so that no harness can loop on questions.
class Operator : public OperatorDialogs {
 public:
  explicit Operator(std::string_view answers) : answers_(answers) {}
  void Message(const std::string& text) override;
  void MessageWithCaption(const std::string& text, const std::string& caption) override;
  Answer Question(QuestionId id, const std::string& text, const std::string& caption,
                  Buttons buttons, Icon icon) override;
  Answer Confirm(const std::string& text) override;
  void ErrorBox(const std::exception& error) override;
  size_t shown() const { return shown_; }

 private:
  uint8_t Next();
  std::string_view answers_;
  size_t asked_ = 0;
  size_t shown_ = 0;
};

// A moment from its fields (valid fields only).
inline DateTime Moment(int year, int month, int day, int hour, int minute) {
  DateTime d = 0, t = 0;
  TryEncodeDate(year, month, day, d);
  TryEncodeTime(hour, minute, 0, 0, t);
  return d + t;
}

class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime t) : t_(t) {}
  DateTime NowUtc() const override { return t_; }

 private:
  DateTime t_;
};

// A folder of this process under TMPDIR (created once, emptied by Clear), ending in "/".
const std::string& Scratch();
void ClearScratch();
void WriteFile(const std::string& path, std::string_view bytes);

}  // namespace varsel::fuzz
