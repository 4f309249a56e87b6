// Faults put into a real profile text (".prof" / ".prof.1"), as a wrong hand entry would leave
// them: the columns keep their widths, every other byte stays.
#pragma once

#include <string>

namespace varsel::test {

// The profile `text` with the height (third column) of its level at `pressure` (as written,
// "500.00") raised by `metres`; empty when no level has that pressure.
inline std::string RaiseHeight(std::string text, const std::string& pressure, int metres) {
  const size_t at = text.find(" " + pressure + " ");
  if (at == std::string::npos) return {};
  // "t D H P ...": past the first two fields of the line.
  size_t p = text.rfind('\n', at) + 1;
  for (int field = 0; field < 2; ++field) {
    p = text.find_first_not_of(' ', p);
    p = text.find(' ', p);
  }
  const size_t start = text.find_first_not_of(' ', p);
  const size_t end = text.find(' ', start);
  std::string height = std::to_string(std::stoi(text.substr(start, end - start)) + metres);
  if (height.size() < end - start) height.insert(0, end - start - height.size(), ' ');
  text.replace(start, end - start, height);
  return text;
}

}  // namespace varsel::test
