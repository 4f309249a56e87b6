#include "harness_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "station/dialogs.h"

namespace varsel::fuzz {

uint8_t Input::Byte() {
  if (pos_ >= text_.size()) return 0;
  return static_cast<uint8_t>(text_[pos_++]);
}

std::vector<std::string> Input::Pieces(size_t count) {
  std::vector<std::string> pieces;
  std::string_view rest = std::string_view(text_).substr(pos_);
  while (pieces.size() + 1 < count) {
    size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  pieces.emplace_back(rest);
  pieces.resize(count);
  pos_ = text_.size();
  return pieces;
}

uint8_t Operator::Next() {
  if (asked_ >= answers_.size()) return 0xFF;
  return static_cast<uint8_t>(answers_[answers_.size() - 1 - asked_]);
}

void Operator::Message(const std::string&) { ++shown_; }
void Operator::MessageWithCaption(const std::string&, const std::string&) { ++shown_; }

Answer Operator::Question(QuestionId, const std::string&, const std::string&, Buttons buttons, Icon) {
  ++shown_;
  const uint8_t b = asked_ < 64 ? Next() : 0xFF;
  ++asked_;
  const Answer last = buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
  if (b == 0xFF) return last;
  switch (b % 3) {
    case 0: return Answer::Yes;
    case 1: return Answer::No;
    default: return last;
  }
}

Answer Operator::Confirm(const std::string&) {
  ++shown_;
  const uint8_t b = asked_ < 64 ? Next() : 0xFF;
  ++asked_;
  if (b == 0xFF) return Answer::Cancel;
  static constexpr Answer kAnswers[] = {Answer::Ok, Answer::Cancel, Answer::Ignore};
  return kAnswers[b % 3];
}

void Operator::ErrorBox(const std::exception& error) {
  ++shown_;
  // The texts the box would show must be computable for any error.
  (void)ErrorKindText(error);
  (void)ErrorMessageText(error);
  (void)ErrorPlaceText(error);
}

const std::string& Scratch() {
  static const std::string folder = [] {
    namespace fs = std::filesystem;
    fs::path p = fs::temp_directory_path() / ("varsel-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(p);
    // Removed when the process ends normally; a crash leaves it for the post-mortem.
    static struct Remover {
      fs::path p;
      ~Remover() {
        std::error_code ec;
        fs::remove_all(p, ec);
      }
    } remover{p};
    return p.string() + "/";
  }();
  return folder;
}

void ClearScratch() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Scratch(), ec)) fs::remove_all(e.path(), ec);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace varsel::fuzz
