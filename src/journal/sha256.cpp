// SHA-256 of bulletins for the journal, through libcrypto.
#include "journal/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "util/error.h"
#include "util/fileio.h"

namespace varsel {

std::string Sha256Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1)
    Raise(ErrorKind::InputOutput, "SHA-256 недоступен", "libcrypto");
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * len);
  for (unsigned i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

std::string Sha256OfFile(const std::string& path) { return Sha256Hex(ReadWholeFile(path)); }

}  // namespace varsel
