// Golden products of varsel-batch: every batch command on copies of the demo stations and of
// stations made from the tests' complete ascents, compared byte for byte with tests/golden/expected.
// manifest.txt names the stations and the cases; the lines under each case ("  = ...") say what
// that case must produce and are written by `golden_test --regenerate BATCH` (regenerate.sh).
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace varsel::test {
namespace {

const std::string kGoldenDir = std::string(VARSEL_SOURCE_DIR) + "/tests/golden/";
const std::string kManifest = kGoldenDir + "manifest.txt";
const std::string kExpectedDir = kGoldenDir + "expected/";

// Products larger than this are kept as their SHA-256 (the 4,500-level high-resolution
// bulletin); everything smaller is kept whole, so a difference shows its offset.
constexpr size_t kLargestKeptWhole = 32 * 1024;

// ---------------------------------------------------------------------------------------------
// The manifest

struct Setting {
  std::string section, key, value;
};

struct Station {
  std::string name;
  std::string configFolder;  // holds OSTREL.CNF and, when the station has one, ASCVAR.CNF
  std::vector<Setting> settings;
  std::vector<std::pair<std::string, std::string>> files;  // source ("-": empty) -> name in ascents/
};

// One expected product: what ("exit", "stdout", "nnn", "file <path in the station copy>") and
// its value: a number, "empty", "sha256:<hex>" or a file under expected/.
struct Expected {
  std::string what, value;
};

struct Case {
  std::string station, ascent;
  std::vector<Setting> settings;    // SECTION.KEY=VALUE written into this case's copy only
  std::vector<std::string> args;    // the command and its options
  std::vector<Expected> expected;
  std::string line;                 // the case's line in the manifest
  std::string Name() const {
    std::string n = station + "/" + ascent;
    for (const Setting& s : settings) n += " " + s.section + "." + s.key + "=" + s.value;
    for (const std::string& a : args) n += " " + a;
    return n;
  }
  // A name for the case's files under expected/: "send-bufr-ab_bbb_CCA".
  std::string Slug() const {
    std::string s;
    auto add = [&](std::string t) {
      while (!t.empty() && t[0] == '-') t.erase(0, 1);
      if (!s.empty()) s += "_";
      s += t;
    };
    for (const Setting& x : settings) add(x.key + "=" + x.value);
    for (const std::string& a : args) add(a);
    return s;
  }
};

struct Manifest {
  std::vector<std::string> lines;  // as read, for regeneration
  std::map<std::string, Station> stations;
  std::vector<Case> cases;
  std::vector<size_t> caseLine;    // index into lines of each case
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) {
    if (s[0] == '#') break;
    w.push_back(s);
  }
  return w;
}

std::optional<Setting> ParseSetting(const std::string& word) {
  const size_t dot = word.find('.'), eq = word.find('=');
  if (dot == std::string::npos || eq == std::string::npos || dot > eq) return std::nullopt;
  return Setting{word.substr(0, dot), word.substr(dot + 1, eq - dot - 1), word.substr(eq + 1)};
}

Manifest ReadManifest() {
  Manifest m;
  std::istringstream in(ReadBytes(kManifest));
  Station* station = nullptr;
  Case* current = nullptr;
  size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    m.lines.push_back(line);
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    auto bad = [&] {
      throw std::runtime_error("manifest.txt:" + std::to_string(number) + ": cannot read \"" + line + "\"");
    };
    const bool indented = line[0] == ' ';
    if (!indented && w[0] == "station" && w.size() == 3) {
      station = &m.stations[w[1]];
      station->name = w[1];
      station->configFolder = w[2];
      current = nullptr;
    } else if (!indented && w[0] == "case" && w.size() >= 4) {
      if (!m.stations.count(w[1])) bad();
      Case c;
      c.station = w[1];
      c.ascent = w[2];
      c.line = line;
      size_t i = 3;
      for (; i < w.size(); ++i) {
        std::optional<Setting> s = ParseSetting(w[i]);
        if (!s || w[i][0] == '-') break;
        c.settings.push_back(*s);
      }
      c.args.assign(w.begin() + static_cast<long>(i), w.end());
      if (c.args.empty()) bad();
      m.cases.push_back(c);
      m.caseLine.push_back(m.lines.size() - 1);
      current = &m.cases.back();
      station = nullptr;
    } else if (indented && current && w[0] == "=" && w.size() >= 3) {
      Expected e{w[1], w.back()};
      if (w[1] == "file" && w.size() == 4) {
        e.what = "file " + w[2];
      } else if (w.size() != 3) {
        bad();
      }
      current->expected.push_back(e);
    } else if (indented && station && w[0] == "set" && w.size() == 4) {
      station->settings.push_back({w[1], w[2], w[3]});
    } else if (indented && station && w[0] == "file" && w.size() == 3) {
      station->files.emplace_back(w[1], w[2]);
    } else if (indented && station && w[0] == "ascents" && w.size() == 2) {
      // Every file of a demo station's ascents; its day placeholders get fixed dates, so the
      // products never depend on the day the test runs.
      std::vector<std::string> names;
      for (const auto& f : fs::directory_iterator(std::string(VARSEL_SOURCE_DIR) + "/" + w[1])) {
        if (f.is_regular_file()) names.push_back(f.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      for (const std::string& n : names) {
        std::string to = n;
        if (to.rfind("D0-", 0) == 0) to = "14.12.2026-" + to.substr(3);
        if (to.rfind("D1-", 0) == 0) to = "13.12.2026-" + to.substr(3);
        station->files.emplace_back(w[1] + "/" + n, to);
      }
    } else {
      bad();
    }
  }
  return m;
}

// ---------------------------------------------------------------------------------------------
// Bytes

std::string Sha256(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr)) {
    throw std::runtime_error("SHA-256 failed");
  }
  static const char* const kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < n; ++i) {
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 15];
  }
  return hex;
}

