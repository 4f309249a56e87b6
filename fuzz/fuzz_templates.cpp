// Heading templates and date fields: escapes decoded, "{format}" fields expanded at a moment
// taken from the input, the BBB mark inserted; and the format language on its own.
#include "harness_support.h"
#include "station/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varsel;
  fuzz::Input in(data, size);
  const int year = 1 + (in.Byte() * 256 + in.Byte()) % 9999;
  const int month = 1 + in.Byte() % 12;
  const int day = 1 + in.Byte() % 28;
  const int hour = in.Byte() % 24;
  const int minute = in.Byte() % 60;
  const DateTime t = fuzz::Moment(year, month, day, hour, minute);
  auto pieces = in.Pieces(2);
  const std::string decoded = DecodeEscapes(pieces[0]);
  if (decoded.size() > pieces[0].size()) __builtin_trap();
  const std::string expanded = ExpandDateFields(decoded, t);
  (void)InsertBBB(expanded, pieces[1]);
  (void)FormatDateTimeRu(pieces[1], t);
  return 0;
}
