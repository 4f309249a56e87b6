#include "util/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace varsel {

std::string UserConfigFolder() {
#ifdef _WIN32
  return {};
#else
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  std::filesystem::path folder = base / "varsel";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // unwritable: the start-up reads defaults
  std::string s = folder.string();
  if (s.back() != '/') s += '/';
  return s;
#endif
}

std::string RunningExecutablePath(const std::string& argv0) {
#ifndef _WIN32
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self.string();
#endif
  return argv0;
}

}  // namespace varsel