// Whether `text` at `pos` has the shape: '9' a digit, 'x' a hex digit, 'A' an
// uppercase letter, 'a' a lowercase letter; any other character stands for itself.
bool Fits(const std::string& text, size_t pos, std::string_view shape) {
  if (pos + shape.size() > text.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const char c = text[pos + i];
    const char s = shape[i];
    const bool ok = s == '9'   ? c >= '0' && c <= '9'
                    : s == 'x' ? (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')
                    : s == 'A' ? c >= 'A' && c <= 'Z'
                    : s == 'a' ? c >= 'a' && c <= 'z'
                               : c == s;
    if (!ok) return false;
  }
  return true;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size())) {
    text.replace(p, from.size(), to);
  }
}

std::string Hex2(unsigned char c) {
  static const char* const kHex = "0123456789ABCDEF";
  return std::string("0x") + kHex[c >> 4] + kHex[c & 15];
}

// Empty when equal, else where and how the two first differ.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  const size_t n = std::min(expected.size(), actual.size());
  size_t i = 0;
  while (i < n && expected[i] == actual[i]) ++i;
  std::string s = "first difference at byte offset " + std::to_string(i);
  if (i < n) {
    s += " (expected " + Hex2(static_cast<unsigned char>(expected[i])) + ", got " +
         Hex2(static_cast<unsigned char>(actual[i])) + ")";
  } else {
    s += " (one is a prefix of the other)";
  }
  return s + "; sizes: expected " + std::to_string(expected.size()) + ", got " +
         std::to_string(actual.size());
}

