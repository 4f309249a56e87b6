#include "util/misc.h"

#include <cerrno>
#include <cstring>

#include "util/cp1251.h"
#include "util/error.h"

namespace varsel {

size_t LastPos(std::string_view what, std::string_view text) {
  size_t total = 0;
  std::string_view rest = text;
  bool found = false;
  while (!what.empty()) {
    size_t p = rest.find(what);
    if (p == std::string_view::npos) break;
    found = true;
    total += p + 1;
    rest = rest.substr(p + 1);
  }
  return found ? total : text.size() + 1;
}

size_t LastCharPos(char c, std::string_view text) {
  for (size_t i = text.size(); i > 0; --i) {
    if (text[i - 1] == c) return i;
  }
  return 0;
}

std::string FileNamePart(std::string_view path, bool colon) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '\\' || c == '/' || (colon && c == ':')) start = i + 1;
  }
  return std::string(path.substr(start));
}

std::string FolderPart(std::string_view path) {
  size_t n = path.size();
  while (n > 0 && path[n - 1] != '/' && path[n - 1] != '\\') --n;
  return std::string(path.substr(0, n));
}

std::string BaseFileName(std::string_view path) {
  std::string name = FileNamePart(path, true);
  size_t p = LastPos(".", name);
  name.erase(p - 1);
  return name;
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  std::string name = FileNamePart(path, false);
  std::string folder(path.substr(0, path.size() - name.size()));
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return folder + name + std::string(ext);
}

std::string ZeroPadInt(unsigned long long value, unsigned width) {
  std::string s = std::to_string(value);
  if (s.size() > width) return std::string(width, '/');
  return std::string(width - s.size(), '0') + s;
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 32) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(0, e));
}

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

TextFile::TextFile(const std::string& path) : path_(path) {
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) {
    int e = errno;
    Raise(ErrorKind::InputOutput,
          "Не удалось открыть файл " + path + ": " + std::strerror(e), path);
  }
}

TextFile::~TextFile() {
  if (f_) std::fclose(f_);
}

int TextFile::Get() {
  if (ctrlZ_) return EOF;
  int c = std::fgetc(f_);
  if (c == EOF) {
    if (std::ferror(f_)) {
      Raise(ErrorKind::InputOutput, "Ошибка чтения файла " + path_, path_);
    }
    return EOF;
  }
  if (c == 26) {
    ctrlZ_ = true;
    return EOF;
  }
  return c;
}

int TextFile::Peek() {
  int c = Get();
  if (c != EOF) std::ungetc(c, f_);
  return c;
}

bool TextFile::Eof() { return Peek() == EOF; }

std::string ReadTextLine(TextFile& file) {
  std::string line;
  for (;;) {
    int c = file.Get();
    if (c == EOF) break;
    if (c == '\r') continue;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  return line;
}

}  // namespace varsel
