// SHA-256 of a bulletin file for the journal, so that a row names exactly the bytes that left
// (OpenSSL's libcrypto does the hashing).
#pragma once

#include <string>
#include <string_view>

namespace varsel {

// Lower-case hex digest, 64 characters.
std::string Sha256Hex(std::string_view bytes);
// Digest of a whole file; raises an input/output error naming the path when it cannot be read.
std::string Sha256OfFile(const std::string& path);

}  // namespace varsel
