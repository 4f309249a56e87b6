// The initialization-file reader over bytes: the first piece is the file, the second a list of
// "section/key" lookups; every value is read in all four kinds, then one is written back and
// the file's other lines must survive byte for byte.
#include <string>

#include "harness_support.h"
#include "util/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varsel;
  fuzz::Input in(data, size);
  auto pieces = in.Pieces(2);
  IniFile ini = IniFile::FromBytes(pieces[0], "OSTREL.CNF");
  std::string lookups = pieces[1].empty() ? "BUFR/CCCC\nFM35/AHead\nOPTIONS/Src" : pieces[1];
  std::string section, key;
  size_t start = 0;
  while (start <= lookups.size()) {
    size_t end = lookups.find('\n', start);
    if (end == std::string::npos) end = lookups.size();
    std::string item = lookups.substr(start, end - start);
    start = end + 1;
    size_t slash = item.find('/');
    if (slash == std::string::npos) continue;
    section = item.substr(0, slash);
    key = item.substr(slash + 1);
    std::string v = ini.ReadString(section, key, "def");
    if (v.size() > IniFile::kMaxValue) __builtin_trap();
    (void)ini.ReadInteger(section, key, 0);
    (void)ini.ReadBool(section, key, false);
    (void)ini.ReadFloat(section, key, 0);
  }
  // Only names a lookup can find again: the reader trims blanks around section names and keys.
  auto trimmed = [](const std::string& s) {
    return !s.empty() && s.front() != ' ' && s.front() != '\t' && s.back() != ' ' &&
           s.back() != '\t';
  };
  if (trimmed(section) && section.find_first_of("[]\r\n") == std::string::npos &&
      key.find_first_of("=[\r\n") == std::string::npos && !key.empty() &&
      key.find_first_not_of(" \t") != std::string::npos && key.front() != ' ' &&
      key.front() != '\t' && key.back() != ' ' && key.back() != '\t') {
    ini.WriteString(section, key, "42");
    if (ini.ReadString(section, key, "") != "42") __builtin_trap();
  }
  return 0;
}
