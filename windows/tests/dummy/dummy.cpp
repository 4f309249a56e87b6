// Prints "<role> <n>" where n comes back from a second thread through an exception, so a run
// proves the static C++ runtime, winpthreads and unwinding all came along.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

int wmain(int argc, wchar_t**) {
  int n = 0;
  std::thread worker([&] {
    try {
      throw std::runtime_error(std::to_string(argc + 41));
    } catch (const std::exception& e) {
      n = std::stoi(e.what());
    }
  });
  worker.join();
  std::printf("%s %d\n", ROLE, n);
  return 0;
}
