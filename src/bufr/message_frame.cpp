// Sections 0, 1, 3 and 5 of both BUFR messages, and the WMO bulletin file around a message.
#include "bufr/message_frame.h"

#include <string_view>

#include "util/error.h"

namespace varsel::bufr_parts {
namespace {

constexpr std::string_view kCrCrLf = "\r\r\n";

void PutText4(Writer& w, std::string_view text) {
  uint32_t v = 0;
  for (char c : text.substr(0, 4)) v = v << 8 | static_cast<unsigned char>(c);
  w.Put<32>(v);
}

void PutSection1(Writer& w, const MessageFrame& f) {
  // Milliseconds are dropped after rounding to the millisecond, so 59.9999 s is the next minute.
  const DateParts obs = DecodeDateTime(f.obsTime);
  w.Put<24>(f.section1Length);
  w.Put<8>(0);  // master table: meteorology
  w.Put<16>(f.center);
  w.Put<16>(f.subCenter);
  PutOctetValue<8>(w, f.updateSeq, "BufrUpdateSeq", "номер обновления сообщения");
  w.Put<8>(0);    // no optional Section 2
  w.Put<8>(2);    // data category: vertical soundings other than satellite
  w.Put<8>(4);    // international sub-category: TEMP from fixed land stations
  w.Put<8>(255);  // local sub-category: not used
  w.Put<8>(f.masterTableVersion);
  w.Put<8>(0);    // no local tables
  PutOctetValue<16>(w, static_cast<uint32_t>(obs.year), "typicalYear", "год срока наблюдения");
  w.Put<8>(static_cast<uint32_t>(obs.month));
  w.Put<8>(static_cast<uint32_t>(obs.day));
  w.Put<8>(static_cast<uint32_t>(obs.hour));
  w.Put<8>(static_cast<uint32_t>(obs.minute));
  w.Put<8>(static_cast<uint32_t>(obs.second));
  // The 3 09 052 message has always carried one octet for local use, holding 22.
  for (int octet = 22; octet < f.section1Length; ++octet) w.Put<8>(22);
}

}  // namespace

void CheckBufferSize(size_t bufferSize, size_t total) {
  if (bufferSize < total) {
    Raise(ErrorKind::Range, "Буфер сообщения BUFR меньше сообщения (" +
                                std::to_string(bufferSize) + " < " + std::to_string(total) +
                                " октетов)");
  }
}

void PutFrameHead(Writer& w, const MessageFrame& frame, size_t total, size_t section4) {
  // Section 0
  PutText4(w, "BUFR");
  w.Put<24>(static_cast<uint32_t>(total));
  w.Put<8>(4);  // edition
  PutSection1(w, frame);
  // Section 3
  w.Put<24>(9);
  w.Put<8>(0);
  w.Put<16>(1);   // one subset
  w.Put<8>(128);  // observed, not compressed
  w.Put<2>(3);    // the descriptor 3 09 y
  w.Put<6>(9);
  w.Put<8>(frame.sequence);
  // Section 4's header; the encoder writes its content
  w.Put<24>(static_cast<uint32_t>(section4));
  w.Put<8>(0);
}

size_t PutFrameTail(Writer& w, size_t total) {
  w.PadToOctet();
  PutText4(w, "7777");  // Section 5
  if (w.BitCount() != uint64_t{total} * 8) {
    Raise(ErrorKind::Range, "Длина сообщения BUFR не сошлась: " +
                                std::to_string(w.BitCount() / 8) + " вместо " +
                                std::to_string(total) + " октетов");
  }
  return w.Flush();
}

void CheckBulletinEnvelope(const std::string& seqNum, const std::string& heading) {
  if (seqNum.empty()) {
    Raise(ErrorKind::Range, "Не задан порядковый номер бюллетеня BUFR", "BufrSeqNum");
  }
  if (heading.empty()) {
    Raise(ErrorKind::Range, "Не задан заголовок бюллетеня BUFR", "BufrHeading");
  }
}

std::string BulletinHead(const std::string& seqNum, const std::string& heading, size_t reserve) {
  std::string out;
  out.reserve(1 + 3 + seqNum.size() + 3 + heading.size() + 3 + reserve + 3 + 1);
  out += '\x01';
  out += kCrCrLf;
  out += seqNum;
  out += kCrCrLf;
  out += heading;
  out += kCrCrLf;
  return out;
}

void AppendBulletinTail(std::string& out) {
  out += kCrCrLf;
  out += '\x03';
}

}  // namespace varsel::bufr_parts
