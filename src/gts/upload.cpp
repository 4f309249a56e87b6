// The upload to the hub: lock name, rename, and the failure classes of every way it can break.
// Nothing of the dialogue is written anywhere; of the hub's replies only the last refusal is
// kept, to show why the file did not go, and our own commands (PASS among them) are never kept.
#include "gts/upload.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "gts/bulletin_file.h"

namespace varsel {
namespace {

constexpr int kFailureCode = 2;  // the mail clients' "failure", so that every route reads alike

void InitCurlOnce() {
  struct Global {
    Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~Global() { curl_global_cleanup(); }
  };
  static Global global;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, CurlDeleter>;
using Slist = std::unique_ptr<curl_slist, CurlDeleter>;

// What the transfer saw on its way.
struct Transfer {
  std::string_view bytes;
  size_t pos = 0;
  const std::atomic<bool>* cancelled = nullptr;
  // FTP: the rename's RNTO went out, and the first reply after it (0: none came).
  bool rntoSent = false;
  int rntoReply = 0;
  int lastReply = 0;         // the last reply's code (FTP)
  std::string lastRefusal;   // the last 4xx or 5xx reply line
  // SFTP: what the host key check found.
  bool keyChecked = false;
  curl_khmatch keyMatch = CURLKHMATCH_OK;
  std::string keyType, fingerprint;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = std::min(size * count, t->bytes.size() - t->pos);
  std::memcpy(buffer, t->bytes.data() + t->pos, n);
  t->pos += n;
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* t = static_cast<const Transfer*>(user);
  return t->cancelled && t->cancelled->load() ? 1 : 0;
}

std::string Printable(const char* data, size_t size) {
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return line;
}

int ReplyCode(const char* data, size_t size) {
  if (size < 3) return 0;
  for (size_t i = 0; i < 3; ++i) {
    if (data[i] < '0' || data[i] > '9') return 0;
  }
  return (data[0] - '0') * 100 + (data[1] - '0') * 10 + (data[2] - '0');
}

int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (type == CURLINFO_HEADER_OUT) {
    // Only the command word is looked at.
    if (size >= 5 && std::memcmp(data, "RNTO ", 5) == 0) t->rntoSent = true;
    return 0;
  }
  if (type != CURLINFO_HEADER_IN) return 0;
  const int code = ReplyCode(data, size);
  if (code == 0) return 0;
  // A multi-line reply's lines all begin with its code; the first one counts.
  if (t->rntoSent && t->rntoReply == 0) t->rntoReply = code;
  t->lastReply = code;
  if (code >= 400) t->lastRefusal = Printable(data, size);
  return 0;
}

std::string Base64(const unsigned char* data, size_t size) {
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string DecodeBase64(std::string_view text) {
  std::string clean;
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean += c;
  }
  std::string out(3 * (clean.size() / 4) + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return {};
  out.resize(static_cast<size_t>(n));
  // EVP_DecodeBlock counts the padding as data.
  for (size_t i = clean.size(); i > 0 && clean[i - 1] == '=' && !out.empty(); --i) out.pop_back();
  return out;
}

// "SHA256:<base64 without padding>", as ssh-keygen -l and ssh show a key.
std::string Fingerprint(const curl_khkey* key) {
  if (!key || !key->key) return {};
  std::string blob = key->len > 0 ? std::string(key->key, key->len) : DecodeBase64(key->key);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), digest);
  std::string b64 = Base64(digest, sizeof digest);
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  return "SHA256:" + b64;
}

const char* KeyTypeName(curl_khtype type) {
  switch (type) {
    case CURLKHTYPE_RSA1: return "rsa1";
    case CURLKHTYPE_RSA: return "ssh-rsa";
    case CURLKHTYPE_DSS: return "ssh-dss";
    case CURLKHTYPE_ECDSA: return "ecdsa";
    case CURLKHTYPE_ED25519: return "ssh-ed25519";
    default: return "?";
  }
}

// The hub's key is taken only when known_hosts holds it for this host and port; an unknown or
// changed key is refused and remembered for the message, never added to the file.
int CheckHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->keyChecked = true;
  t->keyMatch = match;
  t->keyType = found ? KeyTypeName(found->keytype) : "?";
  t->fingerprint = Fingerprint(found);
  return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  text.assign(std::istreambuf_iterator<char>(in), {});
  return text.size() > 65536 ? std::string() : text;
}

