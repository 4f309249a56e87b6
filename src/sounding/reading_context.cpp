// Buffered reading of an ascent's text files, with the look-ahead the header scan needs.
#include "sounding/reading_context.h"

#include <cerrno>
#include <cstring>

#include "util/error.h"

namespace varsel {

namespace {
constexpr size_t kChunk = 64 * 1024;
}

AscentText::AscentText(const std::string& path) : path_(path) {
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) {
    // Saved at once, since building the message may itself change errno.
    int e = errno;
    Raise(ErrorKind::InputOutput, "Не удалось открыть файл " + path + ": " + std::strerror(e),
          path);
  }
}

AscentText::AscentText(std::FILE* adopted, std::string path)
    : f_(adopted), path_(std::move(path)) {}

AscentText::~AscentText() {
  if (f_) std::fclose(f_);
}

bool AscentText::Fill() {
  if (eof_) return false;
  // The old chunk's length is added before the buffer is resized, so bufStart_ + bufPos_ stays the
  // file offset of the next byte, even at the end.
  bufStart_ += static_cast<long long>(buf_.size());
  buf_.resize(kChunk);
  size_t n = std::fread(buf_.data(), 1, kChunk, f_);
  buf_.resize(n);
  bufPos_ = 0;
  if (n == 0) {
    if (std::ferror(f_)) {
      // line_ counts finished lines, so the failing one is line_ + 1.
      Raise(ErrorKind::InputOutput, "Ошибка чтения файла " + path_,
            path_ + ":" + std::to_string(line_ + 1));
    }
    eof_ = true;
    return false;
  }
  return true;
}

int AscentText::Peek() {
  if (ctrlZ_) return EOF;
  if (bufPos_ >= buf_.size() && !Fill()) return EOF;
  // Unsigned, so byte 0xFF comes out as 255 and not as EOF.
  unsigned char c = static_cast<unsigned char>(buf_[bufPos_]);
  if (c == 26) {
    // Ctrl-Z ends the text like a real end of file; it is not consumed, and the flag holds until
    // OnlyBlanksLeft clears it.
    ctrlZ_ = true;
    return EOF;
  }
  return c;
}

int AscentText::Get() {
  int c = Peek();
  if (c != EOF) ++bufPos_;
  return c;
}

void AscentText::SeekTo(long long offset) {
  // The buffer's end counts as inside: the next Peek then refills from there.
  if (offset >= bufStart_ && offset <= bufStart_ + static_cast<long long>(buf_.size())) {
    bufPos_ = static_cast<size_t>(offset - bufStart_);
    return;
  }
  if (std::fseek(f_, static_cast<long>(offset), SEEK_SET) != 0) {
    Raise(ErrorKind::InputOutput, "Ошибка чтения файла " + path_, path_);
  }
  std::clearerr(f_);
  buf_.clear();
  bufPos_ = 0;
  bufStart_ = offset;
  eof_ = false;
}

bool AscentText::AtEnd() { return Peek() == EOF; }

bool AscentText::OnlyBlanksLeft() {
  // Look ahead without consuming: remember where we are, scan, come back.
  const long long here = bufStart_ + static_cast<long long>(bufPos_);
  bool onlyBlanks = true;
  for (int c = Get(); c != EOF; c = Get()) {
    if (c > 32) {
      onlyBlanks = false;
      break;
    }
  }
  // The scan may have met a Ctrl-Z further on; left set, the flag would hide the text still unread
  // before it.
  ctrlZ_ = false;
  SeekTo(here);
  return onlyBlanks;
}

std::string AscentText::ReadLine() {
  std::string line;
  for (;;) {
    int c = Get();
    if (c == EOF) break;
    // Dropped wherever it stands, so "12\r\n" gives "12".
    if (c == '\r') continue;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  // Counts even when the text had already ended and the line is empty.
  ++line_;
  return line;
}

}  // namespace varsel
