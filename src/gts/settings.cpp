// The [GTS] section of OSTREL.CNF read and checked: every refusal is told, and the upload is on
// only when there is none.
#include "gts/settings.h"

#include <curl/curl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "util/cp1251.h"
#include "util/misc.h"

namespace varsel {
namespace {

constexpr const char* kSection = "GTS";

std::string Key(const char* key) { return std::string("[GTS] ") + key + ": "; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameTextAscii(s.substr(0, prefix.size()), prefix);
}

bool IsLoopback(const std::string& host) {
  return host == "127.0.0.1" || host == "::1" || SameTextAscii(host, "localhost");
}

std::string WithDelimiter(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string Resolve(const std::string& folder, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  if (path.size() >= 2 && path[0] == '~' && path[1] == '/') return path;  // handled by the caller
  return folder + path;
}

bool Readable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The part of `url`, or empty when it has none; `decode` undoes the percent-encoding.
std::string Part(CURLU* url, CURLUPart part, bool decode) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, decode ? CURLU_URLDECODE : 0) != CURLUE_OK || !value) return {};
  std::string out = value;
  curl_free(value);
  return out;
}

bool Has(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  const bool has = curl_url_get(url, part, &value, 0) == CURLUE_OK && value;
  curl_free(value);
  return has;
}

// The folder goes into the hub's commands (RNFR/RNTO, the SFTP rename) as it is: nothing in it
// may end a command or split its arguments.
bool SafeRemotePath(std::string_view decoded) {
  for (char c : decoded) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

// "ftp://", "ftps://" (explicit TLS on the FTP port) or "sftp://", host, optional port and
// folder; fills protocol, host, port, user and folder; the text of the refusal otherwise.
std::string ParseUrl(const std::string& text, bool allowPlain, GtsSettings& s) {
  const std::string k = Key("URL");
  if (StartsWithNoCase(text, "ftps://")) {
    s.protocol = GtsProtocol::Ftps;
    s.port = 21;
  } else if (StartsWithNoCase(text, "ftp://")) {
    s.protocol = GtsProtocol::Ftp;
    s.port = 21;
  } else if (StartsWithNoCase(text, "sftp://")) {
    s.protocol = GtsProtocol::Sftp;
    s.port = 22;
  } else {
    return k + "адрес узла должен начинаться с ftp://, ftps:// или sftp://.";
  }
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return k + "недопустимый символ в адресе узла.";
  }
  const size_t authority = text.find("://") + 3;
  if (authority >= text.size() || text[authority] == '/') return k + "в адресе нет узла.";
  // Parsed as ftp://: curl would take ftps:// for implicit TLS on port 990.
  const std::string asFtp = s.protocol == GtsProtocol::Ftps ? "ftp" + text.substr(4) : text;
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, asFtp.c_str(), 0) != CURLUE_OK) {
    return k + "неверный адрес узла.";
  }
  if (Has(url.get(), CURLUPART_PASSWORD)) {
    // A password here would sit in clear in a file every operator can read.
    return k + "пароль для узла задаётся только в файле .netrc, не в OSTREL.CNF.";
  }
  if (Has(url.get(), CURLUPART_QUERY) || Has(url.get(), CURLUPART_FRAGMENT) ||
      Has(url.get(), CURLUPART_OPTIONS)) {
    return k + "в адресе узла допускаются только имя, узел, порт и папка.";
  }
  s.user = Part(url.get(), CURLUPART_USER, true);
  s.host = Part(url.get(), CURLUPART_HOST, false);
  if (!s.host.empty() && s.host.front() == '[') s.host = s.host.substr(1, s.host.size() - 2);
  if (s.host.empty()) return k + "в адресе нет узла.";
  const std::string port = Part(url.get(), CURLUPART_PORT, false);
  if (!port.empty()) {
    long long p = 0;
    if (!IniFile::ParseInteger(port, p) || p < 1 || p > 65535) return k + "неверный номер порта.";
    s.port = static_cast<int>(p);
  }
  std::string folder = Part(url.get(), CURLUPART_PATH, false);
  if (folder.empty()) folder = "/";
  folder = WithDelimiter(folder);
  // curl declines to decode a control character: such a folder is refused with the rest.
  char* raw = nullptr;
  const bool decodes = curl_url_get(url.get(), CURLUPART_PATH, &raw, CURLU_URLDECODE) == CURLUE_OK && raw;
  const std::string decoded = decodes ? raw : folder;
  curl_free(raw);
  if (!decodes || !SafeRemotePath(decoded) || decoded.find("/../") != std::string::npos ||
      (decoded.size() >= 3 && decoded.compare(decoded.size() - 3, 3, "/..") == 0)) {
    return k + "недопустимая папка на узле: " + decoded + ".";
  }
  s.folder = folder;
  if (s.protocol == GtsProtocol::Ftp && !allowPlain && !IsLoopback(s.host)) {
    // Plain FTP sends the password and the bulletins in clear.
    return k + "без шифрования (ftp://) можно передавать только на 127.0.0.1 или ::1; для "
               "другого узла нужен ftps:// или sftp://, или AllowPlain=1 (закрытая сеть).";
  }
  return {};
}

