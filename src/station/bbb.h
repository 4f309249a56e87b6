// The BBB indicator of a bulletin: off, a delayed bulletin "RRx" or a correction "CCx", the
// letter x from A to Z.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varsel {

class Bbb {
 public:
  enum class Kind { Off, Delayed, Correction };

  Bbb() = default;  // off
  // `letter` is the position in the alphabet: 0 = "A" ... 25 = "Z".
  static Bbb Delayed(int letter) { return Bbb(Kind::Delayed, letter); }
  static Bbb Correction(int letter) { return Bbb(Kind::Correction, letter); }
  // "CCA" ... "RRZ"; nothing for any other text.
  static std::optional<Bbb> Parse(std::string_view text) {
    if (text.size() != 3 || text[2] < 'A' || text[2] > 'Z') return std::nullopt;
    const int letter = text[2] - 'A';
    if (text.substr(0, 2) == "CC") return Correction(letter);
    if (text.substr(0, 2) == "RR") return Delayed(letter);
    return std::nullopt;
  }

  Kind kind() const { return kind_; }
  bool on() const { return kind_ != Kind::Off; }
  // "CCA", "RRB" ...; empty when off.
  std::string Text() const {
    if (!on()) return {};
    return std::string(kind_ == Kind::Correction ? "CC" : "RR") + static_cast<char>('A' + letter_);
  }
  // The BUFR update sequence number: a correction counts from 1 ("CCA") to 26 ("CCZ"); a
  // delayed bulletin and no indicator give 0.
  uint16_t UpdateSequence() const {
    return kind_ == Kind::Correction ? static_cast<uint16_t>(letter_ + 1) : 0;
  }

  bool operator==(const Bbb&) const = default;

 private:
  Bbb(Kind kind, int letter) : kind_(kind), letter_(letter >= 0 && letter < 26 ? letter : 0) {}
  Kind kind_ = Kind::Off;
  int letter_ = 0;
};

}  // namespace varsel