std::optional<std::string> DecodeBase64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<size_t>(k)];
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else if (pad > 0 || (v[k] = value(c)) < 0) {
        return std::nullopt;
      }
    }
    const unsigned bits = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out += static_cast<char>(bits >> 16);
    if (pad < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(bits & 0xFF);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The station copy

// Sets a key of a Windows-1251 initialization file, keeping every other byte.
void SetKey(std::string& ini, const Setting& s) {
  for (unsigned char c : s.value) {
    if (c >= 0x80) throw std::runtime_error("only ASCII values can be set: " + s.value);
  }
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return t;
  };
  const std::string eol = ini.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<std::string> lines;
  for (size_t p = 0; p < ini.size();) {
    size_t e = ini.find('\n', p);
    if (e == std::string::npos) e = ini.size() - 1;
    lines.push_back(ini.substr(p, e + 1 - p));
    p = e + 1;
  }
  const std::string header = "[" + lower(s.section) + "]";
  const std::string line = s.key + "=" + s.value + eol;
  long insertAt = -1;
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string t = lines[i];
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    if (!t.empty() && t[0] == '[') {
      if (inSection) break;
      inSection = lower(t) == header;
      if (inSection) insertAt = static_cast<long>(i) + 1;
      continue;
    }
    if (!inSection) continue;
    const size_t eq = t.find('=');
    if (eq != std::string::npos && lower(t.substr(0, eq)) == lower(s.key)) {
      lines[i] = line;
      insertAt = -2;
      break;
    }
    if (!t.empty() && t[0] != ';') insertAt = static_cast<long>(i) + 1;
  }
  if (insertAt == -1) {
    if (!ini.empty() && ini.back() != '\n') lines.back() += eol;
    lines.push_back("[" + s.section + "]" + eol);
    lines.push_back(line);
  } else if (insertAt >= 0) {
    lines.insert(lines.begin() + insertAt, line);
  }
  ini.clear();
  for (const std::string& l : lines) ini += l;
}

// Lays out the case's station in `root` (ends in "/"): OSTREL.CNF with the station's folders,
// settings and the case's own, ASCVAR.CNF as the station has it, the ascent files.
void MakeStation(const Station& station, const Case& c, const std::string& root) {
  const std::string source = std::string(VARSEL_SOURCE_DIR) + "/";
  const std::string config = source + station.configFolder + "/";
  std::string ostrel = ReadBytes(config + "OSTREL.CNF");
  std::vector<Setting> settings = {{"OPTIONS", "Src", root + "ascents"},
                                   {"OPTIONS", "SendingBUFRPath", root + "send/"}};
  settings.insert(settings.end(), station.settings.begin(), station.settings.end());
  settings.insert(settings.end(), c.settings.begin(), c.settings.end());
  for (const Setting& s : settings) SetKey(ostrel, s);
  WriteBytes(root + "OSTREL.CNF", ostrel);
  if (fs::exists(config + "ASCVAR.CNF")) WriteBytes(root + "ASCVAR.CNF", ReadBytes(config + "ASCVAR.CNF"));
  fs::create_directories(root + "ascents");
  fs::create_directories(root + "send");
  for (const auto& [from, name] : station.files) {
    WriteBytes(root + "ascents/" + name, from == "-" ? std::string() : ReadBytes(source + from));
  }
}

std::set<std::string> FilesUnder(const std::string& root) {
  std::set<std::string> files;
  for (const auto& f : fs::recursive_directory_iterator(root)) {
    if (f.is_regular_file()) files.insert(fs::relative(f.path(), root).generic_string());
  }
  return files;
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// ---------------------------------------------------------------------------------------------
// Running a case

struct CaseRun {
  std::map<std::string, std::string> products;  // what -> normalised bytes
  std::vector<std::string> faults;              // found while normalising (attachments)
  std::string errors;                           // the program's stderr, for the report
};

// The sequence number ASCVAR.CNF holds after the run, as written there.
std::string NnnAfter(const std::string& root) {
  if (!fs::exists(root + "ASCVAR.CNF")) return "-";
  std::istringstream in(ReadBytes(root + "ASCVAR.CNF"));
  bool bufr = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') bufr = line == "[BUFR]";
    if (bufr && line.rfind("NNN=", 0) == 0) return line.substr(4);
  }
  return "-";
}

// A bulletin's name with its creation time (ShortName=0: "..._C_RUSP_20261216183109_26063.bin")
// as "..._C_RUSP_YYYYMMDDhhmmss_26063.bin"; other names as they are.
std::string WithoutCreationTime(const std::string& name) {
  const size_t c = name.find("_C_");
  if (c == std::string::npos) return name;
  const size_t t = name.find('_', c + 3);
  if (t == std::string::npos || !Fits(name, t, "_99999999999999_")) return name;
  return name.substr(0, t + 1) + "YYYYMMDDhhmmss" + name.substr(t + 15);
}

