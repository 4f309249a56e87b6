// The one line reader of the station's text files.
#pragma once

#include <cstdio>
#include <string>

namespace varsel {

// A text file of the station (an ascent's tables, a TEMP or layer file), read through a buffer.
// A line ends at LF; CR is dropped wherever it stands; Ctrl-Z (code 26) ends the text. Read
// failures raise an input/output error that names the file and line. The file is closed by the
// destructor on every path.
class TextFile {
 public:
  // Tag of the constructor that reads bytes already in memory.
  struct InMemory {};

  // Opens `path`; raises an input/output error naming it when that fails. Only a regular file
  // is read: a FIFO or a folder where a file is expected is refused, never waited on.
  explicit TextFile(const std::string& path);
  // Reads `bytes` as if they were the file `name` (error texts and places name it).
  TextFile(InMemory, std::string bytes, std::string name);
  // Adopts an open stream (tests use this to read through a stream that fails on purpose).
  TextFile(std::FILE* adopted, std::string path);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // True when no character is left (a blank still counts as a character).
  bool AtEnd();
  // True when nothing but characters with codes up to 32 is left. Every byte is looked at
  // once however often this is asked (the answer is kept until reading passes it).
  bool OnlyBlanksLeft();
  // The next line, without its LF and without any CR.
  std::string ReadLine();
  // The same into `line`, whose storage is kept from one line to the next.
  void ReadLine(std::string& line);
  // Number of lines read so far, for error places.
  int lineNumber() const { return line_; }
  const std::string& path() const { return path_; }

 private:
  int Get();
  int Peek();
  bool Fill();
  void SeekTo(long long offset);
  size_t NextStop();

  std::FILE* f_ = nullptr;
  std::string path_;
  std::string buf_;
  size_t bufPos_ = 0;
  long long bufStart_ = 0;  // file offset of buf_[0]
  bool ctrlZ_ = false;
  bool eof_ = false;
  int line_ = 0;
  // Look-ahead already done: a byte above 32 at this offset, or only blanks from this one on.
  long long nonBlankAt_ = -1;
  long long blanksFrom_ = -1;
  // The first LF at or after buffer position lfFrom_ (npos: none in the buffer); lfFrom_ is
  // npos while nothing is known (a new buffer, a seek).
  size_t lfFrom_ = std::string::npos;
  size_t lfAt_ = std::string::npos;
};

}  // namespace varsel
