// Parsing of the station's WIGOS identifier, with ranges taken from the widths of 0 01 125 to
// 0 01 128 in BUFR Table B.
#include "bufr/wigos_id.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "util/cp1251.h"
#include "util/error.h"

namespace varsel {
namespace {

// The identifier is the station's setting, not the ascent's data: its refusal is a setting's,
// final until the key is corrected (no retry of the ascent can help, nor is the ascent at fault).
constexpr char kKey[] = "OSTREL.CNF [BUFR] WIGOSId";

[[noreturn]] void RaiseBadWigos(std::string_view text, const std::string& why) {
  Raise(ErrorKind::Setting,
        "Неверный идентификатор WIGOS в ключе [BUFR] WIGOSId: «" + Cp1251ToUtf8(text) + "» — " +
            why,
        kKey);
}

// A part of decimal digits only (no sign, no blanks) not above `max`.
bool ParseNumberPart(std::string_view part, uint32_t max, uint32_t& out) {
  if (part.empty()) return false;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
  }
  uint32_t v = 0;
  const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
  if (ec != std::errc() || ptr != part.data() + part.size() || v > max) return false;
  out = v;
  return true;
}

}  // namespace

WigosId ParseWigosId(std::string_view text) {
  if (text.empty()) {
    Raise(ErrorKind::Setting,
          "Не задан идентификатор станции WIGOS (ключ [BUFR] WIGOSId), например 0-20000-0-26063",
          kKey);
  }
  if (std::count(text.begin(), text.end(), '-') != 3) {
    RaiseBadWigos(text, "нужны четыре части через дефис: серия-эмитент-номер выпуска-"
                        "локальный идентификатор, например 0-20000-0-26063");
  }
  std::string_view parts[4];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t dash = text.find('-', start);
    parts[i] = text.substr(start, dash - start);
    start = dash + 1;
  }
  parts[3] = text.substr(start);
  WigosId id;
  if (!ParseNumberPart(parts[0], kMaxWigosSeries, id.Series)) {
    RaiseBadWigos(text, "серия (первая часть) должна быть числом от 0 до " +
                            std::to_string(kMaxWigosSeries));
  }
  if (!ParseNumberPart(parts[1], kMaxWigosIssuer, id.Issuer)) {
    RaiseBadWigos(text, "эмитент (вторая часть) должен быть числом от 0 до " +
                            std::to_string(kMaxWigosIssuer));
  }
  if (!ParseNumberPart(parts[2], kMaxWigosIssueNumber, id.IssueNumber)) {
    RaiseBadWigos(text, "номер выпуска (третья часть) должен быть числом от 0 до " +
                            std::to_string(kMaxWigosIssueNumber));
  }
  const std::string_view local = parts[3];
  bool printable = !local.empty() && local.size() <= kMaxWigosLocalIdLength;
  for (size_t i = 0; printable && i < local.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(local[i]);
    printable = c > 0x20 && c < 0x7F;
  }
  if (!printable) {
    RaiseBadWigos(text, "локальный идентификатор (четвёртая часть) должен содержать от 1 до " +
                            std::to_string(kMaxWigosLocalIdLength) +
                            " латинских букв, цифр или знаков без пробелов");
  }
  id.LocalId = std::string(local);
  return id;
}

std::string FormatWigosId(const WigosId& id) {
  return std::to_string(id.Series) + "-" + std::to_string(id.Issuer) + "-" +
         std::to_string(id.IssueNumber) + "-" + id.LocalId;
}

}  // namespace varsel