// The .eml as the outbox client wrote it, with what differs from run to run put in fixed form:
// the Date field, the random part of the Message-ID and of the MIME boundary. Each base64
// attachment becomes one line with its decoded size and SHA-256, after its bytes were compared
// with the bulletin file of the same name; attachments not in canonical 76-column lines stay
// as they are, so the comparison fails on them.
std::string NormalisedMail(std::string eml, const std::map<std::string, std::string>& files,
                           std::vector<std::string>& faults) {
  const size_t headEnd = eml.find("\r\n\r\n");
  for (size_t p = 0; p < headEnd && p != std::string::npos;) {
    const size_t e = eml.find("\r\n", p);
    if (eml.compare(p, 6, "Date: ") == 0 && e - p - 6 == 31 &&
        Fits(eml, p + 6, "Aaa, 99 Aaa 9999 99:99:99 +0000")) {
      eml.replace(p + 6, 31, "<date>");
    } else if (eml.compare(p, 20, "Message-ID: <varsel.") == 0 &&
               Fits(eml, p + 20, "xxxxxxxxxxxxxxxxxxxxxxxx@")) {
      eml.replace(p + 20, 24, "<id>");
    }
    p = eml.find("\r\n", p);
    if (p != std::string::npos) p += 2;
  }
  const std::string mark = "=_varsel_";
  for (size_t p = eml.find(mark); p != std::string::npos; p = eml.find(mark, p + 1)) {
    if (Fits(eml, p + mark.size(), "xxxxxxxxxxxxxxxxxxxxxxxx")) eml.replace(p + mark.size(), 24, "<boundary>");
  }

  const std::string encoded = "Content-Transfer-Encoding: base64\r\n\r\n";
  for (size_t p = eml.find(encoded); p != std::string::npos; p = eml.find(encoded, p + 1)) {
    const size_t start = p + encoded.size();
    size_t end = eml.find("\r\n--" + mark, start);
    if (end == std::string::npos) break;
    if (end >= start + 2 && eml.compare(end - 2, 2, "\r\n") == 0) end -= 2;  // the last line's end
    const std::string block = eml.substr(start, end - start);
    std::string joined;
    bool canonical = true;
    for (size_t q = 0; q <= block.size();) {
      size_t e = block.find("\r\n", q);
      if (e == std::string::npos) e = block.size();
      const size_t len = e - q;
      canonical = canonical && (e == block.size() ? len > 0 && len <= 76 : len == 76);
      joined += block.substr(q, len);
      q = e + 2;
    }
    const std::optional<std::string> bytes = DecodeBase64(joined);
    const size_t nameAt = eml.rfind("filename=\"", p);
    const size_t nameEnd = nameAt == std::string::npos ? nameAt : eml.find('"', nameAt + 10);
    const std::string name = nameEnd == std::string::npos ? "" : eml.substr(nameAt + 10, nameEnd - nameAt - 10);
    if (!bytes) {
      faults.push_back("attachment " + name + " is not base64");
      continue;
    }
    const auto bulletin = files.find("file ascents/" + WithoutCreationTime(name));
    if (bulletin == files.end()) {
      faults.push_back("attachment " + name + " has no bulletin file of that name in the ascents folder");
    } else if (const std::string d = FirstDifference(bulletin->second, *bytes); !d.empty()) {
      faults.push_back("attachment " + name + " is not the bulletin file: " + d);
    }
    if (!canonical) continue;
    const std::string line = "[base64 attachment: " + std::to_string(bytes->size()) + " bytes, sha256 " + Sha256(*bytes) + "]";
    eml.replace(start, end - start, line);
  }
  return eml;
}

