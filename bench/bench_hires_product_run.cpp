// The high-resolution product on a generated one-second ascent of 7,000 levels: reading the
// profile into the growable table, and the whole product run (name, load, encode) with the
// file written and, separately, the bulletin built in memory from the loaded levels. The
// 3 09 057 encoder alone is in bench_hires_encoder.cpp.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_dialogs.h"
#include "bufr/hires_encoder.h"
#include "bufr/product_run.h"
#include "sounding/profile.h"
#include "support/ascent_generator.h"
#include "support/fixed_clock.h"
#include "support/profile_writer.h"

namespace varsel {
namespace {

struct HiResStation {
  std::filesystem::path dir;
  std::unique_ptr<SoundingRecord> rec = std::make_unique<SoundingRecord>();
  BufrRequest request;

  explicit HiResStation(int levels) {
    dir = std::filesystem::temp_directory_path() /
          ("varsel-bench-hires-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    rec->StationInd = 26063;
    rec->StationIndText = "26063";
    rec->StationLat = 59.95;
    rec->StationLon = 30.70;
    rec->StationBarometerHeight = rec->StationGroundHeight = rec->StationRSReleaseHeight = 78;
    rec->Center = 4;
    rec->SoundingSystem = 3;
    rec->AscentPath = (dir / "14.12.2026-05.30.info").string();
    rec->LaunchTime = 46370.229166;
    rec->ObsTime = 46370.25;
    request.kind = BufrKind::HiRes;
    request.WigosId = "0-20000-0-26063";
    request.envelope.BufrHeading = "IUSD01 RUMS 140600";
    request.envelope.BufrSeqNum = "001";
    request.RadiosondeType = 88;
    test::AscentShape shape;
    shape.levels = levels;
    shape.stationHeight = 78;
    std::ofstream(dir / "14.12.2026-05.30.prof", std::ios::binary)
        << test::ProfileText(test::OneSecondAscent(shape));
  }
  ~HiResStation() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_HiResReadProfile7000(benchmark::State& state) {
  HiResStation st(7000);
  YesDialogs dialogs;
  std::vector<TLevel> levels;
  ReadOptions options{false, 88};
  options.wideLevels = &levels;
  for (auto _ : state) {
    if (!ReadProfile(*st.rec, options, dialogs)) state.SkipWithError("profile not read");
    benchmark::DoNotOptimize(levels.data());
  }
  state.counters["levels"] = static_cast<double>(levels.size());
  state.counters["per_level"] = benchmark::Counter(
      static_cast<double>(levels.size()), benchmark::Counter::kIsIterationInvariantRate |
                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_HiResReadProfile7000)->Unit(benchmark::kMicrosecond);

// Read and build the bulletin in memory: the product run without its file.
void BM_HiResLoadAndBuild7000(benchmark::State& state) {
  HiResStation st(7000);
  YesDialogs dialogs;
  std::vector<TLevel> levels;
  ReadOptions options{false, 88};
  options.wideLevels = &levels;
  const WigosId wigos = ParseWigosId(st.request.WigosId);
  for (auto _ : state) {
    if (!ReadProfile(*st.rec, options, dialogs)) state.SkipWithError("profile not read");
    std::string file = BuildHiResBulletin(HiResAscentOf(*st.rec, wigos, levels, 0), "001",
                                          st.request.envelope.BufrHeading);
    benchmark::DoNotOptimize(file.data());
  }
}
BENCHMARK(BM_HiResLoadAndBuild7000)->Unit(benchmark::kMicrosecond);

// The whole product run as the desk starts it, the bulletin file written.
void BM_HiResProductRun7000(benchmark::State& state) {
  HiResStation st(7000);
  YesDialogs dialogs;
  FixedClock clock(46370.2521);
  for (auto _ : state) {
    const BufrProduct p = MakeBufrProduct(st.request, *st.rec, dialogs, clock);
    if (!p.ready) state.SkipWithError("product run failed");
    benchmark::DoNotOptimize(p.levelCount);
  }
}
BENCHMARK(BM_HiResProductRun7000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varsel
