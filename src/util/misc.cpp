// Small routines over Windows-1251 texts: file-name parts, trimming, searching, padding.
#include "util/misc.h"


namespace varsel {

size_t LastPos(std::string_view what, std::string_view text) {
  size_t total = 0;
  std::string_view rest = text;
  bool found = false;
  while (!what.empty()) {
    size_t p = rest.find(what);
    if (p == std::string_view::npos) break;
    found = true;
    total += p + 1;
    rest = rest.substr(p + 1);
  }
  return found ? total : text.size() + 1;
}

size_t LastCharPos(char c, std::string_view text) {
  for (size_t i = text.size(); i > 0; --i) {
    if (text[i - 1] == c) return i;
  }
  return 0;
}

std::string FileNamePart(std::string_view path, bool colon) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '\\' || c == '/' || (colon && c == ':')) start = i + 1;
  }
  return std::string(path.substr(start));
}

std::string FolderPart(std::string_view path) {
  size_t n = path.size();
  while (n > 0 && path[n - 1] != '/' && path[n - 1] != '\\') --n;
  return std::string(path.substr(0, n));
}

std::string BaseFileName(std::string_view path) {
  std::string name = FileNamePart(path, true);
  size_t p = LastPos(".", name);
  name.erase(p - 1);
  return name;
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  std::string name = FileNamePart(path, false);
  std::string folder(path.substr(0, path.size() - name.size()));
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return folder + name + std::string(ext);
}

std::string ZeroPadInt(unsigned long long value, unsigned width) {
  std::string s = std::to_string(value);
  if (s.size() > width) return std::string(width, '/');
  return std::string(width - s.size(), '0') + s;
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 32) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(0, e));
}

std::string Trim(std::string_view s) { return std::string(TrimmedView(s)); }

std::string_view TrimmedView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace varsel
