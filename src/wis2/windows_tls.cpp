// The verifying TLS context of the Windows build: TLS 1.2 or later, the trusted roots from the
// CA file (UTF-8 path, read by the program) or from the Windows certificate store, and
// OpenSSL's own host-name (or IP address) check of the peer's certificate.
#ifdef _WIN32

#include "wis2/windows_tls.h"

#include <windows.h>
#include <wincrypt.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>

#include "util/fileio.h"

namespace varsel {
namespace {

// The certificates of a PEM file added to `store`; how many.
int AddPemFile(X509_STORE* store, const std::string& path, std::string& why) {
  std::string pem;
  try {
    pem = ReadWholeFile(path);
  } catch (const std::exception&) {
    why = "не удалось прочитать файл CAFile " + path;
    return 0;
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return 0;
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  ERR_clear_error();  // the end of the file reads as an error
  if (added == 0) why = "в файле CAFile " + path + " нет сертификатов";
  return added;
}

// The trusted roots of Windows ("ROOT": the machine's and the current user's) added to `store`.
int AddSystemRoots(X509_STORE* store, std::string& why) {
  HCERTSTORE system = CertOpenSystemStoreW(0, L"ROOT");
  if (!system) {
    why = "хранилище сертификатов Windows не открывается";
    return 0;
  }
  int added = 0;
  for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(system, c)) != nullptr;) {
    const unsigned char* der = c->pbCertEncoded;
    if (X509* cert = d2i_X509(nullptr, &der, static_cast<long>(c->cbCertEncoded))) {
      if (X509_STORE_add_cert(store, cert) == 1) ++added;
      X509_free(cert);
    }
  }
  ERR_clear_error();  // a root already added is reported as an error
  CertCloseStore(system, 0);
  if (added == 0) why = "в хранилище сертификатов Windows нет доверенных корневых сертификатов";
  return added;
}

bool IsIpLiteral(const std::string& host) {
  return host.find(':') != std::string::npos ||
         host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

ssl_ctx_st* NewVerifyingTlsContext(const std::string& host, const std::string& caFile, std::string& why) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!ctx) {
    why = "не удалось создать контекст TLS";
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_options(ctx.get(), SSL_OP_NO_COMPRESSION);
  X509_STORE* store = SSL_CTX_get_cert_store(ctx.get());
  if ((caFile.empty() ? AddSystemRoots(store, why) : AddPemFile(store, caFile, why)) == 0) return nullptr;
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  const int named = IsIpLiteral(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                      : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
  if (named != 1) {
    why = "имя узла брокера " + host + " не годится для проверки сертификата";
    return nullptr;
  }
  return ctx.release();
}

}  // namespace varsel

#endif  // _WIN32
