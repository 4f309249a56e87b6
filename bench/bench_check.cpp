// The check of an ascent before sending, on the generated one-second ascent of the
// high-resolution benchmarks (7,000 and 2,000 levels, tracked, with standard levels marked).
#include <benchmark/benchmark.h>

#include "check/check.h"
#include "hires_ascent.h"

namespace varsel::bench {
namespace {

void BM_CheckAscent(benchmark::State& state) {
  const std::vector<TLevel> levels = Levels(static_cast<size_t>(state.range(0)), true);
  AscentToCheck a;
  a.stationIndText = "26063";
  a.stationLat = 59.95;
  a.stationLon = 30.70;
  a.launchTime = test::Dec14(5 * 3600 + 30 * 60);
  a.obsTime = test::Dec14(6 * 3600);
  a.levels = levels;
  a.wigosId = "0-20000-0-26063";
  for (auto _ : state) {
    CheckReport r = CheckAscent(a);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CheckAscent)->Arg(2000)->Arg(7000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varsel::bench
