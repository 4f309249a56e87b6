// Speed of the high-resolution TEMP encoder (3 09 057) on a generated one-second ascent of
// 7,000 levels, beside the 3 09 052 encoder on the first 2,000 levels of the same ascent (its
// cap), so that the two per-level figures compare like for like. "tracked" levels compute the
// sonde's position; untracked ones (as TAE-3 tables give) do not.
//
// Counters: per_level is the time of one level (whole message / levels); allocs is the number
// of heap allocations per message, counted by the replaced operator new below.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bufr/encoder.h"
#include "bufr/encoder_fixtures.h"
#include "bufr/hires_encoder.h"
#include "hires_ascent.h"
#include "station/record.h"

namespace {
std::atomic<size_t> gAllocations{0};
}  // namespace

// Every allocation of the benchmark program passes here; the encoder benchmarks read the count.
// Out of line, like the deletes, so that the compiler does not pair malloc and free with
// new-expressions and warn about a mismatch.
[[gnu::noinline]] void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace varsel {
namespace {

using bench::Ascent;
using bench::Levels;

void SetCounters(benchmark::State& state, size_t levels, size_t allocations) {
  state.counters["per_level"] = benchmark::Counter(
      static_cast<double>(levels), benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations),
                                                benchmark::Counter::kAvgIterations);
}

// The packing alone, into a buffer kept from one message to the next.
void BM_WriteHiResMessage(benchmark::State& state) {
  const std::vector<TLevel> levels =
      Levels(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  const HiResAscent a = Ascent(levels);
  std::vector<uint8_t> buffer(HiResMessageLength(levels.size()));
  const size_t before = gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteHiResMessage(a, buffer));
    benchmark::ClobberMemory();
  }
  SetCounters(state, levels.size(), gAllocations.load(std::memory_order_relaxed) - before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_WriteHiResMessage)
    ->ArgsProduct({{2000, 7000}, {1, 0}})
    ->ArgNames({"levels", "tracked"})
    ->Unit(benchmark::kMicrosecond);

// The bulletin file's bytes as the product run gets them (one allocation), file write excluded.
void BM_BuildHiResBulletin(benchmark::State& state) {
  const std::vector<TLevel> levels = Levels(7000, true);
  const HiResAscent a = Ascent(levels);
  const std::string seqNum = "042", heading = "IUSD01 RUMA 140600";
  const size_t before = gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    std::string file = BuildHiResBulletin(a, seqNum, heading);
    benchmark::DoNotOptimize(file.data());
  }
  SetCounters(state, levels.size(), gAllocations.load(std::memory_order_relaxed) - before);
}
BENCHMARK(BM_BuildHiResBulletin)->Unit(benchmark::kMicrosecond);

// The 3 09 052 encoder on the first 2,000 levels of the same ascent, for the ratio.
void BM_Write309052Message(benchmark::State& state) {
  const std::vector<TLevel> levels = Levels(2000, state.range(0) != 0);
  auto rec = test::ExampleStation();
  rec->LevelCount = static_cast<uint16_t>(levels.size());
  std::copy(levels.begin(), levels.end(), rec->Levels.begin());
  std::vector<uint8_t> buffer(BufrMessageLength(rec->LevelCount));
  const size_t before = gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteBufrMessage(*rec, test::ExampleEnvelope(), buffer));
    benchmark::ClobberMemory();
  }
  SetCounters(state, levels.size(), gAllocations.load(std::memory_order_relaxed) - before);
}
BENCHMARK(BM_Write309052Message)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("tracked")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varsel
