// Speed of the BUFR encoder: the message in memory (with and without its allocation) and the
// bulletin file written to disk, for 1, 100 and 2000 levels of a tracked ascent (every level
// computes the sonde's position) and of a table ascent (no track, as TAE-3 tables give).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench_dialogs.h"
#include "bufr/encoder.h"
#include "bufr/encoder_fixtures.h"
#include "station/record.h"
#include "util/datetime.h"

namespace varsel {
namespace {

// The same ascent as the ecCodes comparison program encodes: 1000 hPa to 10 hPa in
// log-pressure steps, about 5 m/s ascent, a jet near 11 km, every element present, the sonde
// tracked (so every level computes its position).
std::unique_ptr<SoundingRecord> Ascent(int count, bool tracked) {
  auto rec = test::ExampleStation();
  rec->LevelCount = static_cast<uint16_t>(count);
  double east = 0, north = 0, prevTime = 0;
  for (int i = 0; i < count; ++i) {
    const double f = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
    const double p = std::round(10000.0 * std::pow(0.01, f)) / 10.0;
    const double z = 150 + 7000 * std::log(1000.0 / p);
    const double t = z - 150 < 11000 ? 15 - 0.0065 * (z - 150) : -56.5;
    const double secs = (z - 150) / 5.0;
    const double speed = 5 + 35 * std::exp(-std::pow((z - 11000) / 5000, 2));
    const double dir = 220 + 60 * f;
    east += -speed * std::sin(dir * std::numbers::pi / 180) * (secs - prevTime);
    north += -speed * std::cos(dir * std::numbers::pi / 180) * (secs - prevTime);
    prevTime = secs;
    const double horizontal = std::hypot(east, north);
    TLevel& l = rec->Levels[i];
    l.Time = static_cast<float>(secs);
    l.Pressure = static_cast<float>(p);
    l.Height = static_cast<float>(z);
    l.Temperature = static_cast<float>(t);
    l.DewPoint = static_cast<float>(t - 2 - 25 * f);
    l.Humidity = 50;
    l.WindDir = static_cast<float>(dir);
    l.WindSpeed = static_cast<float>(speed);
    l.Elevation = static_cast<float>(
        horizontal > 0 ? std::atan2(z - 150, horizontal) * 180 / std::numbers::pi : 90);
    l.Range = static_cast<float>(std::hypot(horizontal, z - 150));
    l.Azimuth = static_cast<float>(std::fmod(std::atan2(east, north) * 180 / std::numbers::pi + 360, 360));
    l.Sig = i == 0 ? sfSurface : sfSigTemp;
    if (!tracked) l.Time = l.Range = l.Azimuth = l.Elevation = kMissing;
  }
  return rec;
}


void BM_BuildBufrMessage(benchmark::State& state) {
  auto rec = Ascent(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    std::string msg = BuildBufrMessage(*rec, test::ExampleEnvelope());
    benchmark::DoNotOptimize(msg.data());
  }
  state.SetBytesProcessed(state.iterations() * BufrMessageLength(rec->LevelCount));
}
BENCHMARK(BM_BuildBufrMessage)
    ->ArgsProduct({{1, 100, 2000}, {1, 0}})
    ->ArgNames({"levels", "tracked"})
    ->Unit(benchmark::kMicrosecond);

// The packing alone, into a buffer kept from one message to the next.
void BM_WriteBufrMessage(benchmark::State& state) {
  auto rec = Ascent(static_cast<int>(state.range(0)), state.range(1) != 0);
  std::vector<uint8_t> buffer(BufrMessageLength(rec->LevelCount));
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteBufrMessage(*rec, test::ExampleEnvelope(), buffer));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WriteBufrMessage)
    ->ArgsProduct({{1, 100, 2000}, {1, 0}})
    ->ArgNames({"levels", "tracked"})
    ->Unit(benchmark::kMicrosecond);

// The whole call: message, envelope, temporary file flushed to disk and renamed.
void BM_EncodeBufr(benchmark::State& state) {
  auto rec = Ascent(static_cast<int>(state.range(0)), state.range(1) != 0);
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path dir =
      std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "varsel-bench-encoder";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "A_IUSD01XXXX141200_12345.bin").string();
  YesDialogs dialogs;
  for (auto _ : state) {
    if (!EncodeBufr(*rec, test::ExampleEnvelope(), path, dialogs)) state.SkipWithError("size limit");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EncodeBufr)
    ->ArgsProduct({{1, 100, 2000}, {1, 0}})
    ->ArgNames({"levels", "tracked"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varsel
