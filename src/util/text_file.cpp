// Buffered reading of the station's text files, with the look-ahead the TAE-3 header scan needs.
#include "util/text_file.h"

#include <cerrno>
#include <cstring>
#ifdef _WIN32
#include <filesystem>
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "util/error.h"

namespace varsel {

namespace {
constexpr size_t kChunk = 64 * 1024;

}  // namespace

TextFile::TextFile(const std::string& path) : path_(path) {
#ifdef _WIN32
  // Paths are UTF-8 on Windows too: the wide name, not the ANSI code page.
  f_ = _wfopen(std::filesystem::u8path(path).c_str(), L"rb");
#else
  // Opened without blocking and checked before reading, so that a FIFO is refused at once.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw VarselError(ErrorKind::InputOutput, ErrorCode::ReadError,
                        "Не удалось открыть файл " + path + ": это не обычный файл", path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    f_ = ::fdopen(fd, "rb");
    if (!f_) ::close(fd);
  }
#endif
  if (!f_) {
    const int e = errno;
    throw VarselError(ErrorKind::InputOutput, ErrorCodeOfErrno(e, ErrorCode::ReadError),
                      "Не удалось открыть файл " + path + ": " + ErrnoText(e), path);
  }
}

TextFile::TextFile(InMemory, std::string bytes, std::string name)
    : path_(std::move(name)), buf_(std::move(bytes)), eof_(true) {}

TextFile::TextFile(std::FILE* adopted, std::string path)
    : f_(adopted), path_(std::move(path)) {}

TextFile::~TextFile() {
  if (f_) std::fclose(f_);
}

bool TextFile::Fill() {
  if (eof_) return false;
  bufStart_ += static_cast<long long>(buf_.size());
  buf_.resize(kChunk);
  errno = 0;  // so that a read error names its own cause, not an older one
  size_t n = std::fread(buf_.data(), 1, kChunk, f_);
  buf_.resize(n);
  bufPos_ = 0;
  lfFrom_ = std::string::npos;
  if (n == 0) {
    if (std::ferror(f_)) {
      const int e = errno;
      throw VarselError(ErrorKind::InputOutput, ErrorCodeOfErrno(e, ErrorCode::ReadError),
                        "Ошибка чтения файла " + path_ + (e ? ": " + ErrnoText(e) : ""),
                        path_ + ":" + std::to_string(line_ + 1));
    }
    eof_ = true;
    return false;
  }
  return true;
}

int TextFile::Peek() {
  if (ctrlZ_) return EOF;
  if (bufPos_ >= buf_.size() && !Fill()) return EOF;
  unsigned char c = static_cast<unsigned char>(buf_[bufPos_]);
  if (c == 26) {
    ctrlZ_ = true;
    return EOF;
  }
  return c;
}

int TextFile::Get() {
  int c = Peek();
  if (c != EOF) ++bufPos_;
  return c;
}

void TextFile::SeekTo(long long offset) {
  if (offset >= bufStart_ && offset <= bufStart_ + static_cast<long long>(buf_.size())) {
    bufPos_ = static_cast<size_t>(offset - bufStart_);
    return;
  }
  if (!f_ || std::fseek(f_, static_cast<long>(offset), SEEK_SET) != 0) {
    throw VarselError(ErrorKind::InputOutput, ErrorCode::ReadError, "Ошибка чтения файла " + path_,
                      path_);
  }
  std::clearerr(f_);
  buf_.clear();
  bufPos_ = 0;
  lfFrom_ = std::string::npos;
  bufStart_ = offset;
  eof_ = false;
}

bool TextFile::AtEnd() { return Peek() == EOF; }

bool TextFile::OnlyBlanksLeft() {
  const long long here = bufStart_ + static_cast<long long>(bufPos_);
  // A scan made from an earlier place still answers while reading has not passed what it
  // found: asked once per line, the question would otherwise rescan the blank run each time.
  if (nonBlankAt_ >= here) return false;
  if (blanksFrom_ >= 0 && blanksFrom_ <= here) return true;
  // Look ahead without consuming: remember where we are, scan, come back.
  bool onlyBlanks = true;
  for (int c = Get(); c != EOF; c = Get()) {
    if (c > 32) {
      onlyBlanks = false;
      nonBlankAt_ = bufStart_ + static_cast<long long>(bufPos_) - 1;
      break;
    }
  }
  if (onlyBlanks) blanksFrom_ = here;
  ctrlZ_ = false;
  SeekTo(here);
  return onlyBlanks;
}

std::string TextFile::ReadLine() {
  std::string line;
  ReadLine(line);
  return line;
}

// The first LF, CR or Ctrl-Z from bufPos_ on, or the buffer's end. The LF is searched for
// once per stretch of the buffer and remembered, so that a run of CRs without LF (every CR
// ends a call) does not search the rest of the buffer again each time; CR and Ctrl-Z are only
// looked for before it.
size_t TextFile::NextStop() {
  if (lfFrom_ > bufPos_ || (lfAt_ != std::string::npos && lfAt_ < bufPos_)) {
    const void* lf = std::memchr(buf_.data() + bufPos_, '\n', buf_.size() - bufPos_);
    lfFrom_ = bufPos_;
    lfAt_ = lf ? static_cast<size_t>(static_cast<const char*>(lf) - buf_.data()) : std::string::npos;
  }
  size_t stop = lfAt_ == std::string::npos ? buf_.size() : lfAt_;
  for (char c : {'\r', '\x1a'}) {
    if (const void* p = std::memchr(buf_.data() + bufPos_, c, stop - bufPos_)) {
      stop = static_cast<size_t>(static_cast<const char*>(p) - buf_.data());
    }
  }
  return stop;
}

void TextFile::ReadLine(std::string& line) {
  line.clear();
  // Whole runs of ordinary bytes are copied at once; only LF, CR and Ctrl-Z stop the scan.
  while (!ctrlZ_ && (bufPos_ < buf_.size() || Fill())) {
    const size_t stop = NextStop();
    line.append(buf_, bufPos_, stop - bufPos_);
    bufPos_ = stop;
    if (stop == buf_.size()) continue;
    if (buf_[stop] == 26) {
      ctrlZ_ = true;  // left unread, as Peek leaves it
      break;
    }
    ++bufPos_;
    if (buf_[stop] == '\n') break;
  }
  ++line_;
}

}  // namespace varsel
