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

// The first LF, CR or Ctrl-Z in [begin, end), or end. The line's end is found with memchr and
// only the line itself is searched for the other two.
const char* FirstStop(const char* begin, const char* end) {
  const void* lf = std::memchr(begin, '\n', static_cast<size_t>(end - begin));
  const char* stop = lf ? static_cast<const char*>(lf) : end;
  for (char c : {'\r', '\x1a'}) {
    if (const void* p = std::memchr(begin, c, static_cast<size_t>(stop - begin))) {
      stop = static_cast<const char*>(p);
    }
  }
  return stop;
}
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
      Raise(ErrorKind::InputOutput, "Не удалось открыть файл " + path + ": это не обычный файл",
            path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    f_ = ::fdopen(fd, "rb");
    if (!f_) ::close(fd);
  }
#endif
  if (!f_) {
    int e = errno;
    Raise(ErrorKind::InputOutput, "Не удалось открыть файл " + path + ": " + std::strerror(e),
          path);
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
  size_t n = std::fread(buf_.data(), 1, kChunk, f_);
  buf_.resize(n);
  bufPos_ = 0;
  if (n == 0) {
    if (std::ferror(f_)) {
      Raise(ErrorKind::InputOutput, "Ошибка чтения файла " + path_,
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
    Raise(ErrorKind::InputOutput, "Ошибка чтения файла " + path_, path_);
  }
  std::clearerr(f_);
  buf_.clear();
  bufPos_ = 0;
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

void TextFile::ReadLine(std::string& line) {
  line.clear();
  // Whole runs of ordinary bytes are copied at once; only LF, CR and Ctrl-Z stop the scan.
  while (!ctrlZ_ && (bufPos_ < buf_.size() || Fill())) {
    const char* const begin = buf_.data() + bufPos_;
    const char* const end = buf_.data() + buf_.size();
    const char* p = FirstStop(begin, end);
    line.append(begin, p);
    bufPos_ += static_cast<size_t>(p - begin);
    if (p == end) continue;
    if (*p == 26) {
      ctrlZ_ = true;  // left unread, as Peek leaves it
      break;
    }
    ++bufPos_;
    if (*p == '\n') break;
  }
  ++line_;
}

}  // namespace varsel