// Whether the login key is an RSA key: its .pub file, or the key file itself (PEM "RSA PRIVATE
// KEY", or the public part of an OpenSSH key, which is never encrypted).
bool IsRsaKey(const std::string& keyFile) {
  if (keyFile.empty()) return false;
  if (const std::string pub = ReadSmallFile(keyFile + ".pub"); !pub.empty()) return pub.rfind("ssh-rsa ", 0) == 0;
  const std::string key = ReadSmallFile(keyFile);
  if (key.find("BEGIN RSA PRIVATE KEY") != std::string::npos) return true;
  const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
  const size_t at = key.find(begin);
  const size_t end = key.find("-----END OPENSSH PRIVATE KEY-----");
  if (at == std::string::npos || end == std::string::npos || end < at) return false;
  const std::string blob = DecodeBase64(std::string_view(key).substr(at + begin.size(), end - at - begin.size()));
  // "openssh-key-v1\0", then the strings cipher, kdf and kdf options, the key count, and the
  // first public key, which starts with its type's string.
  size_t p = 15;
  auto u32 = [&](size_t& q, uint32_t& v) {
    if (q + 4 > blob.size()) return false;
    v = (uint32_t{static_cast<unsigned char>(blob[q])} << 24) | (uint32_t{static_cast<unsigned char>(blob[q + 1])} << 16) |
        (uint32_t{static_cast<unsigned char>(blob[q + 2])} << 8) | uint32_t{static_cast<unsigned char>(blob[q + 3])};
    q += 4;
    return true;
  };
  if (blob.compare(0, 15, std::string("openssh-key-v1\0", 15)) != 0) return false;
  for (int i = 0; i < 3; ++i) {
    uint32_t len = 0;
    if (!u32(p, len) || p + len > blob.size()) return false;
    p += len;
  }
  uint32_t count = 0, pubLen = 0, typeLen = 0;
  if (!u32(p, count) || !u32(p, pubLen) || !u32(p, typeLen) || p + typeLen > blob.size()) return false;
  return blob.compare(p, typeLen, "ssh-rsa") == 0;
}

std::string Unescaped(const std::string& text) {
  int n = 0;
  char* raw = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &n);
  if (!raw) return text;
  std::string out(raw, static_cast<size_t>(n));
  curl_free(raw);
  return out;
}

std::string FileUrl(const GtsSettings& s, const std::string& name) {
  const bool v6 = s.host.find(':') != std::string::npos;
  return std::string(s.protocol == GtsProtocol::Sftp ? "sftp://" : "ftp://") +
         (v6 ? "[" + s.host + "]" : s.host) + ":" + std::to_string(s.port) + s.folder + name;
}

