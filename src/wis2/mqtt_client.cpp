// The MQTT client set-up both the publication and the receipt listener use.
#include "wis2/mqtt_client.h"

#include <mqtt_protocol.h>

#include <mutex>

#include "wis2/folder_io.h"
#include "wis2/windows_tls.h"

#ifdef _WIN32
#include <openssl/ssl.h>
#endif

namespace varsel {

void StartMqttLibrary() {
  static std::once_flag libInit;
  std::call_once(libInit, [] { mosquitto_lib_init(); });
}

std::string MqttReasonText(int rc) {
  switch (rc) {
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD: return "неверное имя или пароль";
    case MQTT_RC_NOT_AUTHORIZED: return "нет разрешения";
    case MQTT_RC_SERVER_UNAVAILABLE: return "брокер недоступен";
    case MQTT_RC_SERVER_BUSY: return "брокер занят";
    case MQTT_RC_BANNED: return "клиент заблокирован";
    case MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION: return "брокер не поддерживает MQTT 5";
    case MQTT_RC_TOPIC_NAME_INVALID: return "недопустимая тема";
    case MQTT_RC_PACKET_TOO_LARGE: return "сообщение слишком велико для брокера";
    case MQTT_RC_QUOTA_EXCEEDED: return "превышена квота брокера";
    default: return std::string("код ") + std::to_string(rc) + " (" + mosquitto_reason_string(rc) + ")";
  }
}

ErrorCode ConnectRefusalCode(int rc) {
  switch (rc) {
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
    case MQTT_RC_NOT_AUTHORIZED:
      return ErrorCode::LoginRefused;
    case MQTT_RC_SERVER_UNAVAILABLE:
    case MQTT_RC_SERVER_BUSY:
    case MQTT_RC_QUOTA_EXCEEDED:
    case MQTT_RC_CONNECTION_RATE_EXCEEDED:
      return ErrorCode::RefusedTemporary;
    default:
      return ErrorCode::RefusedPermanent;
  }
}

std::string ConfigureMqttClient(mosquitto* m, const std::string& host, bool tls, const std::string& caFile,
                                const NetrcLogin& login) {
  mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  if (login.found && !login.login.empty()) {
    const char* pw = login.password.empty() ? nullptr : login.password.c_str();
    if (mosquitto_username_pw_set(m, login.login.c_str(), pw) != MOSQ_ERR_SUCCESS) {
      return "не удалось передать клиенту MQTT имя и пароль";
    }
  }
#ifdef _WIN32
  if (tls) {
    std::string why;
    SSL_CTX* ctx = NewVerifyingTlsContext(host, caFile, why);
    if (!ctx) return "не удалось настроить TLS: " + why;
    // Used as it is: the library's defaults would want a CA file of its own reading.
    int rc = mosquitto_int_option(m, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_void_option(m, MOSQ_OPT_SSL_CTX, ctx);  // takes a reference
    SSL_CTX_free(ctx);
    if (rc != MOSQ_ERR_SUCCESS) return "не удалось настроить TLS";
  }
#else
  (void)host;
  if (tls) {
    int rc = caFile.empty() ? mosquitto_int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                            : mosquitto_tls_set(m, caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(m, 1 /* verify the peer */, nullptr, nullptr);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(m, false);  // the host name is checked
    if (rc != MOSQ_ERR_SUCCESS) return "не удалось настроить TLS (файл CAFile: " + caFile + ")";
  }
#endif
  return {};
}

void NoteTlsLog(TlsLog& log, int level, const char* text) {
  if (level != MOSQ_LOG_ERR || !text) return;
  std::string line = text;
  if (line.find("OpenSSL") == std::string::npos && line.find("TLS") == std::string::npos) return;
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  log.lastError = line;
}

MqttFault LoopFault(int rc, int e, const TlsLog& tls) {
  if (rc == MOSQ_ERR_TLS || !tls.lastError.empty()) {
    if (tls.lastError.find("certificate verify failed") != std::string::npos) {
      return {ErrorCode::Certificate, "ошибка TLS: сертификат брокера не прошёл проверку (" + tls.lastError + ")"};
    }
    return {ErrorCode::Unreachable, "ошибка TLS" + (tls.lastError.empty() ? std::string() : " (" + tls.lastError + ")")};
  }
  if (rc == MOSQ_ERR_ERRNO) return {ErrorCode::Unreachable, SystemErrorText(e)};
  if (rc == MOSQ_ERR_CONN_REFUSED) return {ErrorCode::RefusedPermanent, "брокер отказал в подключении"};
  if (rc == MOSQ_ERR_EAI) return {ErrorCode::Unreachable, "имя узла брокера не найдено"};
  if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN) return {ErrorCode::Unreachable, "брокер закрыл соединение"};
  return {ErrorCode::Unreachable, std::string("ошибка MQTT: ") + mosquitto_strerror(rc)};
}

}  // namespace varsel
