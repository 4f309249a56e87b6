// Windows-1251 <-> UTF-8. Texts from the station's files stay Windows-1251 bytes in the core;
// only what reaches the screen (or a UTF-8 peer) is converted.
#pragma once

#include <string>
#include <string_view>

namespace varsel {

using Bytes = std::string;  // a Windows-1251 byte string

// Every Windows-1251 byte has a Unicode character, except 0x98, which becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);
// Characters with no Windows-1251 code become '?'; malformed UTF-8 bytes become '?'.
Bytes Utf8ToCp1251(std::string_view utf8);

// A Windows-1251 constant written in UTF-8 source: Win1251("СЛОЙ").
inline Bytes Win1251(std::string_view utf8) { return Utf8ToCp1251(utf8); }

}  // namespace varsel