// The options every request to the hub shares: protocol, login, verification, time limits.
void SetCommon(CURL* c, const GtsSettings& s, Transfer& t, char* errorBuffer) {
  const bool sftp = s.protocol == GtsProtocol::Sftp;
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, sftp ? "sftp" : "ftp");
  if (!s.user.empty()) curl_easy_setopt(c, CURLOPT_USERNAME, s.user.c_str());
  curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s.timeoutSeconds));
  // A hub that stops answering or taking data is given up after the same time; the whole
  // transfer is bounded too, so that a hub trickling a byte a second cannot hold a send.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.timeoutSeconds));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(s.timeoutSeconds) * 10);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  // The debug callback is how the replies and the rename can be followed; it replaces curl's
  // own printing, so nothing reaches stderr.
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, Debug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &t);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  if (sftp) {
    curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, s.knownHosts.c_str());
    curl_easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, CheckHostKey);
    curl_easy_setopt(c, CURLOPT_SSH_KEYDATA, &t);
    long auth = CURLSSH_AUTH_PASSWORD;
    if (!s.keyFile.empty()) {
      auth |= CURLSSH_AUTH_PUBLICKEY;
      curl_easy_setopt(c, CURLOPT_SSH_PRIVATE_KEYFILE, s.keyFile.c_str());
      // Empty: libssh2 takes the public key from the private one when there is no .pub beside it.
      const std::string pub = s.keyFile + ".pub";
      curl_easy_setopt(c, CURLOPT_SSH_PUBLIC_KEYFILE, ReadSmallFile(pub).empty() ? "" : pub.c_str());
    }
    curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, auth);
  } else {
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(s.timeoutSeconds));
    if (s.protocol == GtsProtocol::Ftps) {
      // Explicit TLS on the control and the data connection; the certificate and the name are
      // verified (curl's defaults, kept).
      curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
      if (!s.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.caFile.c_str());
    }
  }
}

struct Failure {
  ErrorCode code;
  std::string text;
};

// The failure of a transfer that did not reach the rename (or whose rename was refused).
Failure Classify(CURLcode rc, const GtsSettings& s, const Transfer& t, const std::string& reason,
                 double seconds) {
  const std::string refusal = t.lastRefusal.empty() ? reason : t.lastRefusal;
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return {ErrorCode::Unreachable, "Узел ГСТ недоступен: " + reason};
    case CURLE_OPERATION_TIMEDOUT:
      return {ErrorCode::Timeout, "Узел ГСТ не ответил за " + std::to_string(s.timeoutSeconds) + " с: " + reason};
    case CURLE_LOGIN_DENIED: {
      std::string text = "Узел ГСТ не принял вход (имя, пароль из .netrc или ключ): " + refusal;
      if (s.protocol == GtsProtocol::Sftp && IsRsaKey(s.keyFile)) {
        text += ". Ключ " + s.keyFile +
                " — RSA: libssh2 этой системы подписывает вход по RSA алгоритмом ssh-rsa (SHA-1), "
                "который OpenSSH 9 по умолчанию не принимает; нужен ключ ed25519 "
                "(ssh-keygen -t ed25519) в [GTS] KeyFile.";
      }
      return {ErrorCode::LoginRefused, text};
    }
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      if (s.protocol == GtsProtocol::Sftp && t.keyChecked) {
        const std::string where = s.host + " (порт " + std::to_string(s.port) + ")";
        const std::string key = t.keyType + " " + t.fingerprint;
        if (t.keyMatch == CURLKHMATCH_MISMATCH) {
          return {ErrorCode::Certificate,
                  "Ключ узла ГСТ " + where + " не совпадает с записанным в " + s.knownHosts + ": узел прислал " +
                      key + ". Передача не начата: это может быть чужой узел; сверьте отпечаток с администратором узла."};
        }
        return {ErrorCode::Certificate,
                "Ключ узла ГСТ " + where + " не найден в " + s.knownHosts + ": узел прислал " + key +
                    ". Передача не начата; если отпечаток верен (сверьте с администратором узла), добавьте ключ "
                    "в этот файл."};
      }
      return {ErrorCode::Certificate, "Сертификат узла ГСТ не прошёл проверку: " + reason};
    case CURLE_USE_SSL_FAILED:
      return {ErrorCode::RefusedPermanent, "Узел ГСТ не предлагает TLS (AUTH TLS), а без шифрования ftps:// не передаёт: " + reason};
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_UPLOAD_FAILED:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
      // The hub answered: its reply's first digit is the rule (4xx: later, 5xx: for good); an
      // SFTP refusal has no code, and a full disk on the hub clears.
      if (rc == CURLE_REMOTE_DISK_FULL || (t.lastReply >= 400 && t.lastReply < 500)) {
        return {ErrorCode::RefusedTemporary, "Узел ГСТ отказал: " + refusal};
      }
      return {ErrorCode::RefusedPermanent, "Узел ГСТ отказал: " + refusal};
    default:
      // A hub that never answered fails in libssh2's own words (no banner) once the time is up;
      // curl's clocks stop before that, so the time is the call's own (a tenth left for the
      // rounding of the timers).
      if (seconds >= 0.9 * s.timeoutSeconds) {
        return {ErrorCode::Timeout, "Узел ГСТ не ответил за " + std::to_string(s.timeoutSeconds) + " с: " + reason};
      }
      // The connection broke or the hub spoke nonsense before the rename: nothing under the
      // final name, so a retry can do no harm.
      return {ErrorCode::Unreachable, "Передача на узел ГСТ прервана: " + reason};
  }
}

