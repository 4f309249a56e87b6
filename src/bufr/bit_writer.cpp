// The bit writer's one out-of-line piece: the range error, kept off the inlined fast path.
#include "bufr/bit_writer.h"

#include <string>

#include "util/error.h"

namespace varsel {

void RaiseBitWriterRange(size_t bytePos, int bitPos, int nBits) {
  // The position is the octet and bit the refused field would have started at.
  const size_t octet = bytePos + static_cast<size_t>(bitPos / 8);
  const int bit = bitPos % 8;
  const std::string where = "байт " + std::to_string(octet) + ", бит " + std::to_string(bit) +
                            ", " + std::to_string(nBits) + " бит в " +
                            std::to_string((nBits + 7) / 8) + " байтах";
  Raise(ErrorKind::Range,
        "Битовое поле BUFR не помещается в буфер сообщения или значение шире поля (" + where + ")",
        where);
}

}  // namespace varsel
