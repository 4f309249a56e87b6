// TAE-3 table, wide layout, as bytes; the operator answers from the input's tail.
#include "harness_station.h"
#include "harness_support.h"
#include "sounding/tae3.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varsel;
  fuzz::Input in(data, size);
  fuzz::Operator op(in.Whole());
  auto rec = fuzz::Station(1);
  ReadingContext ctx;
  ctx.OpenBytes(in.Whole(), "fuzz.tae3");
  try {
    ReadTae3Wide(ctx, ReadOptions{size % 2 == 0, 0}, *rec, op);
  } catch (const VarselError&) {
  }
  if (rec->LevelCount > kMaxLevels) __builtin_trap();
  if (ctx.LastWindLevel >= rec->LevelCount) __builtin_trap();
  return 0;
}