// A fresh connection's look at one file of the hub's folder.
RemoteFile Look(const GtsSettings& s, const std::string& name) {
  Easy curl(curl_easy_init());
  if (!curl) return RemoteFile::Unknown;
  Transfer t;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  const std::string url = FileUrl(s, name);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  SetCommon(curl.get(), s, t, errorBuffer);
  curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  const CURLcode rc = curl_easy_perform(curl.get());
  if (rc == CURLE_OK) return RemoteFile::Present;
  if (rc == CURLE_REMOTE_FILE_NOT_FOUND) return RemoteFile::Absent;
  return RemoteFile::Unknown;
}

// Whether a fresh connection's login is refused as well.
bool LoginRefusedAgain(const GtsSettings& s) {
  Easy curl(curl_easy_init());
  if (!curl) return true;
  Transfer t;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  const std::string url = FileUrl(s, "");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  SetCommon(curl.get(), s, t, errorBuffer);
  curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  return curl_easy_perform(curl.get()) == CURLE_LOGIN_DENIED;
}

VarselError Error(const GtsSettings& s, ErrorCode code, const std::string& text) {
  return VarselError(ErrorKind::Mail, code, text, GtsAddress(s), kFailureCode);
}

}  // namespace

ErrorCode SftpRenameOutcome(bool renameFailed, RemoteFile lock, RemoteFile final) {
  if (final == RemoteFile::Present && lock == RemoteFile::Absent) return ErrorCode::None;
  if (lock == RemoteFile::Present && final == RemoteFile::Absent) {
    return renameFailed ? ErrorCode::RefusedTemporary : ErrorCode::Unreachable;
  }
  if (lock == RemoteFile::Present && final == RemoteFile::Present) return ErrorCode::RefusedPermanent;
  return ErrorCode::OutcomeUnknown;
}

