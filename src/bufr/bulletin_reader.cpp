// Reads the observation time of Section 1 back from a bulletin file the desk made earlier.
#include "bufr/bulletin_reader.h"

#include <cstddef>

namespace varsel {
namespace {

unsigned Octet(std::string_view s, size_t at) { return static_cast<unsigned char>(s[at]); }

}  // namespace

std::optional<DateTime> BulletinObservationTime(std::string_view fileBytes) {
  const size_t start = fileBytes.find("BUFR");
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view message = fileBytes.substr(start);
  // Section 0: "BUFR", total length (3 octets), edition; Section 1 follows at octet 9.
  constexpr size_t kSection1 = 8;
  if (message.size() < kSection1 + 22 || Octet(message, 7) != 4) return std::nullopt;
  const std::string_view s1 = message.substr(kSection1);
  const unsigned length = Octet(s1, 0) << 16 | Octet(s1, 1) << 8 | Octet(s1, 2);
  if (length < 22 || length > s1.size()) return std::nullopt;
  // Octets 16 to 22 of Section 1 (edition 4): year (2 octets), month, day, hour, minute, second.
  const int year = static_cast<int>(Octet(s1, 15) << 8 | Octet(s1, 16));
  DateTime date = 0, time = 0;
  if (!TryEncodeDate(year, static_cast<int>(Octet(s1, 17)), static_cast<int>(Octet(s1, 18)), date) ||
      !TryEncodeTime(static_cast<int>(Octet(s1, 19)), static_cast<int>(Octet(s1, 20)),
                     static_cast<int>(Octet(s1, 21)), 0, time)) {
    return std::nullopt;
  }
  return date + time;
}

}  // namespace varsel
