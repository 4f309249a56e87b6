// Entry of varsel-batch: hands the command line to the batch runner.
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "batch/batch.h"
#include "mail/clients.h"
#include "util/user_folders.h"

namespace {

int Run(const std::vector<std::string>& args, const std::string& argv0) {
  std::ios::sync_with_stdio(false);
  int status = varsel::RunBatch(args, varsel::RunningExecutablePath(argv0), std::cout, std::cerr);
  std::cout.flush();
  return std::cout ? status : 1;
}

}  // namespace

#ifdef _WIN32
// Windows: the arguments come as UTF-16 and are handed on as UTF-8, as paths are everywhere in
// the program. stdout carries the Windows-1251 products byte for byte (no CR added before LF);
// stderr carries UTF-8, which the console shows as such once its code page says so.
int wmain(int argc, wchar_t** argv) {
  // DLLs loaded at run time (the mail client's MAPI32.DLL above all) come from the system
  // folder only, never from the program's folder, where the station's files may lie.
  varsel::LimitDllSearchToSystemFolder();
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, s.data(), n, nullptr, nullptr);
    args.push_back(std::move(s));
  }
  std::string argv0 = args.empty() ? std::string() : args.front();
  if (!args.empty()) args.erase(args.begin());
  return Run(args, argv0);
}
#else
int main(int argc, char** argv) {
  return Run(std::vector<std::string>(argv + 1, argv + argc), argc > 0 ? argv[0] : "");
}
#endif
