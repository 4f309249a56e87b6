// The frame both BUFR encoders put around their Section 4: Sections 0, 1 and 3, Section 4's
// header, the fill to a whole octet, Section 5, and the WMO bulletin file around the message.
// What differs between the two messages is a MessageFrame value. Internal to src/bufr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bufr/encoder_parts.h"
#include "util/datetime.h"

namespace varsel::bufr_parts {

// Sections 1 and 3 as one message gives them.
struct MessageFrame {
  // 23 (master table version 13: one octet for local use follows the typical time) or 22.
  uint8_t section1Length = 22;
  uint8_t masterTableVersion = 0;
  uint8_t sequence = 0;  // y of the one data descriptor 3 09 y of Section 3
  uint16_t center = 0;
  uint16_t subCenter = 0;
  uint32_t updateSeq = 0;  // refused above 255
  DateTime obsTime = 0;    // Section 1's typical time
};

// Octets of Sections 0 (8), 1, 3 (9) and 5 (4).
constexpr size_t FrameLength(uint8_t section1Length) { return 8 + size_t{section1Length} + 9 + 4; }

// Raises a range error when `bufferSize` octets cannot hold a message of `total` octets.
void CheckBufferSize(size_t bufferSize, size_t total);
// Sections 0, 1 and 3 and Section 4's 4-octet header, for a message of `total` octets.
void PutFrameHead(Writer& w, const MessageFrame& frame, size_t total, size_t section4);
// The fill to a whole octet and Section 5; raises a range error unless the message then ends
// exactly at `total` octets. Returns `total`.
size_t PutFrameTail(Writer& w, size_t total);

// Writes the whole message into `buffer` from its first octet and returns its length: the frame
// around a Section 4 of `section4` octets whose content `body(w)` writes after the header.
template <class Body>
size_t WriteMessage(const MessageFrame& frame, size_t section4, std::span<uint8_t> buffer,
                    Body&& body) {
  const size_t total = section4 + FrameLength(frame.section1Length);
  CheckBufferSize(buffer.size(), total);
  Writer w(buffer.first(total));
  PutFrameHead(w, frame, total, section4);
  body(w);
  return PutFrameTail(w, total);
}

// A message of `total` octets that `write(span)` writes: the octets alone, or in the bulletin
// file (SOH, CR CR LF, sequence number, CR CR LF, heading, CR CR LF, the message, CR CR LF, ETX),
// with one allocation each; the message is written in place. BuildBulletin raises a range
// error, before anything is written, when the sequence number or the heading is empty.
template <class Write>
std::string BuildMessage(size_t total, Write&& write) {
  std::string message(total, '\0');
  write(std::span(reinterpret_cast<uint8_t*>(message.data()), total));
  return message;
}

void CheckBulletinEnvelope(const std::string& seqNum, const std::string& heading);
std::string BulletinHead(const std::string& seqNum, const std::string& heading, size_t reserve);
void AppendBulletinTail(std::string& out);

template <class Write>
std::string BuildBulletin(const std::string& seqNum, const std::string& heading, size_t total,
                          Write&& write) {
  CheckBulletinEnvelope(seqNum, heading);
  std::string file = BulletinHead(seqNum, heading, total);
  const size_t at = file.size();
  file.resize(at + total);
  write(std::span(reinterpret_cast<uint8_t*>(file.data()) + at, total));
  AppendBulletinTail(file);
  return file;
}

}  // namespace varsel::bufr_parts
