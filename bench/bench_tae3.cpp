// Loading alone (TAE-3 table plus surface layer, no encoding) for the 2000-level wide ascent
// kept among the reader fixtures, to tell reading time from encoding time in the product run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_dialogs.h"
#include "sounding/load.h"
#include "station/record.h"

namespace varsel {
namespace {


void BM_LoadWideTae3With2000Levels(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path data = fs::path(VARSEL_SOURCE_DIR) / "tests/sounding/data/bench";
  const fs::path dir = fs::temp_directory_path() / "varsel_bench_tae3";
  fs::create_directories(dir);
  for (const char* ext : {".tae3", ".GROUND"}) {
    fs::copy_file(data / (std::string("wide-2000") + ext),
                  dir / (std::string("16.12.2026-05.30") + ext),
                  fs::copy_options::overwrite_existing);
  }
  auto rec = std::make_unique<SoundingRecord>();
  rec->StationInd = 26063;
  rec->StationBarometerHeight = 74;
  rec->SoundingSystem = 1;
  rec->AscentPath = (dir / "16.12.2026-05.30.info").string();
  YesDialogs dialogs;
  for (auto _ : state) {
    if (!LoadTae3AndSurface(*rec, ReadOptions{}, dialogs)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(rec->LevelCount);
  }
  state.counters["levels"] = rec->LevelCount;
  fs::remove_all(dir);
}
BENCHMARK(BM_LoadWideTae3With2000Levels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varsel
