// Test-side bit access, one bit at a time: an oracle for the byte-shifting bit writer and a
// reader that pulls coded fields out of a message at known offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varsel::test {

// Field `n` bits wide (up to 64) at bit offset `bit` of `bytes`, most significant bit first.
inline uint64_t ReadBits(const std::string& bytes, size_t bit, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i, ++bit) {
    const auto byte = static_cast<unsigned char>(bytes.at(bit / 8));
    v = (v << 1) | ((byte >> (7 - bit % 8)) & 1u);
  }
  return v;
}

// Appends fields bit by bit to a zero-initialised byte vector.
struct NaiveBits {
  std::vector<uint8_t> bytes;
  size_t bits = 0;
  void Put(int n, uint64_t value) {
    for (int i = n - 1; i >= 0; --i, ++bits) {
      if (bits / 8 >= bytes.size()) bytes.push_back(0);
      if ((value >> i) & 1u) bytes[bits / 8] |= static_cast<uint8_t>(0x80u >> (bits % 8));
    }
  }
};

}  // namespace varsel::test