CaseRun RunCase(const Station& station, const Case& c, const std::string& batch) {
  TempDir dir;
  const std::string root = dir / "station/";
  MakeStation(station, c, root);
  const std::set<std::string> before = FilesUnder(root);

  std::string command = "cd " + Quoted(root) + " && " + Quoted(batch) + " --home " + Quoted(root);
  for (const std::string& a : c.args) command += " " + Quoted(a);
  command += " " + Quoted(root + "ascents/" + c.ascent + ".info");
  command += " >" + Quoted(dir / "stdout") + " 2>" + Quoted(dir / "stderr");
  int status = -1;
  RunCommand(command, &status);

  CaseRun run;
  run.errors = ReadBytes(dir / "stderr");
  run.products["exit"] = std::to_string(status);
  run.products["nnn"] = NnnAfter(root);
  std::map<std::string, std::string> renamed;  // real name -> name without the creation time
  std::vector<std::string> mails;
  for (const std::string& f : FilesUnder(root)) {
    if (before.count(f) || f.rfind("journal.sqlite", 0) == 0 || f == "ASCVAR.CNF" || f == "ASCVAR.CNF.lock") continue;
    std::string name = f;
    const size_t slash = f.rfind('/');
    if (f.rfind("outbox/", 0) == 0 && Fits(f, 7, "99999999-999999-xxxxxxxx.eml") && f.size() == 7 + 28) {
      name = "outbox/<time>-<random>.eml";
      mails.push_back(f);
    } else if (slash != std::string::npos) {
      const std::string base = f.substr(slash + 1);
      if (WithoutCreationTime(base) != base) renamed[base] = WithoutCreationTime(base);
      name = f.substr(0, slash + 1) + WithoutCreationTime(base);
    }
    if (run.products.count("file " + name)) run.faults.push_back("more than one " + name);
    run.products["file " + name] = ReadBytes(root + f);
  }
  for (const std::string& f : mails) {
    std::string& eml = run.products["file outbox/<time>-<random>.eml"];
    eml = ReadBytes(root + f);
    for (const auto& [real, fixed] : renamed) ReplaceAll(eml, real, fixed);
    eml = NormalisedMail(eml, run.products, run.faults);
  }
  std::string out = ReadBytes(dir / "stdout");
  ReplaceAll(out, root, "<station>/");
  for (const auto& [real, fixed] : renamed) ReplaceAll(out, real, fixed);
  run.products["stdout"] = out;
  return run;
}

std::string BatchProgram() {
  const char* env = std::getenv("VARSEL_GOLDEN_BATCH");
  return env && *env ? env : VARSEL_BATCH_EXE;
}

// Keeps what a failing case produced, for a diff against expected/.
std::string KeepActual(const Case& c, const std::string& what, const std::string& bytes) {
  const char* tmp = std::getenv("TMPDIR");
  std::string name = what;
  for (char& ch : name) {
    if (ch == '/' || ch == ' ' || ch == '<' || ch == '>') ch = '_';
  }
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/golden-actual/" + c.station + "/" +
                           c.ascent + "/" + c.Slug() + "/" + name;
  WriteBytes(path, bytes);
  return path;
}

// ---------------------------------------------------------------------------------------------
// The test

const Manifest& TheManifest() {
  static const Manifest m = ReadManifest();
  return m;
}

class Golden : public ::testing::TestWithParam<size_t> {};

TEST_P(Golden, ProductsAreByteForByteTheGoldenOnes) {
  const Manifest& m = TheManifest();
  const Case& c = m.cases[GetParam()];
  SCOPED_TRACE("case " + c.Name());
  ASSERT_FALSE(c.expected.empty()) << "case " << c.Name() << ": no golden products; run regenerate.sh";
  const CaseRun run = RunCase(m.stations.at(c.station), c, BatchProgram());
  for (const std::string& f : run.faults) ADD_FAILURE() << "case " << c.Name() << ": " << f;

  std::set<std::string> seen;
  for (const Expected& e : c.expected) {
    seen.insert(e.what);
    const auto got = run.products.find(e.what);
    if (got == run.products.end()) {
      ADD_FAILURE() << "case " << c.Name() << ": " << e.what << " was not produced\nstderr:\n" << run.errors;
      continue;
    }
    const std::string& actual = got->second;
    if (e.what == "exit" || e.what == "nnn") {
      EXPECT_EQ(actual, e.value) << "case " << c.Name() << ": " << e.what << "\nstderr:\n" << run.errors;
    } else if (e.value == "empty") {
      EXPECT_EQ(actual, "") << "case " << c.Name() << ": " << e.what << " should be empty; kept in "
                            << KeepActual(c, e.what, actual);
    } else if (e.value.rfind("sha256:", 0) == 0) {
      const std::string digest = Sha256(actual);
      EXPECT_EQ(digest, e.value.substr(7))
          << "case " << c.Name() << ": " << e.what << " (" << actual.size()
          << " bytes) differs from the golden digest; kept in " << KeepActual(c, e.what, actual);
    } else {
      const std::string expected = ReadBytes(kExpectedDir + e.value);
      const std::string d = FirstDifference(expected, actual);
      EXPECT_TRUE(d.empty()) << "case " << c.Name() << ": " << e.what << " differs from expected/"
                             << e.value << ": " << d << "; kept in " << KeepActual(c, e.what, actual);
    }
  }
  for (const auto& [what, bytes] : run.products) {
    if (!seen.count(what)) {
      ADD_FAILURE() << "case " << c.Name() << ": produced " << what << ", which the golden set does not have; kept in "
                    << KeepActual(c, what, bytes);
    }
  }
}

