// The WIGOS station identifier of the high-resolution TEMP (3 01 150), as the station writes
// it in its configuration: "series-issuer-issue number-local identifier", e.g. 0-20000-0-26063.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varsel {

struct WigosId {
  uint32_t Series = 0;       // 0 01 125, 0 to 14
  uint32_t Issuer = 0;       // 0 01 126, 0 to 65534
  uint32_t IssueNumber = 0;  // 0 01 127, 0 to 65534
  std::string LocalId;       // 0 01 128, 1 to 16 printable ASCII characters
};

// Largest values the BUFR elements can carry (all ones is their missing value).
inline constexpr uint32_t kMaxWigosSeries = 14;
inline constexpr uint32_t kMaxWigosIssuer = 65534;
inline constexpr uint32_t kMaxWigosIssueNumber = 65534;
inline constexpr size_t kMaxWigosLocalIdLength = 16;

// Parses `text` (the value of [BUFR] WIGOSId, Windows-1251 bytes): exactly four parts separated
// by "-", the first three decimal numbers in the ranges above, the last 1 to 16 printable ASCII
// characters other than blank and "-". Raises VarselError (Range) with a Russian message that
// names the key WIGOSId, the value and what is wrong; an empty value says the key is not set.
WigosId ParseWigosId(std::string_view text);

// The identifier in its written form ("0-20000-0-26063").
std::string FormatWigosId(const WigosId& id);

}  // namespace varsel
