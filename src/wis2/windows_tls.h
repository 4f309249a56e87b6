// Windows: the TLS context the MQTT client connects with, made here rather than by the library,
// which would read the CA file through the ANSI code page and knows no certificate store but
// OpenSSL's folders. The peer is verified against the CA file of [WIS2] CAFile, or against the
// certificate store of Windows (the machine's and the user's trusted roots) when the key is
// empty, and its certificate must name the broker's host (name or IP address).
#pragma once
#ifdef _WIN32

#include <string>

struct ssl_ctx_st;

namespace varsel {

// A new context (its one reference the caller's, SSL_CTX_free), or null with `why` set.
ssl_ctx_st* NewVerifyingTlsContext(const std::string& host, const std::string& caFile, std::string& why);

}  // namespace varsel

#endif
