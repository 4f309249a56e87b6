// Entry of varsel-batch: hands the command line to the batch runner.
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "util/user_folders.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::ios::sync_with_stdio(false);
  int status = varsel::RunBatch(args, varsel::RunningExecutablePath(argc > 0 ? argv[0] : ""),
                                std::cout, std::cerr);
  std::cout.flush();
  return std::cout ? status : 1;
}
