// Surface-layer table as bytes, merged into a small TAE-3 profile (1000 to 100 hPa); the
// operator answers from the input's tail.
#include "harness_station.h"
#include "harness_support.h"
#include "sounding/surface_layer.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varsel;
  fuzz::Input in(data, size);
  fuzz::Operator op(in.Whole());
  auto rec = fuzz::Station(1);
  const float pressures[] = {1013.2f, 1000, 925, 850, 700, 500, 300, 100};
  for (float p : pressures) {
    TLevel& lv = rec->Levels[rec->LevelCount++];
    lv.Pressure = p;
    lv.Temperature = 10;
    lv.WindDir = 180;
    lv.WindSpeed = 5;
  }
  ReadingContext ctx;
  ctx.LastWindLevel = static_cast<int>(rec->LevelCount) - 1;
  try {
    ReadSurfaceLayerBytes(ctx, in.Whole(), "fuzz.GROUND", *rec, op);
  } catch (const VarselError&) {
  }
  if (rec->LevelCount > kMaxLevels || ctx.LastWindLevel >= rec->LevelCount) __builtin_trap();
  if (ctx.File) __builtin_trap();  // closed on every path
  return 0;
}
