// The [WIS2] section of OSTREL.CNF read and checked: every refusal is told, and publication
// is on only when there is none.
#include "wis2/settings.h"

#include <cstdlib>
#include <string_view>

#include "util/cp1251.h"
#include "util/fileio.h"
#include "util/misc.h"
#include "wis2/folder_io.h"

namespace varsel {
namespace {

constexpr const char* kSection = "WIS2";

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameTextAscii(s.substr(0, prefix.size()), prefix);
}

bool HasControl(std::string_view s) {
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsHostName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsIpv6Text(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string Resolve(const std::string& folder, const std::string& path) {
  if (path.empty() || IsAbsolutePath(path)) return path;
  return folder + path;
}

bool EndsInDelimiter(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == kPathDelim);
}

std::string Key(const char* key) { return std::string("[WIS2] ") + key + ": "; }

// Where a broker is: scheme, host and port.
struct Endpoint {
  bool tls = true;
  std::string host;
  int port = 8883;
};

// "mqtt[s]://host[:port][/]" of the key `key`: fills tls, host and port; the text of the
// refusal otherwise.
std::string ParseBroker(const char* key, const std::string& url, bool allowPlain, Endpoint& s) {
  const std::string k = Key(key);
  std::string_view rest;
  if (StartsWithNoCase(url, "mqtts://")) {
    s.tls = true;
    s.port = 8883;
    rest = std::string_view(url).substr(8);
  } else if (StartsWithNoCase(url, "mqtt://")) {
    s.tls = false;
    s.port = 1883;
    rest = std::string_view(url).substr(7);
  } else {
    return k + "адрес брокера должен начинаться с mqtts:// или mqtt://.";
  }
  if (rest.find('@') != std::string_view::npos) {
    // A password here would sit in clear in a file every operator can read.
    return k + "имя и пароль для брокера задаются только в файле .netrc, не в OSTREL.CNF.";
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view host, port;
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return k + "неверный адрес брокера.";
    host = rest.substr(1, close - 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return k + "неверный адрес брокера.";
      port = after.substr(1);
      if (port.empty()) return k + "неверный адрес брокера.";
    }
    if (!IsIpv6Text(host)) return k + "неверный адрес брокера.";
  } else {
    size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = rest.substr(colon + 1);
      if (port.empty()) return k + "неверный адрес брокера.";
    }
    if (!IsHostName(host)) return k + "неверный адрес брокера.";
  }
  if (!port.empty()) {
    if (!IsDigits(port) || port.size() > 5) return k + "неверный номер порта.";
    int p = std::atoi(std::string(port).c_str());
    if (p < 1 || p > 65535) return k + "неверный номер порта.";
    s.port = p;
  }
  s.host = std::string(host);
  if (!s.tls && !allowPlain && s.host != "127.0.0.1" && s.host != "::1") {
    return k + "без TLS (mqtt://) можно подключаться только к 127.0.0.1 или ::1; для другого "
               "адреса нужен mqtts:// или AllowPlain=1.";
  }
  return {};
}

// "http[s]://host[:port][/path]" with nothing that would change its meaning once a file name
// is appended; ends in '/' on return.
std::string CheckBaseUrl(std::string& url) {
  const std::string k = Key("BaseURL");
  if (url.empty()) return k + "не задан адрес папки публикации на веб-сервере.";
  size_t schemeLen = StartsWithNoCase(url, "https://") ? 8 : StartsWithNoCase(url, "http://") ? 7 : 0;
  if (schemeLen == 0) return k + "адрес должен начинаться с http:// или https://.";
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '?' || c == '#' || c == '"' ||
        c == '<' || c == '>' || c == '\\') {
      return k + "недопустимый символ в адресе.";
    }
  }
  std::string_view rest = std::string_view(url).substr(schemeLen);
  std::string_view authority = rest.substr(0, rest.find('/'));
  if (authority.empty()) return k + "в адресе нет имени сервера.";
  if (authority.find('@') != std::string_view::npos) {
    // The address goes out to every subscriber of the topic.
    return k + "имя и пароль в адресе не допускаются: адрес получают все подписчики.";
  }
  if (url.back() != '/') url += '/';
  return {};
}

// Each check below gives the text of the refusal, or nothing when the value is good.

std::string CheckCentreId(const std::string& centreId) {
  if (centreId.empty()) return Key("CentreId") + "не задан идентификатор центра WIS2.";
  for (char c : centreId) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
      return Key("CentreId") + "допустимы только строчные латинские буквы, цифры и дефис.";
    }
  }
  return {};
}

// The data topic lies under the centre's origin/a/wis2/<centre-id>/data/: the record names it
// as its channel, and a Global Broker takes data from nowhere else.
std::string CheckTopic(const std::string& topic, const std::string& centreId) {
  if (topic.find_first_of("+#") != std::string::npos) {
    return Key("Topic") + "символы подстановки + и # в теме публикации не допускаются.";
  }
  if (HasControl(topic)) return Key("Topic") + "недопустимый управляющий символ в теме публикации.";
  const std::string root = "origin/a/wis2/" + centreId + "/data/";
  if (topic.size() <= root.size() || topic.compare(0, root.size(), root) != 0 || topic.back() == '/') {
    return Key("Topic") + "тема данных должна начинаться с " + root + ".";
  }
  return {};
}

