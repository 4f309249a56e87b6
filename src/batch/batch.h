// varsel-batch: the products of the window's seven buttons without a window, for stations
// that make and deliver them by script right after the ascent.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace varsel {

// Runs one command line (arguments after the program name). stdout gets exactly the composed
// Windows-1251 bytes (or the bulletin file's path); stderr gets every message as one UTF-8
// line. Returns the exit status: 0 done, 1 refused or failed, 2 wrong usage.
int RunBatch(const std::vector<std::string>& args, const std::string& executablePath,
             std::ostream& out, std::ostream& err);

// The usage text, in Russian and English.
const char* BatchUsage();

}  // namespace varsel
