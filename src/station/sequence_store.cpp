// NNN in ASCVAR.CNF under an exclusive lock: reserved before a send, given back after a
// failed one, the radiosonde choice saved at close.
#include "station/sequence_store.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "station/config.h"
#include "util/error.h"
#include "util/fileio.h"
#include "util/inifile.h"

namespace varsel {

namespace fs = std::filesystem;

// An exclusive lock on "<ASCVAR.CNF>.lock", held for one read-change-write of the file.
class SequenceStore::Lock {
 public:
  explicit Lock(const std::string& ascVar) {
    const std::string path = ascVar + ".lock";
#ifdef _WIN32
    handle_ = ::CreateFileW(fs::u8path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) Fail("открыть", path, ErrnoOf(::GetLastError()));
    OVERLAPPED ov{};
    if (!::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &ov)) {
      const DWORD e = ::GetLastError();
      ::CloseHandle(handle_);
      Fail("заблокировать", path, ErrnoOf(e));
    }
#else
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) Fail("открыть", path, errno);
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd_);
      Fail("заблокировать", path, e);
    }
#endif
  }
  ~Lock() {
#ifdef _WIN32
    OVERLAPPED ov{};
    ::UnlockFileEx(handle_, 0, 1, 0, &ov);
    ::CloseHandle(handle_);
#else
    ::close(fd_);  // releases the lock
#endif
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  [[noreturn]] static void Fail(const char* what, const std::string& path, int e) {
    throw VarselError(ErrorKind::InputOutput, ErrorCodeOfErrno(e, ErrorCode::WriteError),
                      std::string("Не удалось ") + what + " файл блокировки номера NNN " + path +
                          ": " + ErrnoText(e),
                      path);
  }
#ifdef _WIN32
  // The errno value a Windows error stands for, through its generic condition.
  static int ErrnoOf(DWORD e) {
    const std::error_condition c =
        std::system_category().default_error_condition(static_cast<int>(e));
    return c.category() == std::generic_category() ? c.value() : EIO;
  }
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

void CheckAscVarFile(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(fs::u8path(path), ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    throw VarselError(ErrorKind::InputOutput, ErrorCodeOfError(ec, ErrorCode::ReadError),
                      "Не удалось открыть файл " + path + ": " + ErrnoText(ec), path);
  }
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    throw VarselError(ErrorKind::InputOutput, ErrorCode::ReadError,
                      "Файл " + path +
                          " не является обычным файлом (папка, канал или устройство): номер NNN "
                          "нельзя ни прочитать, ни записать.",
                      path);
  }
}

namespace {

// The file under the lock: refused when it is no regular file or cannot be read (a file that
// cannot be read must not restart NNN at 000); missing is fine (every key takes its default).
IniFile OpenChecked(const std::string& path) {
  CheckAscVarFile(path);
  if (FileExists(path)) ReadWholeFile(path);  // raises with the reason when unreadable
  return IniFile(path);
}

}  // namespace

SequenceStore::SequenceStore(std::string ascVarPath)
    : save([](const IniFile& f) { f.Save(); }), path_(std::move(ascVarPath)) {}

unsigned SequenceStore::Reserve() {
  Lock lock(path_);
  IniFile file = OpenChecked(path_);
  const unsigned nnn = ReadSequenceNumber(file);
  WriteSequenceNumber(file, NextSequenceNumber(nnn));
  save(file);
  return nnn;
}

bool SequenceStore::GiveBack(unsigned reserved) {
  Lock lock(path_);
  IniFile file = OpenChecked(path_);
  if (ReadSequenceNumber(file) != NextSequenceNumber(reserved)) return false;
  WriteSequenceNumber(file, reserved);
  save(file);
  return true;
}

void SequenceStore::SaveAtClose(int raRa, unsigned nnn) {
  Lock lock(path_);
  IniFile file = OpenChecked(path_);
  // Only a new file gets the window's NNN: an existing one whose NNN is missing or refused
  // keeps it so (the next BUFR send says why), rather than restarting the count unnoticed.
  const bool fresh = !file.exists();
  file.WriteString("Ascent", "RaRa", std::to_string(raRa));
  if (fresh) WriteSequenceNumber(file, nnn);
  save(file);
}

}  // namespace varsel
