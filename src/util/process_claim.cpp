// Process claims: the host name, the process id and the process's start, read from /proc on
// Linux and from GetProcessTimes on Windows.
#include "util/process_claim.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace varsel {
namespace {

std::string HostName() {
#ifdef _WIN32
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &n)) return "?";
  std::string out;
  for (DWORD i = 0; i < n; ++i) out += name[i] < 0x80 ? static_cast<char>(name[i]) : '_';
  return out;
#else
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "?";
  std::string out(name);
  for (char& c : out) {
    if (c == '/') c = '_';
  }
  return out;
#endif
}

// The process's start in the system's own units; 0 when it cannot be read (it no longer runs).
unsigned long long StartOf(unsigned long pid) {
#ifdef _WIN32
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return 0;
  FILETIME created, exited, kernel, user;
  DWORD code = 0;
  unsigned long long start = 0;
  if (GetExitCodeProcess(h, &code) && code == STILL_ACTIVE &&
      GetProcessTimes(h, &created, &exited, &kernel, &user)) {
    start = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  }
  CloseHandle(h);
  return start;
#else
  // Field 22 of /proc/<pid>/stat, counted after the command name in parentheses (which may
  // itself hold spaces and parentheses). A zombie counts as ended.
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return 0;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  unsigned long long start = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 3 && (field == "Z" || field == "X")) return 0;
    if (i == 22) std::from_chars(field.data(), field.data() + field.size(), start);
  }
  return start;
#endif
}

unsigned long OwnPid() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

}  // namespace

const std::string& ProcessClaim() {
  static const std::string claim = HostName() + "/" + std::to_string(OwnPid()) + "/" +
                                   std::to_string(StartOf(OwnPid()));
  return claim;
}

ClaimState StateOfClaim(const std::string& claim) {
  const size_t a = claim.find('/');
  const size_t b = a == std::string::npos ? a : claim.find('/', a + 1);
  if (b == std::string::npos) return ClaimState::Unknown;
  static const std::string host = HostName();
  if (std::string_view(claim).substr(0, a) != host) return ClaimState::Unknown;
  unsigned long pid = 0;
  unsigned long long start = 0;
  const char* p = claim.data();
  if (std::from_chars(p + a + 1, p + b, pid).ec != std::errc() ||
      std::from_chars(p + b + 1, p + claim.size(), start).ec != std::errc()) {
    return ClaimState::Unknown;
  }
  const unsigned long long now = StartOf(pid);
  return now != 0 && now == start ? ClaimState::Alive : ClaimState::Dead;
}

}  // namespace varsel
