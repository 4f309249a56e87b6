// Decodes BUFR messages through ecCodes' bufr_dump and bufr_filter for the tests.
#include "support/bufr_decode.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "support/test_support.h"

namespace varsel::test {
namespace {

constexpr std::string_view kCrCrLf = "\r\r\n";
// ecCodes prints a missing value read as a double as -1e+100.
constexpr double kEccodesMissing = -1e100;

std::string Quote(const std::string& path) {
  std::string q = "'";
  for (char c : path) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

void RequireTools() {
  int status = 0;
  RunCommand("command -v bufr_dump >/dev/null 2>&1 && command -v bufr_filter >/dev/null 2>&1",
             &status);
  if (status != 0) {
    throw std::runtime_error(
        "bufr_dump / bufr_filter not found: install libeccodes-tools (./test does)");
  }
}

std::string StripRank(const std::string& key) {
  if (key.size() > 2 && key[0] == '#') {
    size_t end = key.find('#', 1);
    if (end != std::string::npos) return key.substr(end + 1);
  }
  return key;
}

std::optional<double> ParseNumber(const std::string& text) {
  if (text == "MISSING") return std::nullopt;
  // from_chars: strtod would follow the process locale and stop at the "." under ru_RU.
  double v = 0;
  const char* first = text.data();
  if (!text.empty() && text[0] == '+') ++first;
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw std::runtime_error("not a number in ecCodes output: " + text);
  }
  if (v <= kEccodesMissing) return std::nullopt;
  return v;
}

std::string TrimSpaces(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

struct PlainKey {
  std::string rankedKey;  // as printed, "#2#pressure" or "pressure"
  std::string value;      // raw text after "="
};

// Lines of `bufr_dump -p`; an array value "{ a, b," may continue on the following lines.
std::vector<PlainKey> ParsePlainDump(const std::string& out) {
  std::vector<PlainKey> keys;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    if (nl == std::string::npos) nl = out.size();
    std::string line = out.substr(pos, nl - pos);
    pos = nl + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    PlainKey k{TrimSpaces(std::string_view(line).substr(0, eq)),
               TrimSpaces(std::string_view(line).substr(eq + 1))};
    if (!k.value.empty() && k.value[0] == '{') {
      while (k.value.find('}') == std::string::npos && pos < out.size()) {
        nl = out.find('\n', pos);
        if (nl == std::string::npos) nl = out.size();
        k.value += " " + TrimSpaces(std::string_view(out).substr(pos, nl - pos));
        pos = nl + 1;
      }
    }
    keys.push_back(std::move(k));
  }
  return keys;
}

std::vector<std::optional<double>> ParseArray(const std::string& value) {
  std::vector<std::optional<double>> items;
  std::string inner = value.substr(1, value.find('}') - 1);
  size_t pos = 0;
  while (pos <= inner.size()) {
    size_t comma = inner.find(',', pos);
    if (comma == std::string::npos) comma = inner.size();
    std::string item = TrimSpaces(std::string_view(inner).substr(pos, comma - pos));
    if (!item.empty()) items.push_back(ParseNumber(item));
    pos = comma + 1;
  }
  return items;
}

std::string RunChecked(const std::string& command, const std::string& errFile,
                       std::string& diagnostics) {
  int status = 0;
  std::string out = RunCommand(command + " 2>" + Quote(errFile), &status);
  std::string err;
  try {
    err = ReadBytes(errFile);
  } catch (const std::exception&) {
  }
  diagnostics += err;
  if (status != 0) {
    throw std::runtime_error("ecCodes failed (status " + std::to_string(status) + "): " +
                             command + "\n" + err);
  }
  return out;
}

}  // namespace

std::optional<double> DecodedBufr::Get(const std::string& key, size_t rank) const {
  auto it = values.find(key);
  if (it == values.end()) throw std::out_of_range("no key " + key + " in the decoded message");
  if (rank >= it->second.size()) {
    throw std::out_of_range("key " + key + " has only " + std::to_string(it->second.size()) +
                            " occurrences, asked for #" + std::to_string(rank + 1));
  }
  return it->second[rank];
}

size_t DecodedBufr::Count(const std::string& key) const {
  auto it = values.find(key);
  return it == values.end() ? 0 : it->second.size();
}

std::vector<DecodedLevel> DecodedBufr::Levels() const {
  const size_t n = Count("pressure");
  std::vector<DecodedLevel> levels(n);
  auto fill = [&](const char* key, std::optional<double> DecodedLevel::*field) {
    if (Count(key) != n) {
      throw std::runtime_error(std::string("key ") + key + " occurs " +
                               std::to_string(Count(key)) + " times for " + std::to_string(n) +
                               " levels");
    }
    for (size_t i = 0; i < n; ++i) levels[i].*field = Get(key, i);
  };
  fill("timePeriod", &DecodedLevel::timePeriod);
  fill("extendedVerticalSoundingSignificance", &DecodedLevel::significance);
  fill("pressure", &DecodedLevel::pressure);
  fill("nonCoordinateGeopotentialHeight", &DecodedLevel::geopotentialHeight);
  fill("latitudeDisplacement", &DecodedLevel::latitudeDisplacement);
  fill("longitudeDisplacement", &DecodedLevel::longitudeDisplacement);
  fill("airTemperature", &DecodedLevel::airTemperature);
  fill("dewpointTemperature", &DecodedLevel::dewpointTemperature);
  fill("windDirection", &DecodedLevel::windDirection);
  fill("windSpeed", &DecodedLevel::windSpeed);
  return levels;
}

BulletinParts SplitBulletin(const std::string& bytes) {
  auto fail = [](const std::string& what) {
    throw std::runtime_error("bulletin envelope: " + what);
  };
  if (bytes.size() < 1 + 3 * 4 + 1) fail("too short");
  if (bytes[0] != '\x01') fail("does not start with SOH");
  if (std::string_view(bytes).substr(1, 3) != kCrCrLf) fail("SOH not followed by CR CR LF");
  const std::string_view tail = std::string_view(bytes).substr(bytes.size() - 4);
  if (tail.substr(0, 3) != kCrCrLf || tail[3] != '\x03') fail("does not end with CR CR LF ETX");
  BulletinParts parts;
  size_t seqEnd = bytes.find(kCrCrLf, 4);
  if (seqEnd == std::string::npos) fail("no CR CR LF after the sequence number");
  parts.seqNum = bytes.substr(4, seqEnd - 4);
  size_t headStart = seqEnd + 3;
  size_t headEnd = bytes.find(kCrCrLf, headStart);
  if (headEnd == std::string::npos) fail("no CR CR LF after the heading");
  parts.heading = bytes.substr(headStart, headEnd - headStart);
  size_t msgStart = headEnd + 3;
  if (msgStart > bytes.size() - 4) fail("no message");
  parts.message = bytes.substr(msgStart, bytes.size() - 4 - msgStart);
  if (parts.message.size() < 8 || parts.message.compare(0, 4, "BUFR") != 0) {
    fail("the message does not start with BUFR");
  }
  if (parts.message.compare(parts.message.size() - 4, 4, "7777") != 0) {
    fail("the message does not end with 7777");
  }
  const auto u = [&](size_t i) { return static_cast<unsigned char>(parts.message[i]); };
  const size_t declared = (size_t{u(4)} << 16) | (size_t{u(5)} << 8) | u(6);
  if (declared != parts.message.size()) {
    fail("message length field " + std::to_string(declared) + " but " +
         std::to_string(parts.message.size()) + " octets between heading and trailer");
  }
  return parts;
}

DecodedBufr DecodeBufrMessage(const std::string& message) {
  RequireTools();
  TempDir dir;
  const std::string msgFile = dir / "message.bufr";
  const std::string errFile = dir / "stderr.txt";
  WriteBytes(msgFile, message);

  DecodedBufr decoded;
  const std::string plain =
      RunChecked("bufr_dump -p " + Quote(msgFile), errFile, decoded.diagnostics);

  // Numeric keys are read again at full precision: one rule per key name, which prints every
  // occurrence of the key in order (missing ones as -1e+100). Arrays and texts come from the
  // dump itself.
  std::vector<std::string> precise;  // key names, in order of first appearance
  std::set<std::string> arrays;
  for (const PlainKey& k : ParsePlainDump(plain)) {
    const std::string key = StripRank(k.rankedKey);
    if (!k.value.empty() && k.value[0] == '"') {
      decoded.texts[key].push_back(k.value.substr(1, k.value.size() - 2));
      continue;
    }
    auto& vec = decoded.values[key];
    if (!k.value.empty() && k.value[0] == '{') {
      for (auto& v : ParseArray(k.value)) vec.push_back(v);
      arrays.insert(key);
      continue;
    }
    vec.push_back(ParseNumber(k.value));
    // A key that is missing everywhere (a text element among them) needs no second look.
    if (vec.back() && std::find(precise.begin(), precise.end(), key) == precise.end()) {
      precise.push_back(key);
    }
  }
  std::erase_if(precise, [&](const std::string& key) { return arrays.count(key) != 0; });
  static const char* const kLengths[] = {"totalLength", "section1Length", "section3Length",
                                         "section4Length", "section5Length"};
  // Each key's block starts with a marker line, then one value per line ("!1"), so that
  // ecCodes' own line wrapping of long lists does not matter.
  std::string rules = "set unpack=1;\n";
  for (const std::string& key : precise) {
    rules += "print \"@ " + key + "\";\nprint \"[" + key + "!1:d%.17g]\";\n";
  }
  for (const char* len : kLengths) {
    rules += std::string("print \"@ ") + len + "\";\nprint \"[" + len + "]\";\n";
  }
  const std::string rulesFile = dir / "rules.txt";
  WriteBytes(rulesFile, rules);
  const std::string exact = RunChecked(
      "bufr_filter " + Quote(rulesFile) + " " + Quote(msgFile), errFile, decoded.diagnostics);

  std::map<std::string, std::vector<std::optional<double>>> printed;
  std::string current;
  for (size_t pos = 0; pos < exact.size();) {
    size_t nl = exact.find('\n', pos);
    if (nl == std::string::npos) nl = exact.size();
    const std::string line = TrimSpaces(std::string_view(exact).substr(pos, nl - pos));
    pos = nl + 1;
    if (line.rfind("@ ", 0) == 0) {
      current = line.substr(2);
      printed[current];
    } else if (!line.empty()) {
      if (current.empty()) throw std::runtime_error("bufr_filter printed before a key: " + line);
      printed[current].push_back(ParseNumber(line));
    }
  }
  for (const std::string& key : precise) {
    auto& vec = decoded.values[key];
    const auto& got = printed[key];
    if (got.size() != vec.size()) {
      throw std::runtime_error("bufr_filter printed " + std::to_string(got.size()) +
                               " values of " + key + ", bufr_dump " + std::to_string(vec.size()));
    }
    vec = got;
  }
  for (const char* len : kLengths) {
    if (printed[len].size() != 1) throw std::runtime_error(std::string("no value of ") + len);
    decoded.values[len] = printed[len];
  }
  return decoded;
}

DecodedBulletin DecodeBulletinFile(const std::string& path) {
  DecodedBulletin d;
  d.parts = SplitBulletin(ReadBytes(path));
  d.bufr = DecodeBufrMessage(d.parts.message);
  return d;
}

}  // namespace varsel::test