std::optional<VarselError> UploadToHub(const GtsSettings& s, const std::string& name,
                                       std::string_view bytes, const std::atomic<bool>* cancelled) {
  if (!s.enabled) {
    return VarselError(ErrorKind::Setting, ErrorCode::None, "Передача на узел ГСТ не настроена ([GTS] URL).",
                       "OSTREL.CNF [GTS]");
  }
  if (!IsGtsFileName(name)) {
    return VarselError(ErrorKind::Setting, ErrorCode::None,
                       "Недопустимое имя файла для узла ГСТ: «" + name + "».", GtsAddress(s));
  }
  InitCurlOnce();
  Easy curl(curl_easy_init());
  if (!curl) return Error(s, ErrorCode::Unreachable, "Не удалось подготовить передачу на узел ГСТ.");
  CURL* c = curl.get();
  const std::string lock = GtsLockName(name, s.lock);
  const std::string url = FileUrl(s, lock);
  Transfer t;
  t.bytes = bytes;
  t.cancelled = cancelled;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // The rename runs on the same connection right after the upload. On FTP the names are those
  // of the folder the upload changed into; SFTP takes whole paths ("/~/" is the login's home).
  Slist rename;
  const bool sftp = s.protocol == GtsProtocol::Sftp;
  const std::string folder = Unescaped(s.folder);
  for (const std::string& command : sftp ? std::vector<std::string>{"rename " + folder + lock + " " + folder + name}
                                         : std::vector<std::string>{"RNFR " + lock, "RNTO " + name}) {
    curl_slist* next = curl_slist_append(rename.get(), command.c_str());
    if (!next) return Error(s, ErrorCode::Unreachable, "Не удалось подготовить передачу на узел ГСТ.");
    rename.release();
    rename.reset(next);
  }

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  SetCommon(c, s, t, errorBuffer);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &t);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
  curl_easy_setopt(c, CURLOPT_POSTQUOTE, rename.get());

  const auto started = std::chrono::steady_clock::now();
  const CURLcode rc = curl_easy_perform(c);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string reason = errorBuffer[0] ? Printable(errorBuffer, std::strlen(errorBuffer)) : curl_easy_strerror(rc);
  if (!sftp) {
    // The hub's 2xx to RNTO is the delivery, whatever came after it (a lost QUIT).
    if (rc == CURLE_OK || (t.rntoSent && t.rntoReply >= 200 && t.rntoReply < 300)) return std::nullopt;
    if (t.rntoSent && t.rntoReply == 0) {
      return Error(s, ErrorCode::OutcomeUnknown,
                   "Связь с узлом ГСТ оборвалась после команды переименования в " + name +
                       ": принял ли узел бюллетень, неизвестно. Проверьте на узле; повторно не отправляется.");
    }
  } else {
    if (rc == CURLE_OK) return std::nullopt;
    // An SFTP rename is one request: when it failed, or the connection broke once the whole
    // file had been handed over, only a look at the hub tells whether it was made.
    const bool renameFailed = rc == CURLE_QUOTE_ERROR;
    const bool wholeFileSent = t.pos == bytes.size();
    // A cancel once the whole file was handed over is looked at too: the rename may be made.
    if (renameFailed || (wholeFileSent && rc != CURLE_LOGIN_DENIED && rc != CURLE_PEER_FAILED_VERIFICATION)) {
      const RemoteFile lockFile = Look(s, lock);
      const RemoteFile finalFile = Look(s, name);
      switch (SftpRenameOutcome(renameFailed, lockFile, finalFile)) {
        case ErrorCode::None:
          return std::nullopt;
        case ErrorCode::RefusedTemporary:
          return Error(s, ErrorCode::RefusedTemporary, "Узел ГСТ не переименовал " + lock + " в " + name + ": " + reason);
        case ErrorCode::RefusedPermanent:
          return Error(s, ErrorCode::RefusedPermanent,
                       "На узле ГСТ уже есть файл " + name + ", узел не заменяет его: " + reason);
        case ErrorCode::OutcomeUnknown:
          return Error(s, ErrorCode::OutcomeUnknown,
                       "Связь с узлом ГСТ оборвалась при переименовании в " + name +
                           ": принял ли узел бюллетень, неизвестно. Проверьте на узле; повторно не отправляется.");
        default:
          break;  // still under its lock name: the broken connection below
      }
    }
  }
  if (sftp && rc == CURLE_LOGIN_DENIED && !LoginRefusedAgain(s)) {
    // libssh2 calls a connection lost during the login a refused login: only a second login
    // that is refused too is one.
    return Error(s, ErrorCode::Unreachable, "Связь с узлом ГСТ оборвалась при входе: " + reason);
  }
  if (rc == CURLE_ABORTED_BY_CALLBACK || (cancelled && cancelled->load())) {
    return Error(s, ErrorCode::Cancelled, "Передача на узел ГСТ прервана.");
  }
  const Failure f = Classify(rc, s, t, reason, seconds);
  return Error(s, f.code, f.text);
}

}  // namespace varsel
