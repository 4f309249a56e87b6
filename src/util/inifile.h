// Initialization files (OSTREL.CNF, ASCVAR.CNF) read and written by the private-profile rules:
// names matched without case, blanks and one pair of quotes dropped, values cut at 2047
// characters; a write changes one value in place and keeps every other line byte for byte.
#pragma once

#include <string>
#include <vector>

namespace varsel {

class IniFile {
 public:
  static constexpr size_t kMaxValue = 2047;

  // A missing or unreadable file reads as empty: every key then takes its default.
  explicit IniFile(std::string path);
  // The file's bytes already in memory; `path` is where Save() would write them.
  static IniFile FromBytes(const std::string& bytes, std::string path);

  const std::string& path() const { return path_; }
  bool exists() const { return exists_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // Decimal with optional sign, or hexadecimal after "0x", "0X" or "$"; anything else gives `def`.
  long long ReadInteger(const std::string& section, const std::string& key, long long def) const;
  // An integer: 0 false, anything else true; text that is no integer gives `def`.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  // Decimal with "." and an optional exponent; empty or invalid text gives `def`.
  double ReadFloat(const std::string& section, const std::string& key, double def) const;

  // Changes the value in memory; Save() writes the file.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Writes a temporary file beside the old one and renames it over it, so a failed write
  // never loses the old file. Raises an input/output error with a Russian text on failure.
  void Save() const;

  // Integer parsing as the files use it; false when `text` is no integer.
  static bool ParseInteger(const std::string& text, long long& out);
  static bool ParseFloat(const std::string& text, double& out);

 private:
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", "\r" or "" (last line without end)
  };
  // Index of the section line, or -1.
  long FindSection(const std::string& section) const;
  // Index of the key line within the section starting after `sectionLine`, or -1.
  long FindKey(long sectionLine, const std::string& key) const;
  static bool IsSectionLine(const std::string& text, std::string* name);
  static bool KeyOf(const std::string& text, std::string* key, std::string* value);

  IniFile() = default;
  void Parse(std::string data);

  std::string path_;
  bool exists_ = false;
  std::string bom_;
  std::vector<Line> lines_;
};

}  // namespace varsel
