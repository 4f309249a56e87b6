// File access for the whole core, POSIX and Windows: reads, atomic replacement, existence
// tests, the case-tolerant name lookup and copying.
#include "util/fileio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "util/error.h"
#include "util/misc.h"

namespace fs = std::filesystem;

namespace varsel {
namespace {

int ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

bool RenameOver(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // Paths are UTF-8 on Windows too (as ReadFile takes them): the wide API, not the ANSI one.
  if (MoveFileExW(fs::u8path(from).c_str(), fs::u8path(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  errno = GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION ? EACCES : EIO;
  return false;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::u8path(path), ec);
}

bool IsRegularFileNotLink(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(fs::u8path(path), ec));
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(fs::u8path(path), ec);
}

std::string ReadWholeFile(const std::string& path) {
#ifdef _WIN32
  std::ifstream in(fs::u8path(path), std::ios::binary);
  if (!in) {
    const bool missing = !fs::exists(fs::u8path(path));
    throw VarselError(ErrorKind::InputOutput, missing ? ErrorCode::FileMissing : ErrorCode::ReadError,
                      "Не удалось открыть файл " + path +
                          (missing ? ": " + ErrnoText(ENOENT) : std::string()),
                      path);
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    throw VarselError(ErrorKind::InputOutput, ErrorCode::ReadError, "Ошибка чтения файла " + path,
                      path);
  }
  return ss.str();
#else
  // Non-blocking open, so that a FIFO planted where a file is expected is refused instead of
  // waited on; only a regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    throw VarselError(ErrorKind::InputOutput, ErrorCodeOfErrno(e, ErrorCode::ReadError),
                      "Не удалось открыть файл " + path + ": " + ErrnoText(e), path);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw VarselError(ErrorKind::InputOutput, ErrorCode::ReadError,
                      "Не удалось открыть файл " + path + ": это не обычный файл", path);
  }
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      throw VarselError(ErrorKind::InputOutput, ErrorCodeOfErrno(e, ErrorCode::ReadError),
                        "Ошибка чтения файла " + path + ": " + ErrnoText(e), path);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
#endif
}

namespace {

// Temporary files of the desk are ".varsel-" and eight letters: short, so that a long
// bulletin name never makes the temporary name too long, and of one pattern, so that the
// leftovers of a killed process can be recognised and removed.
constexpr std::string_view kTempPrefix = ".varsel-";
constexpr size_t kTempSuffixLength = 8;
// A write takes milliseconds; a temporary file this old was left by a process that died.
constexpr auto kStaleTempAge = std::chrono::minutes(10);

bool IsDeskTemporary(const std::string& name) {
  if (name.size() != kTempPrefix.size() + kTempSuffixLength ||
      name.compare(0, kTempPrefix.size(), kTempPrefix) != 0) {
    return false;
  }
  for (size_t i = kTempPrefix.size(); i < name.size(); ++i) {
    if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9'))) return false;
  }
  return true;
}

void RemoveStaleTemporaries(const std::string& folder) {
  const auto now = fs::file_time_type::clock::now();
  for (const std::string& name : ListFolder(folder)) {
    if (!IsDeskTemporary(name)) continue;
    std::error_code ec;
    const fs::path p = fs::u8path(folder + name);
    if (!fs::is_regular_file(fs::symlink_status(p, ec))) continue;
    const auto t = fs::last_write_time(p, ec);
    if (!ec && now - t > kStaleTempAge) fs::remove(p, ec);
  }
}

std::string TempName(unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  uint64_t x = (static_cast<uint64_t>(ProcessId()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15ull) ^
               static_cast<uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<uint64_t>(attempt) << 48);
  std::string name(kTempPrefix);
  for (size_t i = 0; i < kTempSuffixLength; ++i) {
    name += "abcdefghijklmnopqrstuvwxyz0123456789"[x % 36];
    x /= 36;
  }
  return name;
}

// Creates a new temporary file in `folder`, never opening an existing name or following a
// link planted there (sending folders are often shared); -1 with errno on failure.
int CreateTemporary(const std::string& folder, std::string& tmp) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    tmp = folder + TempName(attempt);
#ifdef _WIN32
    int fd = ::_wopen(fs::u8path(tmp).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    int fd = ::open(tmp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
#ifdef _WIN32
    int n = ::_write(fd, data.data() + done, static_cast<unsigned>(std::min<size_t>(data.size() - done, 1u << 30)));
#else
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
#endif
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SyncAndClose(int fd) {
#ifdef _WIN32
  bool ok = ::_commit(fd) == 0;
  int e = errno;
  ok = (::_close(fd) == 0) && ok;
#else
  bool ok = ::fsync(fd) == 0;
  int e = errno;
  ok = (::close(fd) == 0) && ok;
#endif
  if (!ok && e != 0) errno = e;
  return ok;
}

[[noreturn]] void RaiseWriteError(const std::string& path, int e) {
  throw VarselError(ErrorKind::InputOutput, ErrorCodeOfErrno(e, ErrorCode::WriteError),
                    "Не удалось записать файл " + path + ": " + ErrnoText(e), path);
}

std::function<int(const std::string&)>& WriteFault() {
  static std::function<int(const std::string&)> fault;
  return fault;
}

}  // namespace

void SetWriteFaultForTests(std::function<int(const std::string& path)> fault) {
  WriteFault() = std::move(fault);
}

void AtomicWriteFile(const std::string& path, const std::string& data) {
  const std::string folder = FolderPart(path);
  RemoveStaleTemporaries(folder);
  std::string tmp;
  int fd = CreateTemporary(folder, tmp);
  if (fd < 0) RaiseWriteError(path, errno);
  bool ok = WriteAll(fd, data);
  int e = errno;
  if (ok && WriteFault()) {
    if (int injected = WriteFault()(path); injected != 0) {
      ok = false;
      e = injected;
    }
  }
  if (!SyncAndClose(fd) && ok) {
    ok = false;
    e = errno;
  }
  if (ok && !RenameOver(tmp, path)) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    std::error_code ignored;
    fs::remove(fs::u8path(tmp), ignored);
    RaiseWriteError(path, e);
  }
}

void CopyFileReplacing(const std::string& from, const std::string& to) {
  AtomicWriteFile(to, ReadWholeFile(from));
}

std::string FindAscentCompanion(const std::string& ascentPath, std::string_view ext) {
  std::string found = ResolveCaseInsensitive(ChangeFileExt(ascentPath, ext));
  return FileExists(found) ? found : std::string();
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(fs::u8path(folder.empty() ? "." : folder), ec);
  if (ec) return names;
  for (const auto& entry : it) {
    auto u8 = entry.path().filename().u8string();
    names.emplace_back(u8.begin(), u8.end());
  }
  return names;
}

std::string ResolveCaseInsensitive(const std::string& path) {
  if (FileExists(path)) return path;
  std::string folder = FolderPart(path);
  std::string name = FileNamePart(path, false);
  for (const std::string& entry : ListFolder(folder)) {
    if (SameTextAscii(entry, name) && FileExists(folder + entry)) return folder + entry;
  }
  return path;
}

}  // namespace varsel
