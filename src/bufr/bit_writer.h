// Appends MSB-first bit fields to a BUFR message buffer; never needs a zeroed buffer.
#pragma once

#include <cstdint>
#include <span>

namespace varsel {

// The encoder makes one call per element; inlined with a constant width, each call unrolls to
// a few shifts (measured: a message packs about twice as fast as with out-of-line calls).
#if defined(__GNUC__) || defined(__clang__)
#define VARSEL_BITS_INLINE [[gnu::always_inline]] inline
#else
#define VARSEL_BITS_INLINE inline
#endif

[[noreturn]] void RaiseBitWriterRange(int32_t bytePos, int32_t bitPos, int nBits, int nBytes);

// Appends the `nBits` low-order bits of the `nBytes`-byte big-endian value `source` at
// (bytePos, bitPos) and advances the position. `nBytes` is `nBits` / 8 rounded up; the
// value is right-aligned, so its top `nBits` mod 8 bits sit in the low bits of source[0].
//
// A byte that already holds bits is only ever ORed into; a byte entered for the first time
// is assigned (or cleared first), so stale buffer contents never leak into the message and
// the free low-order bits of the current byte are always 0 after a call.
//
// The buffer is whatever span the caller owns (the encoder's is exactly one message long).
// Raises a range error, writing nothing, when a byte index would fall outside `buffer`, when
// the position or the widths are inconsistent, or when `source` holds bits above the field
// width (they would otherwise be ORed into bits written earlier).
VARSEL_BITS_INLINE void PutBits(std::span<uint8_t> buffer, int32_t& bytePos, int32_t& bitPos,
                                int nBits, int nBytes, const uint8_t* source) {
  const int r = nBits % 8;
  const int k = r != 0 ? r : 8;     // value bits in source[0]
  const int d = k - (8 - bitPos);   // > 0: source[0] spills into the next byte
  // Highest buffer index the call touches: one byte more when the first source byte spills.
  const int64_t last = static_cast<int64_t>(bytePos) + nBytes - (d > 0 ? 0 : 1);
  if (nBits < 1 || nBytes != (nBits + 7) / 8 || bitPos < 0 || bitPos > 7 || bytePos < 0 ||
      last >= static_cast<int64_t>(buffer.size()) || (source[0] >> k) != 0) [[unlikely]] {
    RaiseBitWriterRange(bytePos, bitPos, nBits, nBytes);
  }
  uint8_t* out = buffer.data() + bytePos;
  if (d == 0) {
    // The first source byte ends exactly at the end of the current byte.
    if (bitPos == 0) {
      out[0] = source[0];
    } else {
      out[0] |= source[0];
    }
    for (int j = 1; j < nBytes; ++j) out[j] = source[j];
    bytePos += nBytes;
    bitPos = 0;
  } else if (d > 0) {
    const int up = 8 - d;
    out[0] |= static_cast<uint8_t>(source[0] >> d);
    for (int j = 1; j < nBytes; ++j) {
      out[j] = static_cast<uint8_t>((source[j - 1] << up) | (source[j] >> d));
    }
    out[nBytes] = static_cast<uint8_t>(source[nBytes - 1] << up);
    bytePos += nBytes;
    bitPos = d;
  } else {
    const int e = -d;  // free bits left in the byte that receives source[0]
    if (bitPos == 0) out[0] = 0;
    if (nBytes == 1) {
      out[0] |= static_cast<uint8_t>(source[0] << e);
    } else {
      const int down = 8 - e;
      out[0] |= static_cast<uint8_t>((source[0] << e) | (source[1] >> down));
      for (int j = 1; j < nBytes - 1; ++j) {
        out[j] = static_cast<uint8_t>((source[j] << e) | (source[j + 1] >> down));
      }
      out[nBytes - 1] = static_cast<uint8_t>(source[nBytes - 1] << e);
      bytePos += nBytes - 1;
    }
    bitPos = 8 - e;
  }
}

// Appends an unsigned value of 1 to 32 bits through PutBits (big-endian source bytes).
VARSEL_BITS_INLINE void PutValue(std::span<uint8_t> buffer, int32_t& bytePos, int32_t& bitPos,
                                 int nBits, uint32_t value) {
  const int nBytes = (nBits + 7) / 8;
  if (nBits < 1 || nBits > 32 || (nBits < 32 && (value >> nBits) != 0)) [[unlikely]] {
    RaiseBitWriterRange(bytePos, bitPos, nBits, nBytes);
  }
  uint8_t source[4] = {};
  for (int i = 0; i < nBytes; ++i) {
    source[i] = static_cast<uint8_t>(value >> (8 * (nBytes - 1 - i)));
  }
  PutBits(buffer, bytePos, bitPos, nBits, nBytes, source);
}

// As PutValue, with the width fixed at compile time.
template <int NBits>
VARSEL_BITS_INLINE void PutValue(std::span<uint8_t> buffer, int32_t& bytePos, int32_t& bitPos,
                                 uint32_t value) {
  static_assert(NBits >= 1 && NBits <= 32);
  PutValue(buffer, bytePos, bitPos, NBits, value);
}

}  // namespace varsel
