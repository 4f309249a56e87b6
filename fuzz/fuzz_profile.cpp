// Profile (".prof") as bytes; the operator answers from the input's tail.
#include "harness_station.h"
#include "harness_support.h"
#include "sounding/profile.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varsel;
  fuzz::Input in(data, size);
  fuzz::Operator op(in.Whole());
  auto rec = fuzz::Station(3);
  const ReadOptions options{size % 2 == 0, static_cast<uint16_t>(size % 3 == 0 ? 0 : 27)};
  try {
    ReadProfileBytes(in.Whole(), "fuzz.prof", *rec, options, op);
  } catch (const VarselError&) {
  }
  if (rec->LevelCount > kMaxLevels) __builtin_trap();
  return 0;
}
