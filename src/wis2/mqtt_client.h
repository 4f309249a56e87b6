// What the publishing and the listening MQTT clients share: the library's one-time start, the
// login and the verified TLS of a connection, the broker's reason codes in Russian and the
// failure of a network loop as a text and a code that says what a retry can do.
#pragma once

#include <mosquitto.h>

#include <string>

#include "util/error.h"
#include "wis2/netrc.h"

namespace varsel {

// A failure of an exchange with a broker; empty text: none.
struct MqttFault {
  ErrorCode code = ErrorCode::None;
  std::string text;
  bool failed() const { return !text.empty(); }
};

// mosquitto_lib_init, once per process.
void StartMqttLibrary();

// MQTT 5, the login (when `login` has one) and, for `tls`, a peer verified against `caFile` or
// the system's certificate store with its host name checked. The text of the failure, or empty.
std::string ConfigureMqttClient(mosquitto* m, const std::string& host, bool tls, const std::string& caFile,
                                const NetrcLogin& login);

// The broker's reason code in Russian.
std::string MqttReasonText(int rc);
// The code of a refused CONNECT (CONNACK reason `rc`).
ErrorCode ConnectRefusalCode(int rc);

// The TLS library's last complaint, kept to name a handshake failure (the library never puts
// the login or password into its log); fed from a client's log callback by NoteTlsLog.
struct TlsLog {
  std::string lastError;
};
void NoteTlsLog(TlsLog& log, int level, const char* text);

// The failure of a client call or loop that returned `rc` with `e` the errno then.
MqttFault LoopFault(int rc, int e, const TlsLog& tls);

}  // namespace varsel