// A subscription filter: + and # only as whole levels, # only as the last one.
std::string CheckCacheTopic(const std::string& topic) {
  const std::string k = Key("CacheTopic");
  if (HasControl(topic)) return k + "недопустимый управляющий символ в теме.";
  size_t start = 0;
  for (;;) {
    size_t end = topic.find('/', start);
    std::string_view level = std::string_view(topic).substr(start, end == std::string::npos ? std::string::npos : end - start);
    const bool last = end == std::string::npos;
    if (level.find_first_of("+#") != std::string_view::npos && level.size() != 1) {
      return k + "символы + и # допустимы только как целый уровень темы.";
    }
    if (level == "#" && !last) return k + "символ # допустим только в конце темы.";
    if (last) break;
    start = end + 1;
  }
  return {};
}

bool IsLocalIdChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// urn:wmo:md:<CentreId>:<local-id>, the local part without blanks or letters outside ASCII.
std::string CheckMetadataId(const std::string& id, const std::string& centreId) {
  const std::string k = Key("MetadataId");
  if (id.empty()) return k + "не задан идентификатор набора данных.";
  if (HasControl(id)) return k + "недопустимый управляющий символ.";
  const std::string form = "urn:wmo:md:" + centreId + ":";
  std::string local = Wis2LocalId(id);
  if (id.compare(0, form.size(), form) != 0 || local.empty()) {
    return k + "идентификатор должен иметь вид " + form + "<имя набора> (CentreId — " + centreId + ").";
  }
  for (char c : local) {
    if (!IsLocalIdChar(c)) {
      return k + "в имени набора допустимы только латинские буквы, цифры, точка, дефис и подчёркивание.";
    }
  }
  return {};
}

// One e-mail address: something@domain, nothing that could be a second address or a header.
std::string CheckEmail(const std::string& email) {
  const std::string k = Key("ContactEmail");
  const size_t at = email.find('@');
  const bool ok = at != std::string::npos && at > 0 && email.find('@', at + 1) == std::string::npos &&
                  email.find('.', at) != std::string::npos && email.back() != '.' &&
                  email.find_first_of(" ,;<>\"()[]\\") == std::string::npos && !HasControl(email);
  return ok ? std::string() : k + "ожидается один адрес электронной почты (station@example.ru).";
}

std::string CheckContactUrl(const std::string& url) {
  const std::string k = Key("ContactUrl");
  size_t schemeLen = StartsWithNoCase(url, "https://") ? 8 : StartsWithNoCase(url, "http://") ? 7 : 0;
  if (schemeLen == 0 || url.size() == schemeLen) return k + "адрес должен начинаться с http:// или https://.";
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\') {
      return k + "недопустимый символ в адресе.";
    }
  }
  return {};
}

std::vector<std::string> SplitKeywords(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string word = Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!word.empty()) out.push_back(word);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The publication folder, relative to the configuration folder: fills publishPath.
std::string ResolvePublishPath(const std::string& folder, std::string publish, Wis2Settings& s) {
  if (publish.empty()) return Key("PublishPath") + "не задана папка публикации.";
  publish = Resolve(folder, publish);
  if (!EndsInDelimiter(publish)) publish += kPathDelim;
  s.publishPath = publish;
  if (!DirectoryExists(publish)) {
    return Key("PublishPath") + "папка " + publish + " не существует.";
  }
  if (!FolderTakesFiles(publish)) {
    return Key("PublishPath") + "нет права записи в папку " + publish + ".";
  }
  return {};
}

// Seconds from 1 to 3600; an empty text keeps the default.
std::string ParseTimeout(const std::string& timeout, Wis2Settings& s) {
  if (timeout.empty()) return {};
  long long t = 0;
  if (!IniFile::ParseInteger(timeout, t) || t < 1 || t > 3600) {
    return Key("Timeout") + "ожидается число секунд от 1 до 3600.";
  }
  s.timeoutSeconds = static_cast<int>(t);
  return {};
}

// Minutes from 1 to 1440 (a day); an empty text keeps the default.
std::string ParseReceiptMinutes(const std::string& text, Wis2Settings& s) {
  if (text.empty()) return {};
  long long m = 0;
  if (!IniFile::ParseInteger(text, m) || m < 1 || m > 1440) {
    return Key("ReceiptMinutes") + "ожидается число минут от 1 до 1440.";
  }
  s.receiptMinutes = static_cast<int>(m);
  return {};
}

}  // namespace

std::string DefaultWis2Topic(const std::string& centreId) {
  return "origin/a/wis2/" + centreId + "/data/core/weather/surface-based-observations/temp";
}

std::string DefaultWis2CacheTopic(const std::string& centreId) { return "cache/a/wis2/" + centreId + "/#"; }

