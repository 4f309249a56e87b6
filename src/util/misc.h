// Small text routines shared by the ascent choice, the file readers and the dispatcher.
// Texts are Windows-1251 bytes; positions count from 1.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace varsel {

// File name without folder ("\", "/" or ":") and without the part from its last ".".
std::string BaseFileName(std::string_view path);
// Position of the last (possibly overlapping) occurrence of `what` in `text`; length + 1 when none.
size_t LastPos(std::string_view what, std::string_view text);
// Position of the last `c` in `text`; 0 when none.
size_t LastCharPos(char c, std::string_view text);
// Decimal text of `value`, zero-padded to `width`; `width` slashes when it does not fit.
std::string ZeroPadInt(unsigned long long value, unsigned width);

// Part of a path after its last "\" or "/" (and ":" where `colon`).
std::string FileNamePart(std::string_view path, bool colon = true);
// Path with its last extension (from the last "." of the file name) replaced by `ext` (".KN4").
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// Folder part of a path including its final delimiter; empty when it has none.
std::string FolderPart(std::string_view path);

// Remove leading and trailing characters with codes 32 or less.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// ASCII case-insensitive comparison (Cyrillic bytes compare exactly).
bool SameTextAscii(std::string_view a, std::string_view b);

// A text file opened for one read, closed by the destructor on every path.
// Lines are read byte by byte: CR is dropped wherever it stands, LF ends a line,
// Ctrl-Z (code 26) counts as the end of the file.
class TextFile {
 public:
  // Raises an input/output error naming the path when the file cannot be opened.
  explicit TextFile(const std::string& path);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool Eof();
  const std::string& path() const { return path_; }

 private:
  friend std::string ReadTextLine(TextFile& file);
  int Get();  // next byte or EOF; raises on a read error
  int Peek();

  std::FILE* f_ = nullptr;
  std::string path_;
  bool ctrlZ_ = false;
};

// The next line of the file (see TextFile). Read errors are raised as input/output errors.
std::string ReadTextLine(TextFile& file);

}  // namespace varsel
