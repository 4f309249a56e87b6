// The whole BUFR product run from a fuzzed ascent folder: the first byte chooses the sounding
// system, the name form and whether an earlier bulletin lies there; the pieces are the table
// (".tae3", or ".prof" for the profile systems) and the surface layer (".GROUND"/".GLAYER").
// The operator answers from the input's tail.
#include "bufr/product_run.h"
#include "harness_station.h"
#include "harness_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varsel;
  fuzz::Input in(data, size);
  const uint8_t flags = in.Byte();
  const std::string tail = in.Whole();
  auto pieces = in.Pieces(2);
  fuzz::ClearScratch();
  const std::string base = fuzz::Scratch() + "14.12.2026-05.30";
  const uint8_t system = flags % 8;
  const bool profile = system == 2 || system == 3 || system == 5;
  fuzz::WriteFile(base + (profile ? ".prof" : ".tae3"), pieces[0]);
  fuzz::WriteFile(base + (system >= 1 && system <= 6 ? ".GROUND" : ".GLAYER"), pieces[1]);
  auto rec = fuzz::Station(system);
  rec->ShortName = flags & 8;
  rec->AscentPath = base + ".info";
  rec->LaunchTime = fuzz::Moment(2026, 12, 14, 5, 30);
  rec->ObsTime = fuzz::Moment(2026, 12, 14, 6, 0);
  if (flags & 16) fuzz::WriteFile(fuzz::Scratch() + "A_IUSD01RUSP140600_26063.bin", "earlier");
  BufrRequest request;
  request.kind = (flags & 32) ? BufrKind::AB : BufrKind::ABCD;
  request.envelope.BufrHeading = "IUSD01 RUSP 140600";
  request.envelope.BufrSeqNum = "017";
  request.RadiosondeType = (flags & 64) ? 27 : 0;
  fuzz::Operator op(tail);
  fuzz::FixedClock clock(fuzz::Moment(2026, 12, 14, 6, 3));
  BufrProduct product = MakeBufrProduct(request, *rec, op, clock);
  if (product.ready && product.path.rfind(fuzz::Scratch(), 0) != 0) __builtin_trap();
  return 0;
}