std::string Wis2MetadataTopic(const std::string& centreId) { return "origin/a/wis2/" + centreId + "/metadata"; }

std::string Wis2LocalId(const std::string& metadataId) {
  constexpr std::string_view kUrn = "urn:wmo:md:";
  if (metadataId.compare(0, kUrn.size(), kUrn) != 0) return {};
  const size_t colon = metadataId.find(':', kUrn.size());
  if (colon == std::string::npos || colon == kUrn.size()) return {};
  std::string local = metadataId.substr(colon + 1);
  return local.find(':') == std::string::npos ? local : std::string();
}

Wis2SettingsResult ReadWis2Settings(const IniFile& ini, const std::string& configFolder) {
  Wis2SettingsResult r;
  Wis2Settings& s = r.settings;
  auto text = [&](const char* key) { return Cp1251ToUtf8(Trim(ini.ReadString(kSection, key, ""))); };
  s.broker = text("Broker");
  if (s.broker.empty()) return r;

  std::string folder = configFolder;
  if (!folder.empty() && !EndsInDelimiter(folder)) folder += kPathDelim;
  auto refuse = [&](std::string message) {
    if (message.empty()) return;
    // The text begins with the key it refuses: «[WIS2] Broker: …».
    const size_t colon = message.find(':');
    std::string key = colon == std::string::npos ? std::string("[WIS2]") : message.substr(0, colon);
    r.refused.emplace_back(ErrorKind::Setting, message, "OSTREL.CNF " + key);
  };

  const bool allowPlain = ini.ReadBool(kSection, "AllowPlain", false);
  Endpoint broker;
  refuse(ParseBroker("Broker", s.broker, allowPlain, broker));
  s.tls = broker.tls;
  s.host = broker.host;
  s.port = broker.port;

  s.centreId = text("CentreId");
  const std::string centreRefused = CheckCentreId(s.centreId);
  refuse(centreRefused);

  // The identifier and the topic are checked against the centre only when it is good; a bad
  // CentreId is told once.
  s.metadataId = text("MetadataId");
  if (centreRefused.empty()) refuse(CheckMetadataId(s.metadataId, s.centreId));

  s.topic = text("Topic");
  if (s.topic.empty()) s.topic = DefaultWis2Topic(s.centreId);
  if (centreRefused.empty()) refuse(CheckTopic(s.topic, s.centreId));

  refuse(ResolvePublishPath(folder, text("PublishPath"), s));

  s.baseUrl = text("BaseURL");
  refuse(CheckBaseUrl(s.baseUrl));

  std::string ca = text("CAFile");
  if (!ca.empty()) {
    s.caFile = Resolve(folder, ca);
    if (!FileReadable(s.caFile)) {
      refuse(Key("CAFile") + "файл " + s.caFile + " не найден или не читается.");
    }
  }

  refuse(ParseTimeout(Trim(ini.ReadString(kSection, "Timeout", "")), s));

  s.datasetTitle = text("DatasetTitle");
  s.datasetDescription = text("DatasetDescription");
  s.contactOrganization = text("ContactOrganization");
  if (s.contactOrganization.empty()) {
    // The record names who answers for the data; a Global Broker drops data without a record.
    refuse(Key("ContactOrganization") + "не задана организация, отвечающая за данные (нужна для записи "
                                        "метаданных набора).");
  }
  for (const char* key : {"DatasetTitle", "DatasetDescription", "ContactOrganization"}) {
    if (HasControl(text(key))) refuse(Key(key) + "недопустимый управляющий символ.");
  }
  s.contactEmail = text("ContactEmail");
  if (!s.contactEmail.empty()) refuse(CheckEmail(s.contactEmail));
  s.contactUrl = text("ContactUrl");
  if (!s.contactUrl.empty()) refuse(CheckContactUrl(s.contactUrl));
  const std::string keywords = text("Keywords");
  if (HasControl(keywords)) refuse(Key("Keywords") + "недопустимый управляющий символ.");
  s.keywords = SplitKeywords(keywords);

  s.cacheBroker = text("CacheBroker");
  if (!s.cacheBroker.empty()) {
    Endpoint cache;
    refuse(ParseBroker("CacheBroker", s.cacheBroker, allowPlain, cache));
    s.cacheTls = cache.tls;
    s.cacheHost = cache.host;
    s.cachePort = cache.port;
  }
  std::string cacheCa = text("CacheCAFile");
  if (!cacheCa.empty()) {
    s.cacheCaFile = Resolve(folder, cacheCa);
    if (!FileReadable(s.cacheCaFile)) {
      refuse(Key("CacheCAFile") + "файл " + s.cacheCaFile + " не найден или не читается.");
    }
  }
  s.cacheTopic = text("CacheTopic");
  if (s.cacheTopic.empty()) s.cacheTopic = DefaultWis2CacheTopic(s.centreId);
  refuse(CheckCacheTopic(s.cacheTopic));
  refuse(ParseReceiptMinutes(Trim(ini.ReadString(kSection, "ReceiptMinutes", "")), s));

  s.enabled = r.refused.empty();
  return r;
}

}  // namespace varsel
