// The readers over damaged files of 1 MB and 10 MB: what a crashed or zero-filled disk leaves
// (blank lines and one stray byte, zero bytes, one endless line, rubbish after a good header).
// Time per byte must stay flat from 1 MB to 10 MB: bytes_per_second of the two sizes of a
// case should match.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_dialogs.h"
#include "sounding/profile.h"
#include "sounding/reading_context.h"
#include "sounding/surface_layer.h"
#include "sounding/tae3.h"
#include "station/record.h"
#include "util/cp1251.h"
#include "util/error.h"
#include "util/inifile.h"

namespace varsel {
namespace {

enum Damage {
  kBlankLinesAndStrayByte,
  kZeroFilled,
  kOneLongLine,
  kRubbishAfterHeader,
  kCarriageReturnsOnly,  // short lines ended by CR alone, never LF
};

// `size` bytes of the damage, after `head` (which counts in the size).
std::string Damaged(Damage damage, size_t size, const std::string& head = {}) {
  std::string s = head;
  switch (damage) {
    case kBlankLinesAndStrayByte:
      while (s.size() + 3 < size) s += " \r\n";
      s += 'x';
      break;
    case kZeroFilled:
      s.append(size - std::min(size, s.size()), '\0');
      break;
    case kOneLongLine:
      s.append(size - std::min(size, s.size()), '7');
      break;
    case kRubbishAfterHeader:
      while (s.size() + 20 < size) s += "  12 ab 7/ .. -- x\r\n";
      break;
    case kCarriageReturnsOnly:
      while (s.size() + 8 < size) s += "  12 ab\r";
      break;
  }
  return s;
}

std::unique_ptr<SoundingRecord> Station() {
  auto rec = std::make_unique<SoundingRecord>();
  rec->StationInd = 26063;
  rec->StationBarometerHeight = 74;
  rec->AscentPath = "bench.info";
  return rec;
}

// Writes the bytes to a file once, so that the readers run through the file layer as they do
// at the station.
std::string OnDisk(const std::string& name, const std::string& bytes) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "varsel_bench_readers";
  fs::create_directories(dir);
  const fs::path path = dir / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

void Finish(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["ns_per_byte"] = benchmark::Counter(
      static_cast<double>(bytes) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                             benchmark::Counter::kInvert);
}

std::string Tae3Head(bool wide) {
  std::string head = Win1251("СИНОПТИЧЕСКИЙ ИНДЕКС СТАНЦИИ");
  head.resize(wide ? 30 : 29, ' ');
  head += "26063\r\n: 7/8//\r\n";
  head += wide ? "      H       P       T\r\n" : "   H      P     T\r\n";
  return head;
}

void BM_Tae3(benchmark::State& state, bool wide, Damage damage) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string bytes =
      Damaged(damage, size, damage == kRubbishAfterHeader ? Tae3Head(wide) : std::string());
  const std::string path = OnDisk(wide ? "wide.tae3" : "narrow.tae3", bytes);
  auto rec = Station();
  YesDialogs dialogs;
  for (auto _ : state) {
    rec->LevelCount = 0;
    ReadingContext ctx;
    ctx.Open(path);
    try {
      wide ? ReadTae3Wide(ctx, ReadOptions{}, *rec, dialogs)
           : ReadTae3Narrow(ctx, ReadOptions{}, *rec, dialogs);
    } catch (const VarselError&) {
    }
    benchmark::DoNotOptimize(rec->LevelCount);
  }
  Finish(state, size);
}

void BM_SurfaceLayer(benchmark::State& state, Damage damage) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string head = Win1251("ПРИЗЕМНЫЙ СЛОЙ") + "\r\n";
  const std::string path =
      OnDisk("x.GROUND", Damaged(damage, size, damage == kRubbishAfterHeader ? head : ""));
  auto rec = Station();
  YesDialogs dialogs;
  for (auto _ : state) {
    rec->LevelCount = 2;
    rec->Levels[0].Pressure = 1000;
    rec->Levels[1].Pressure = 900;
    ReadingContext ctx;
    try {
      ReadSurfaceLayer(ctx, path, *rec, dialogs);
    } catch (const VarselError&) {
    }
    benchmark::DoNotOptimize(rec->LevelCount);
  }
  Finish(state, size);
}

void BM_Profile(benchmark::State& state, Damage damage) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::string head = "Station: 26063\r\n";
  for (int i = 0; i < 8; ++i) head += "x: 1\r\n";
  head += "  T   H   SP\r\n";
  const std::string bytes = Damaged(damage, size, damage == kRubbishAfterHeader ? head : "");
  auto rec = Station();
  YesDialogs dialogs;
  for (auto _ : state) {
    try {
      ReadProfileBytes(bytes, "bench.prof", *rec, ReadOptions{}, dialogs);
    } catch (const VarselError&) {
    }
    benchmark::DoNotOptimize(rec->LevelCount);
  }
  Finish(state, size);
}

void BM_IniFile(benchmark::State& state, Damage damage) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string bytes = Damaged(damage, size, "[BUFR]\r\n");
  for (auto _ : state) {
    IniFile ini = IniFile::FromBytes(bytes, "OSTREL.CNF");
    benchmark::DoNotOptimize(ini.ReadString("BUFR", "CCCC", "XXXX"));
  }
  Finish(state, size);
}

constexpr int64_t kMB = 1 << 20;
#define VARSEL_SIZES ->Arg(kMB)->Arg(10 * kMB)->Unit(benchmark::kMillisecond)

BENCHMARK_CAPTURE(BM_Tae3, narrow_blank_lines_stray_byte, false, kBlankLinesAndStrayByte) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_Tae3, wide_blank_lines_stray_byte, true, kBlankLinesAndStrayByte) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_Tae3, narrow_zero_filled, false, kZeroFilled) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_Tae3, wide_one_long_line, true, kOneLongLine) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_Tae3, narrow_rubbish_after_header, false, kRubbishAfterHeader) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_Tae3, wide_rubbish_after_header, true, kRubbishAfterHeader) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_SurfaceLayer, blank_lines_stray_byte, kBlankLinesAndStrayByte) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_SurfaceLayer, zero_filled, kZeroFilled) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_SurfaceLayer, rubbish_after_header, kRubbishAfterHeader) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_Profile, blank_lines_stray_byte, kBlankLinesAndStrayByte) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_Profile, one_long_line, kOneLongLine) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_Profile, rubbish_after_header, kRubbishAfterHeader) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_Profile, carriage_returns_only, kCarriageReturnsOnly) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_Tae3, wide_carriage_returns_only, true, kCarriageReturnsOnly) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_SurfaceLayer, carriage_returns_only, kCarriageReturnsOnly) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_IniFile, blank_lines_stray_byte, kBlankLinesAndStrayByte) VARSEL_SIZES;
BENCHMARK_CAPTURE(BM_IniFile, one_long_line, kOneLongLine) VARSEL_SIZES;

}  // namespace
}  // namespace varsel