std::string ParseProducts(const std::string& text, GtsSettings& s) {
  const std::string k = Key("Products");
  if (text.empty()) {
    return k + "не заданы продукты для передачи на узел (TTAA, TTBB, TTCC, TTDD, СЛОЙ, BUFR-AB, "
               "BUFR-ABCD, BUFR-ВР через запятую).";
  }
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    const std::string name = Trim(std::string_view(text).substr(start, end - start));
    const std::optional<Product> p = ProductOfSetting(name);
    if (!p) {
      return k + "неизвестный продукт «" + name +
             "» (TTAA, TTBB, TTCC, TTDD, СЛОЙ, BUFR-AB, BUFR-ABCD, BUFR-ВР через запятую).";
    }
    if (std::find(s.products.begin(), s.products.end(), *p) != s.products.end()) {
      return k + "продукт «" + name + "» указан дважды.";
    }
    s.products.push_back(*p);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return {};
}

std::string ParseLock(const std::string& text, GtsSettings& s) {
  if (text.empty() || SameTextAscii(text, "dot")) {
    s.lock = GtsLock::Dot;
  } else if (SameTextAscii(text, "tmp")) {
    s.lock = GtsLock::Tmp;
  } else {
    return Key("Lock") + "ожидается dot (точка в начале имени) или tmp (имя и .tmp), а не «" + text + "».";
  }
  return {};
}

std::string ParseTimeout(const std::string& text, GtsSettings& s) {
  if (text.empty()) return {};
  long long t = 0;
  if (!IniFile::ParseInteger(text, t) || t < 1 || t > 3600) {
    return Key("Timeout") + "ожидается число секунд от 1 до 3600, а не «" + text + "».";
  }
  s.timeoutSeconds = static_cast<int>(t);
  return {};
}

}  // namespace

bool GtsSettings::Takes(Product product) const {
  return enabled && std::find(products.begin(), products.end(), product) != products.end();
}

std::string AccountHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
  return {};
}

std::string GtsAddress(const GtsSettings& s) {
  const char* scheme = s.protocol == GtsProtocol::Ftp ? "ftp://" : s.protocol == GtsProtocol::Ftps ? "ftps://" : "sftp://";
  const bool v6 = s.host.find(':') != std::string::npos;
  const int defaultPort = s.protocol == GtsProtocol::Sftp ? 22 : 21;
  std::string out = scheme;
  out += v6 ? "[" + s.host + "]" : s.host;
  if (s.port != defaultPort) out += ":" + std::to_string(s.port);
  return out + s.folder;
}

GtsSettingsResult ReadGtsSettings(const IniFile& ini, const std::string& configFolder,
                                  const std::string& homeFolder) {
  GtsSettingsResult r;
  GtsSettings& s = r.settings;
  auto text = [&](const char* key) { return Cp1251ToUtf8(Trim(ini.ReadString(kSection, key, ""))); };
  const std::string url = text("URL");
  if (url.empty()) return r;

  const std::string folder = WithDelimiter(configFolder);
  const std::string home = WithDelimiter(homeFolder);
  auto refuse = [&](const std::string& message) {
    if (message.empty()) return;
    // The text begins with the key it refuses: «[GTS] URL: …».
    const size_t colon = message.find(':');
    const std::string key = colon == std::string::npos ? std::string("[GTS]") : message.substr(0, colon);
    r.refused.emplace_back(ErrorKind::Setting, message, "OSTREL.CNF " + key);
  };
  // A path of the settings: relative to the configuration folder, "~/" from the home folder.
  auto path = [&](const std::string& value) {
    if (value.size() >= 2 && value[0] == '~' && value[1] == '/') return home.empty() ? std::string() : home + value.substr(2);
    return Resolve(folder, value);
  };

  const std::string plain = text("AllowPlain");
  if (!plain.empty()) {
    long long v = 0;
    if (!IniFile::ParseInteger(plain, v) || (v != 0 && v != 1)) {
      refuse(Key("AllowPlain") + "ожидается 0 или 1, а не «" + plain + "».");
    }
    s.allowPlain = v == 1;
  }
  refuse(ParseUrl(url, s.allowPlain, s));
  refuse(ParseProducts(text("Products"), s));
  refuse(ParseLock(text("Lock"), s));
  refuse(ParseTimeout(text("Timeout"), s));

  if (const std::string ca = text("CAFile"); !ca.empty()) {
    s.caFile = path(ca);
    if (!Readable(s.caFile)) refuse(Key("CAFile") + "файл " + s.caFile + " не найден или не читается.");
  }
  if (s.protocol == GtsProtocol::Sftp) {
    // The hub's key is always checked: without the file no host could be trusted.
    const std::string known = text("KnownHosts");
    s.knownHosts = known.empty() ? (home.empty() ? std::string() : home + ".ssh/known_hosts") : path(known);
    if (!Readable(s.knownHosts)) {
      refuse(Key("KnownHosts") + "файл " + (s.knownHosts.empty() ? std::string("~/.ssh/known_hosts") : s.knownHosts) +
             " с ключом узла не найден или не читается; без него узел нельзя проверить.");
    }
    const std::string key = text("KeyFile");
    if (key.empty()) {
      // The default key is used when there is one; otherwise the login is by .netrc's password.
      const std::string def = home.empty() ? std::string() : home + ".ssh/id_ed25519";
      if (Readable(def)) s.keyFile = def;
    } else {
      s.keyFile = path(key);
      if (!Readable(s.keyFile)) refuse(Key("KeyFile") + "файл ключа " + s.keyFile + " не найден или не читается.");
    }
  }

  s.enabled = r.refused.empty();
  return r;
}

}  // namespace varsel
