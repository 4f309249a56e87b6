// ecCodes beside our encoder on the same message: the 7,000-level high-resolution message that
// BM_WriteHiResMessage packs, decoded by ecCodes (every value unpacked) and packed again by
// ecCodes from those values. Built only where the ecCodes library is installed.
#include <benchmark/benchmark.h>
#include <eccodes.h>

#include <cstdint>
#include <vector>

#include "../hires_ascent.h"

namespace varsel {
namespace {

std::vector<uint8_t> OurMessage() {
  const std::vector<TLevel> levels = bench::Levels(7000, true);
  const HiResAscent a = bench::Ascent(levels);
  std::vector<uint8_t> buffer(HiResMessageLength(levels.size()));
  buffer.resize(WriteHiResMessage(a, buffer));
  return buffer;
}

// Decodes `message` into a new handle with every value unpacked; nullptr on failure.
codes_handle* Unpacked(const std::vector<uint8_t>& message) {
  codes_handle* h = codes_handle_new_from_message(nullptr, message.data(), message.size());
  if (h && codes_set_long(h, "unpack", 1) != 0) {
    codes_handle_delete(h);
    h = nullptr;
  }
  return h;
}

void BM_EccodesDecodeHiRes7000(benchmark::State& state) {
  const std::vector<uint8_t> message = OurMessage();
  for (auto _ : state) {
    codes_handle* h = Unpacked(message);
    if (!h) {
      state.SkipWithError("ecCodes did not decode the message");
      break;
    }
    codes_handle_delete(h);
  }
}
BENCHMARK(BM_EccodesDecodeHiRes7000)->Unit(benchmark::kMillisecond);

// ecCodes packs the data section again from the decoded values (decode time excluded).
void BM_EccodesRepackHiRes7000(benchmark::State& state) {
  const std::vector<uint8_t> message = OurMessage();
  for (auto _ : state) {
    state.PauseTiming();
    codes_handle* h = Unpacked(message);
    state.ResumeTiming();
    const void* out = nullptr;
    size_t size = 0;
    if (!h || codes_set_long(h, "pack", 1) != 0 || codes_get_message(h, &out, &size) != 0) {
      state.SkipWithError("ecCodes did not pack the message");
      if (h) codes_handle_delete(h);
      break;
    }
    benchmark::DoNotOptimize(out);
    state.PauseTiming();
    codes_handle_delete(h);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EccodesRepackHiRes7000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varsel
