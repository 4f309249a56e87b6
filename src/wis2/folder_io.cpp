// The publication's platform calls: POSIX (mkstemp, fchmod, fsync, rename) and Windows (a file
// created new under a random name, flushed, then moved over the target; the wide API, since
// paths are UTF-8 in the program).
#include "wis2/folder_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "util/fileio.h"

namespace varsel {

std::string SystemErrorText(int e) {
  switch (e) {
    case ENOENT: return "нет такого файла или папки";
    case EACCES: case EPERM: return "нет доступа";
    case ENOSPC: return "нет места на диске";
#ifdef EDQUOT
    case EDQUOT: return "превышена квота диска";
#endif
    case EROFS: return "файловая система только для чтения";
    case EIO: return "ошибка ввода-вывода";
    case ECONNREFUSED: return "брокер не принимает соединения (соединение отвергнуто)";
    case ECONNRESET: return "соединение сброшено брокером";
    case ETIMEDOUT: return "истекло время ожидания соединения";
    case EHOSTUNREACH: return "узел брокера недоступен";
    case ENETUNREACH: return "сеть недоступна";
    case EADDRNOTAVAIL: return "адрес брокера недоступен";
    case EPIPE: return "соединение разорвано";
#ifdef _WIN32
    // The MQTT library hands Winsock's codes on as they are.
    case WSAECONNREFUSED: return "брокер не принимает соединения (соединение отвергнуто)";
    case WSAECONNRESET: case WSAECONNABORTED: return "соединение сброшено брокером";
    case WSAETIMEDOUT: return "истекло время ожидания соединения";
    case WSAEHOSTUNREACH: return "узел брокера недоступен";
    case WSAENETUNREACH: return "сеть недоступна";
    case WSAEADDRNOTAVAIL: return "адрес брокера недоступен";
#endif
    default: return "системная ошибка " + std::to_string(e);
  }
}

bool IsAbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return true;
#ifdef _WIN32
  if (!path.empty() && path[0] == '\\') return true;
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
#endif
  return false;
}

#ifdef _WIN32

namespace {

std::wstring WidePath(const std::string& utf8) { return std::filesystem::u8path(utf8).wstring(); }

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    default: return EIO;
  }
}

// A file created new under folder + stem + 12 random hex digits; INVALID_HANDLE_VALUE with
// `error` set when none could be made.
HANDLE CreateUnique(const std::string& folder, const std::string& stem, std::string& path, DWORD& error) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char random[6];
    if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      error = ERROR_GEN_FAILURE;
      return INVALID_HANDLE_VALUE;
    }
    static const char kHex[] = "0123456789abcdef";
    path = folder + stem;
    for (unsigned char b : random) path += {kHex[b >> 4], kHex[b & 15]};
    // CREATE_NEW fails on any existing name, a link included: nothing already there is opened.
    HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::string WriteIntoFolder(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::string tmp;
  DWORD error = 0;
  HANDLE h = CreateUnique(folder, "." + name + ".", tmp, error);
  if (h == INVALID_HANDLE_VALUE) {
    return "не удалось создать файл в папке публикации " + folder + ": " + SystemErrorText(ErrnoOf(error));
  }
  size_t done = 0;
  while (done < bytes.size() && error == 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr)) error = GetLastError();
    done += n;
  }
  if (error == 0 && !FlushFileBuffers(h)) error = GetLastError();
  CloseHandle(h);
  if (error == 0 && !MoveFileExW(WidePath(tmp).c_str(), WidePath(folder + name).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != 0) {
    DeleteFileW(WidePath(tmp).c_str());
    return "не удалось записать файл " + folder + name + ": " + SystemErrorText(ErrnoOf(error));
  }
  return {};
}

bool FolderTakesFiles(const std::string& folder) {
  std::string probe;
  DWORD error = 0;
  HANDLE h = CreateUnique(folder, ".varsel-wis2-probe-", probe, error);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  DeleteFileW(WidePath(probe).c_str());
  return true;
}

bool FileReadable(const std::string& path) {
  if (!FileExists(path)) return false;
  HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::string NetrcFilePath() {
  auto env = [](const wchar_t* name) -> std::string {
    const wchar_t* v = _wgetenv(name);
    if (!v || !*v) return std::string();
    const std::u8string utf8 = std::filesystem::path(v).u8string();
    return std::string(utf8.begin(), utf8.end());
  };
  std::string home = env(L"HOME");
  if (home.empty()) home = env(L"USERPROFILE");
  if (home.empty()) return {};
  if (home.back() != '\\' && home.back() != '/') home += '\\';
  if (!FileExists(home + ".netrc") && FileExists(home + "_netrc")) return home + "_netrc";
  return home + ".netrc";
}

#else

std::string WriteIntoFolder(const std::string& folder, const std::string& name, const std::string& bytes) {
  // mkstemp opens with O_CREAT|O_EXCL, so no existing file or link is followed.
  std::string tmp = folder + "." + name + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    int e = errno;
    return "не удалось создать файл в папке публикации " + folder + ": " + SystemErrorText(e);
  }
  int e = 0;
  ::fchmod(fd, 0644);  // the web server usually reads as another user
  size_t done = 0;
  while (done < bytes.size() && e == 0) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) e = errno;
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && ::rename(tmp.c_str(), (folder + name).c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlink(tmp.c_str());
    return "не удалось записать файл " + folder + name + ": " + SystemErrorText(e);
  }
  return {};
}

bool FolderTakesFiles(const std::string& folder) {
  std::string probe = folder + ".varsel-wis2-probe-XXXXXX";
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

bool FileReadable(const std::string& path) { return FileExists(path) && ::access(path.c_str(), R_OK) == 0; }

std::string NetrcFilePath() {
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return home.empty() ? std::string() : home + "/.netrc";
}

#endif

}  // namespace varsel
