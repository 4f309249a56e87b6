// The initialization file: parsing by the private-profile rules, typed reads and in-place writes.
#include "util/inifile.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "util/error.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {
namespace {

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}


}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  if (!FileExists(path_)) return;
  std::string data;
  try {
    data = ReadWholeFile(path_);
  } catch (const VarselError&) {
    return;
  }
  Parse(std::move(data));
}

IniFile IniFile::FromBytes(const std::string& bytes, std::string path) {
  IniFile ini;
  ini.path_ = std::move(path);
  ini.Parse(bytes);
  return ini;
}

void IniFile::Parse(std::string data) {
  exists_ = true;
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bom_ = data.substr(0, 3);
    data.erase(0, 3);
  }
  size_t pos = 0;
  while (pos < data.size()) {
    size_t e = data.find_first_of("\r\n", pos);
    Line line;
    if (e == std::string::npos) {
      line.text = data.substr(pos);
      pos = data.size();
    } else {
      line.text = data.substr(pos, e - pos);
      if (data[e] == '\r' && e + 1 < data.size() && data[e + 1] == '\n') {
        line.end = "\r\n";
        pos = e + 2;
      } else {
        line.end = data.substr(e, 1);
        pos = e + 1;
      }
    }
    lines_.push_back(std::move(line));
  }
}

bool IniFile::IsSectionLine(const std::string& text, std::string* name) {
  std::string t = TrimBlanks(text);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  if (name) *name = TrimBlanks(t.substr(1, close - 1));
  return true;
}

bool IniFile::KeyOf(const std::string& text, std::string* key, std::string* value) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  if (key) *key = TrimBlanks(text.substr(0, eq));
  if (value) *value = text.substr(eq + 1);
  return true;
}

long IniFile::FindSection(const std::string& section) const {
  std::string name;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (IsSectionLine(lines_[i].text, &name) && SameTextAscii(name, section)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

long IniFile::FindKey(long sectionLine, const std::string& key) const {
  std::string k;
  for (size_t i = static_cast<size_t>(sectionLine) + 1; i < lines_.size(); ++i) {
    if (IsSectionLine(lines_[i].text, nullptr)) break;
    if (KeyOf(lines_[i].text, &k, nullptr) && !k.empty() && SameTextAscii(k, key)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  long s = FindSection(section);
  if (s < 0) return def;
  long k = FindKey(s, key);
  if (k < 0) return def;
  std::string value;
  KeyOf(lines_[static_cast<size_t>(k)].text, nullptr, &value);
  value = TrimBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  if (value.size() > kMaxValue) value.resize(kMaxValue);
  return value;
}

bool IniFile::ParseInteger(const std::string& raw, long long& out) {
  std::string t = TrimBlanks(raw);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[i] == '+' || t[i] == '-') {
    neg = t[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    int d;
    char c = t[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Values are 32-bit integers in the files' tools; hexadecimal may fill the unsigned range.
    if (v > (base == 16 ? 0xFFFFFFFFLL : 2147483648LL)) return false;
  }
  if (base == 16 && v > 0x7FFFFFFFLL) v -= 0x100000000LL;  // "$FFFFFFFF" is -1
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  out = v;
  return true;
}

bool IniFile::ParseFloat(const std::string& raw, double& out) {
  std::string t = TrimBlanks(raw);
  if (t.empty()) return false;
  // Only digits, sign, "." and an exponent: no hexadecimal floats, "inf" or "nan".
  for (char c : t) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) {
      return false;
    }
  }
  // The decimal separator is "." whatever the desktop's regional settings: a Qt window
  // switches the process to the desktop locale, where strtod would stop at "59.95".
  const char* b = t.c_str();
  const char* e = b + t.size();
  if (*b == '+' && e - b > 1 && *(b + 1) != '-' && *(b + 1) != '+') ++b;
  double v = 0;
  auto [end, ec] = std::from_chars(b, e, v, std::chars_format::general);
  if (ec != std::errc() || end != e) return false;
  out = v;
  return true;
}

long long IniFile::ReadInteger(const std::string& section, const std::string& key,
                               long long def) const {
  long long v;
  return ParseInteger(ReadString(section, key, ""), v) ? v : def;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  double v;
  return ParseFloat(ReadString(section, key, ""), v) ? v : def;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  std::string eol = "\r\n";
  for (const Line& l : lines_) {
    if (!l.end.empty()) {
      eol = l.end;
      break;
    }
  }
  long s = FindSection(section);
  if (s < 0) {
    if (!lines_.empty() && lines_.back().end.empty() && !lines_.back().text.empty()) {
      lines_.back().end = eol;
    } else if (!lines_.empty() && lines_.back().end.empty()) {
      lines_.pop_back();
    }
    lines_.push_back({"[" + section + "]", eol});
    lines_.push_back({key + "=" + value, eol});
    return;
  }
  long k = FindKey(s, key);
  if (k >= 0) {
    Line& l = lines_[static_cast<size_t>(k)];
    size_t eq = l.text.find('=');
    l.text = l.text.substr(0, eq + 1) + value;
    return;
  }
  // New key at the end of the section, before any blank lines that separate it from the next.
  size_t insert = static_cast<size_t>(s) + 1;
  for (size_t i = insert; i < lines_.size(); ++i) {
    if (IsSectionLine(lines_[i].text, nullptr)) break;
    if (!TrimBlanks(lines_[i].text).empty()) insert = i + 1;
  }
  if (insert > 0 && lines_[insert - 1].end.empty()) lines_[insert - 1].end = eol;
  lines_.insert(lines_.begin() + static_cast<long>(insert), Line{key + "=" + value, eol});
}

void IniFile::Save() const {
  std::string data = bom_;
  for (const Line& l : lines_) data += l.text + l.end;
  AtomicWriteFile(path_, data);
}

}  // namespace varsel
