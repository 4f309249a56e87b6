// Appends MSB-first bit fields to a BUFR message buffer; never needs a zeroed buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace varsel {

// The encoder makes one call per element; inlined with a constant width, each call is a shift,
// an OR and, every 32 bits, one four-octet store.
#if defined(__GNUC__) || defined(__clang__)
#define VARSEL_BITS_INLINE [[gnu::always_inline]] inline
#else
#define VARSEL_BITS_INLINE inline
#endif

[[noreturn]] void RaiseBitWriterRange(size_t bytePos, int bitPos, int nBits);

// Writes fields of 1 to 32 bits, most significant bit first, into the span it is given. The
// bits collect in a 64-bit word and reach the buffer 32 at a time; Flush writes what is left.
//
// Every octet of the buffer the writer reaches is assigned, never ORed into, so stale buffer
// contents never leak into the message; the free low-order bits of a last partial octet are 0.
// A field that would not fit in the buffer, or whose value is wider than its width, raises a
// range error and writes nothing (the position stays where it was).
class BitWriter {
 public:
  explicit BitWriter(std::span<uint8_t> buffer)
      : out_(buffer.data()),
        capacityBits_(uint64_t{buffer.size()} * 8),
        freeBits_(capacityBits_) {}

  template <int Bits>
  VARSEL_BITS_INLINE void Put(uint32_t value) {
    static_assert(Bits >= 1 && Bits <= 32);
    if (((Bits < 32) && (uint64_t{value} >> Bits) != 0) || Bits > freeBits_) [[unlikely]] {
      RaiseBitWriterRange(stored_, pending_, Bits);
    }
    Append(Bits, value);
  }

  // As Put, for a value the caller has already found below 2^Bits (a coded value checked
  // against its range): only the capacity is checked.
  template <int Bits>
  VARSEL_BITS_INLINE void PutFitting(uint32_t value) {
    static_assert(Bits >= 1 && Bits <= 32);
    if (Bits > freeBits_) [[unlikely]] RaiseBitWriterRange(stored_, pending_, Bits);
    Append(Bits, value);
  }

  // As Put, with the width known only at run time (1 to 32).
  void Put(int bits, uint32_t value) {
    if (bits < 1 || bits > 32 || (bits < 32 && (uint64_t{value} >> bits) != 0) ||
        static_cast<uint64_t>(bits) > freeBits_) [[unlikely]] {
      RaiseBitWriterRange(stored_, pending_, bits);
    }
    Append(bits, value);
  }

  // Zero bits up to the next octet boundary (none when already on one).
  void PadToOctet() {
    if (pending_ % 8 != 0) Put(8 - pending_ % 8, 0);
  }

  // Bits written so far.
  uint64_t BitCount() const { return capacityBits_ - freeBits_; }

  // Stores the bits still held back, the last partial octet with zero low-order bits; the
  // position does not move, so writing may go on. Returns the octets the bits occupy.
  size_t Flush() {
    const int octets = (pending_ + 7) / 8;
    const uint64_t aligned = pending_ == 0 ? 0 : word_ << (octets * 8 - pending_);
    for (int i = 0; i < octets; ++i) {
      out_[stored_ + i] = static_cast<uint8_t>(aligned >> (8 * (octets - 1 - i)));
    }
    return stored_ + static_cast<size_t>(octets);
  }

 private:
  VARSEL_BITS_INLINE void Append(int bits, uint32_t value) {
    // Bits above `pending_` + `bits` may hold older bits; they are never stored.
    word_ = (word_ << bits) | value;
    pending_ += bits;
    freeBits_ -= static_cast<uint64_t>(bits);
    if (pending_ >= 32) {
      pending_ -= 32;
      uint32_t w = static_cast<uint32_t>(word_ >> pending_);
      if constexpr (std::endian::native == std::endian::little) {
        w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
      }
      std::memcpy(out_ + stored_, &w, 4);  // most significant octet first
      stored_ += 4;
    }
  }

  uint8_t* out_;
  uint64_t capacityBits_;
  uint64_t freeBits_;   // capacity not yet written
  uint64_t word_ = 0;   // the last `pending_` bits are not stored yet
  size_t stored_ = 0;   // octets stored
  int pending_ = 0;     // 0 to 31
};

}  // namespace varsel