std::vector<size_t> CaseIndices() {
  std::vector<size_t> v(TheManifest().cases.size());
  for (size_t i = 0; i < v.size(); ++i) v[i] = i;
  return v;
}

std::string CaseTestName(const ::testing::TestParamInfo<size_t>& info) {
  std::string n = TheManifest().cases[info.param].Name();
  for (char& ch : n) {
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) ch = '_';
  }
  return n + "_" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Batch, Golden, ::testing::ValuesIn(CaseIndices()), CaseTestName);

// ---------------------------------------------------------------------------------------------
// Regeneration: every case run with another build's varsel-batch; expected/ and the "  = ..."
// lines of the manifest written anew.

int Regenerate(const std::string& batch) {
  const Manifest& m = TheManifest();
  std::map<std::string, std::string> written;  // file under expected/ -> bytes
  std::vector<std::vector<std::string>> results(m.cases.size());
  int failures = 0;
  for (size_t i = 0; i < m.cases.size(); ++i) {
    const Case& c = m.cases[i];
    const CaseRun run = RunCase(m.stations.at(c.station), c, batch);
    for (const std::string& f : run.faults) {
      std::cerr << "case " << c.Name() << ": " << f << "\n";
      ++failures;
    }
    const std::string folder = c.station + "/" + c.ascent + "/";
    for (const auto& [what, bytes] : run.products) {
      std::string value;
      if (what == "exit" || what == "nnn") {
        value = bytes;
      } else if (bytes.empty()) {
        value = "empty";
      } else if (bytes.size() > kLargestKeptWhole) {
        value = "sha256:" + Sha256(bytes);
      } else {
        // Bulletins are kept under their own names, so the same bulletin from a print, a mail
        // and a sending-folder case is one file (unless a setting of the case changed it);
        // mails and printed texts under the case's name.
        const bool bulletin = what.size() > 4 && what.compare(what.size() - 4, 4, ".bin") == 0;
        const std::string base = what.substr(what.rfind('/') + 1);
        value = folder + (bulletin ? base : c.Slug() + (what == "stdout" ? ".txt" : ".eml"));
        if (bulletin && written.count(value) && written.at(value) != bytes) value = folder + c.Slug() + "_" + base;
        const auto [it, fresh] = written.emplace(value, bytes);
        if (!fresh && it->second != bytes) {
          std::cerr << "case " << c.Name() << ": " << what << " differs from " << value << " of an earlier case\n";
          ++failures;
        }
      }
      results[i].push_back("  = " + what + " " + value);
    }
    if (run.products.at("exit") != "0") {
      std::cerr << "case " << c.Name() << " exits with " << run.products.at("exit") << ":\n" << run.errors;
    }
  }
  if (failures) return 1;
  fs::remove_all(kExpectedDir);
  for (const auto& [path, bytes] : written) WriteBytes(kExpectedDir + path, bytes);
  std::string text;
  size_t next = 0;
  for (size_t i = 0; i < m.lines.size(); ++i) {
    const std::vector<std::string> w = Words(m.lines[i]);
    if (!w.empty() && w[0] == "=" && m.lines[i][0] == ' ') continue;
    text += m.lines[i] + "\n";
    if (next < m.caseLine.size() && m.caseLine[next] == i) {
      for (const std::string& r : results[next]) text += r + "\n";
      ++next;
    }
  }
  WriteBytes(kManifest, text);
  std::cout << m.cases.size() << " cases, " << written.size() << " files under " << kExpectedDir << "\n";
  return 0;
}

}  // namespace
}  // namespace varsel::test

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--regenerate") {
    try {
      return varsel::test::Regenerate(argv[2]);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 1;
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
