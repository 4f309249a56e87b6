#include "util/fileio.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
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

bool FlushToDisk(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return ::fsync(::fileno(f)) == 0;
#endif
}

bool RenameOver(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::u8path(path), ec);
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(fs::u8path(path), ec);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  if (!in) Raise(ErrorKind::InputOutput, "Не удалось открыть файл " + path, path);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) Raise(ErrorKind::InputOutput, "Ошибка чтения файла " + path, path);
  return ss.str();
}

void AtomicWriteFile(const std::string& path, const std::string& data) {
  static std::atomic<unsigned> counter{0};
  std::string tmp = FolderPart(path) + "." + FileNamePart(path) + ".tmp" +
                    std::to_string(ProcessId()) + "_" + std::to_string(counter++);
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    int e = errno;
    Raise(ErrorKind::InputOutput, "Не удалось записать файл " + path + ": " + std::strerror(e),
          path);
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = FlushToDisk(f) && ok;
  int e = errno;
  ok = (std::fclose(f) == 0) && ok;
  if (ok && !RenameOver(tmp, path)) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    std::remove(tmp.c_str());
    Raise(ErrorKind::InputOutput, "Не удалось записать файл " + path + ": " + std::strerror(e),
          path);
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
