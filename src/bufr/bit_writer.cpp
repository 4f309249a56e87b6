// The bit writer's one out-of-line piece: the range error, kept off the inlined fast path.
#include "bufr/bit_writer.h"

#include <string>

#include "util/error.h"

namespace varsel {

void RaiseBitWriterRange(int32_t bytePos, int32_t bitPos, int nBits, int nBytes) {
  const std::string where = "байт " + std::to_string(bytePos) + ", бит " + std::to_string(bitPos) +
                            ", " + std::to_string(nBits) + " бит в " + std::to_string(nBytes) +
                            " байтах";
  Raise(ErrorKind::Range,
        "Битовое поле BUFR не помещается в буфер сообщения или значение шире поля (" + where + ")",
        where);
}

}  // namespace varsel
