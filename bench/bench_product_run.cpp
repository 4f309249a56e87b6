// Whole BUFR product runs (name, load, encode, write the bulletin) for the two largest inputs:
// a 2000-level wide TAE-3 table with its ".GROUND" file, and a 2000-level profile.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_dialogs.h"
#include "bufr/product_run.h"
#include "support/fixed_clock.h"
#include "util/cp1251.h"

namespace varsel {
namespace {


std::string Printf(const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// A standard-atmosphere-like ascent: pressure falls from 1012 hPa by a constant ratio per level.
double PressureAt(int i, int levels) { return 1012.4 * std::pow(6.0 / 1012.4, double(i) / levels); }
double HeightAt(double p) { return 44330.0 * (1 - std::pow(p / 1013.25, 0.1903)); }
double TemperatureAt(double h) { return h < 11000 ? -4.8 - 6.5 * h / 1000 : -76.3 + h / 2000; }

std::string WideTable(int levels) {
  std::string s = Win1251("ТАБЛИЦА ТАЭ-3 (АРВК)\r\nСИНОПТИЧЕСКИЙ ИНДЕКС СТАНЦИИ: 26063\r\n"
                    "ОБЛАЧНОСТЬ: 38262\r\n\r\n"
                    "ОТМЕТКИ       H       P       T    U   dd   ff      D\r\n");
  for (int i = 0; i < levels; ++i) {
    double p = PressureAt(i, levels), h = HeightAt(p) + 78;
    s += Printf("%-7s%6.3f%8.2f%7.1f%5d%5d%5d%7.1f\r\n", i % 50 == 0 ? "T" : "", h / 1000, p,
                TemperatureAt(h), 80 - i % 60, 200 + i % 90, 3 + i % 40, 1.0 + (i % 30) / 10.0);
  }
  return s;
}

std::string GroundLayer() {
  std::string s = Win1251("ДАННЫЕ ПРИЗЕМНОГО СЛОЯ\r\n  H     P  ff  dd     T   U   D   ПРИЗЕМНЫЙ СЛОЙ\r\n");
  for (int i = 1; i <= 20; ++i) {
    double p = 1012.4 - i * 1.17;
    s += Printf("%3d %.1f %2d %3d %5.1f %3d%4.1f\r\n", i * 5, p, 3 + i % 5, 200 + i, -4.8 - i * 0.3,
                85, 1.5);
  }
  return s;
}

std::string Profile(int levels) {
  std::string s = Win1251("Индекс станции: 26063\r\nВремя выпуска: 05:30\r\n\r\n\r\n"
                    "Облачность: 38262\r\nКод радиозонда: 88\r\n\r\n\r\n\r\n"
                    "     t      D     H       P      EL     AZ     DD    SP      T   U   dT\r\n");
  for (int i = 0; i < levels; ++i) {
    double p = PressureAt(i, levels), h = HeightAt(p) + 78;
    s += Printf("%4.1f%7d%6d%8.2f%7.2f%7.2f%7.1f%6.1f%7.1f%3d%6.1f%s\r\n", i * 3.0,
                static_cast<int>(h * 1.8), static_cast<int>(h), p, 30.0, 70.0, 250.0,
                5.0 + i % 30, TemperatureAt(h), 80 - i % 60, 2.0, i % 10 == 0 ? " TI DI VI" : "");
  }
  return s;
}

struct Station {
  std::filesystem::path dir;
  std::unique_ptr<SoundingRecord> rec = std::make_unique<SoundingRecord>();

  explicit Station(const char* name) {
    dir = std::filesystem::temp_directory_path() /
          (std::string(name) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    rec->StationInd = 26063;
    rec->StationIndText = "26063";
    rec->StationLat = 59.95;
    rec->StationLon = 30.70;
    rec->StationBarometerHeight = rec->StationGroundHeight = rec->StationRSReleaseHeight = 78;
    rec->Center = 4;
    rec->ShortName = true;
    rec->AscentPath = (dir / "14.12.2026-05.30.info").string();
    rec->LaunchTime = 46370.229166;
    rec->ObsTime = 46370.25;
    request.envelope.BufrHeading = "IUSD01 RUMS 140600";
    request.envelope.BufrSeqNum = "001";
    request.RadiosondeType = 88;
  }
  BufrRequest request;
  ~Station() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void Put(const std::string& ext, const std::string& bytes) {
    std::ofstream(dir / ("14.12.2026-05.30" + ext), std::ios::binary) << bytes;
  }
};

void Run(benchmark::State& state, Station& st) {
  YesDialogs dialogs;
  FixedClock clock(46370.2521);
  for (auto _ : state) {
    if (!MakeBufrProduct(st.request, *st.rec, dialogs, clock).ready) {
      state.SkipWithError("product run failed");
    }
    benchmark::DoNotOptimize(st.rec->LevelCount);
  }
  state.counters["levels"] = st.rec->LevelCount;
}

void BM_ProductRunWideTae3AndGround(benchmark::State& state) {
  Station st("varsel-bench-wide");
  st.rec->SoundingSystem = 1;
  st.Put(".tae3", WideTable(2000));
  st.Put(".GROUND", GroundLayer());
  Run(state, st);
}
BENCHMARK(BM_ProductRunWideTae3AndGround)->Unit(benchmark::kMillisecond);

void BM_ProductRunProfile(benchmark::State& state) {
  Station st("varsel-bench-profile");
  st.rec->SoundingSystem = 3;
  st.Put(".prof", Profile(2000));
  Run(state, st);
}
BENCHMARK(BM_ProductRunProfile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varsel
