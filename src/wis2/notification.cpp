// The WIS2 notification of a bulletin built as JSON, and its pieces: the data id, the times,
// the SHA-512 value and the message id.
#include "wis2/notification.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "util/error.h"
#include "util/misc.h"

namespace varsel {
namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

bool IsBBB(std::string_view s) { return s.size() == 3 && IsUpper(s[0]) && IsUpper(s[1]) && IsUpper(s[2]); }

std::vector<std::string_view> SplitUnderscore(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find('_', start);
    parts.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

// The heading part of "A_<TTAAiiCCCCYYGGgg[BBB]>_...": 16 characters, then the indicator.
constexpr size_t kHeadingLength = 16;

std::string_view BBBOf(std::string_view heading) {
  return heading.size() == kHeadingLength + 3 && IsBBB(heading.substr(kHeadingLength))
             ? heading.substr(kHeadingLength)
             : std::string_view();
}

bool IsTimeStamp(std::string_view s) {
  if (s.size() != 14) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The file name as a path segment of a URL: everything but the unreserved characters escaped.
std::string UrlSegment(std::string_view name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

}  // namespace

std::string Wis2DataName(std::string_view fileName) {
  std::vector<std::string_view> parts = SplitUnderscore(fileName);
  if (parts.size() < 3 || parts[0] != "A") return std::string(fileName);
  std::string out = "A_";
  std::string_view heading = parts[1];
  if (!BBBOf(heading).empty()) heading.remove_suffix(3);
  out += heading;
  for (size_t i = 2; i < parts.size(); ++i) {
    // Long form: A_<heading>_C_<CCCC>_<YYYYMMDDhhmmss>_<station>.bin; the time is when the
    // file was made, which differs between a bulletin and its correction.
    if (i == 4 && parts[2] == "C" && parts.size() >= 6 && IsTimeStamp(parts[4])) continue;
    out += '_';
    out += parts[i];
  }
  return out;
}

std::string Wis2DataId(const std::string& centreId, std::string_view fileName) {
  return centreId + "/data/core/weather/surface-based-observations/temp/" + Wis2DataName(fileName);
}

bool IsCorrectionFileName(std::string_view fileName) {
  std::vector<std::string_view> parts = SplitUnderscore(fileName);
  if (parts.size() < 3 || parts[0] != "A") return false;
  return BBBOf(parts[1]).substr(0, 2) == "CC";
}

namespace {

bool IsTTAAii(std::string_view s) {
  return s.size() == 6 && IsUpper(s[0]) && IsUpper(s[1]) && IsUpper(s[2]) && IsUpper(s[3]) &&
         s[4] >= '0' && s[4] <= '9' && s[5] >= '0' && s[5] <= '9';
}

bool IsCCCC(std::string_view s) {
  return s.size() == 4 && IsUpper(s[0]) && IsUpper(s[1]) && IsUpper(s[2]) && IsUpper(s[3]);
}

// "TTAAii CCCC …" at the start of `line`.
std::optional<GtsHeading> HeadingOfLine(std::string_view line) {
  if (line.size() < 11 || line[6] != ' ') return std::nullopt;
  std::string_view tt = line.substr(0, 6), cccc = line.substr(7, 4);
  if (!IsTTAAii(tt) || !IsCCCC(cccc) || (line.size() > 11 && line[11] != ' ')) return std::nullopt;
  return GtsHeading{std::string(tt), std::string(cccc)};
}

}  // namespace

std::optional<GtsHeading> GtsHeadingOf(std::string_view bytes, std::string_view fileName) {
  constexpr std::string_view kEnd = "\r\r\n";
  if (bytes.substr(0, 4) == "\x01\r\r\n") {
    const size_t seqEnd = bytes.find(kEnd, 4);
    if (seqEnd != std::string_view::npos && seqEnd <= 4 + 5) {
      const size_t lineStart = seqEnd + kEnd.size();
      const size_t lineEnd = bytes.find(kEnd, lineStart);
      if (lineEnd != std::string_view::npos) {
        if (auto h = HeadingOfLine(bytes.substr(lineStart, lineEnd - lineStart))) return h;
      }
    }
  }
  std::vector<std::string_view> parts = SplitUnderscore(fileName);
  if (parts.size() >= 3 && parts[0] == "A" && parts[1].size() >= kHeadingLength) {
    std::string_view tt = parts[1].substr(0, 6), cccc = parts[1].substr(6, 4);
    if (IsTTAAii(tt) && IsCCCC(cccc)) return GtsHeading{std::string(tt), std::string(cccc)};
  }
  return std::nullopt;
}

std::string Rfc3339Utc(DateTime t) {
  DateParts d = DecodeDateTime(t);
  return ZeroPadInt(d.year, 4) + "-" + ZeroPadInt(d.month, 2) + "-" + ZeroPadInt(d.day, 2) + "T" +
         ZeroPadInt(d.hour, 2) + ":" + ZeroPadInt(d.minute, 2) + ":" + ZeroPadInt(d.second, 2) + "Z";
}

std::string Sha512Base64(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &mdLen, EVP_sha512(), nullptr) != 1) {
    Raise(ErrorKind::Publication, "SHA-512 недоступен", "libcrypto");
  }
  std::string out(4 * ((mdLen + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), md, static_cast<int>(mdLen));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string NewUuid4() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) Raise(ErrorKind::Publication, "нет случайных чисел для UUID", "libcrypto");
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

std::string BuildWis2Notification(const Wis2Settings& settings, const Wis2Bulletin& bulletin,
                                  std::string_view fileBytes, const std::string& id,
                                  DateTime pubTime) {
  using Json = nlohmann::ordered_json;
  const std::string name = FileNamePart(bulletin.path, false);

  Json coordinates = Json::array({bulletin.longitude, bulletin.latitude});
  if (bulletin.height) coordinates.push_back(*bulletin.height);

  Json msg;
  msg["id"] = id;
  msg["conformsTo"] = Json::array({"http://wis.wmo.int/spec/wnm/1/conf/core"});
  msg["type"] = "Feature";
  msg["geometry"] = {{"type", "Point"}, {"coordinates", coordinates}};
  msg["properties"] = {
      {"data_id", Wis2DataId(settings.centreId, name)},
      {"metadata_id", settings.metadataId},
      {"pubtime", Rfc3339Utc(pubTime)},
      {"datetime", Rfc3339Utc(bulletin.obsTime)},
      {"integrity", {{"method", "sha512"}, {"value", Sha512Base64(fileBytes)}}},
  };
  if (std::optional<GtsHeading> heading = GtsHeadingOf(fileBytes, name)) {
    msg["properties"]["gts"] = {{"ttaaii", heading->ttaaii}, {"cccc", heading->cccc}};
  }
  msg["links"] = Json::array({{
      {"href", settings.baseUrl + UrlSegment(name)},
      {"rel", bulletin.correction ? "update" : "canonical"},
      {"type", "application/bufr"},
      {"length", fileBytes.size()},
  }});
  // A file name that is not UTF-8 would make the library throw; its bad bytes become U+FFFD.
  return msg.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace varsel
