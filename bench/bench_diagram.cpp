// The aerological diagram of the 4,500-level demo ascent (what the preview window and
// varsel-batch diagram draw): the geometry alone, its SVG, and both in each kind of diagram;
// also the 7,000-level generated ascent, the longest the benchmarks use. The frame's fit, the
// labels kept off the curves and the barbs kept apart are part of the geometry.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_dialogs.h"
#include "check/diagram.h"
#include "check/diagram_svg.h"
#include "sounding/profile.h"
#include "support/ascent_generator.h"

namespace varsel {
namespace {

const std::vector<TLevel>& DemoAscent() {
  static const std::vector<TLevel> levels = [] {
    std::ifstream in(VARSEL_SOURCE_DIR "/demo-profile/ascents/D0-11.30.prof.1", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    auto rec = std::make_unique<SoundingRecord>();
    rec->StationInd = 26063;
    rec->StationIndText = "26063";
    std::vector<TLevel> out;
    ReadOptions options;
    options.wideLevels = &out;
    YesDialogs dialogs;
    ReadProfileBytes(std::move(bytes), "D0-11.30.prof.1", *rec, options, dialogs);
    return out;
  }();
  return levels;
}

// Two findings, as an ascent with an error has them.
CheckReport TwoFindings() {
  CheckReport report;
  Finding f;
  f.severity = Severity::Error;
  f.check = "hydrostatic";
  f.pressure = 500;
  report.findings = {f, f};
  report.findings[1].pressure = 850;
  report.findings[1].check = "dewpoint";
  return report;
}

void Run(benchmark::State& state, const std::vector<TLevel>& levels, DiagramKind kind, bool svg) {
  if (levels.empty()) state.SkipWithError("ascent not read");
  const CheckReport report = TwoFindings();
  size_t bytes = 0, points = 0, barbParts = 0;
  for (auto _ : state) {
    const Diagram d = MakeDiagram(levels, report, {.kind = kind});
    if (svg) {
      const std::string text = DiagramSvg(d);
      bytes = text.size();
      benchmark::DoNotOptimize(text.data());
    }
    points = 0;
    barbParts = 0;
    for (const DiagramPolyline& l : d.lines) {
      points += l.points.size();
      barbParts += l.layer == DiagramLayer::Barb ? 1 : 0;
    }
    benchmark::DoNotOptimize(d.lines.data());
  }
  state.counters["levels"] = static_cast<double>(levels.size());
  state.counters["points"] = static_cast<double>(points);
  // Staffs and barbs: the placement that keeps them apart is part of the time.
  state.counters["barb_lines"] = static_cast<double>(barbParts);
  if (svg) state.counters["svg_bytes"] = static_cast<double>(bytes);
}

void BM_DiagramDemo4500(benchmark::State& state) {
  Run(state, DemoAscent(), DiagramKind::SkewT, false);
}
BENCHMARK(BM_DiagramDemo4500)->Unit(benchmark::kMicrosecond);

void BM_DiagramSvgDemo4500(benchmark::State& state) {
  Run(state, DemoAscent(), DiagramKind::SkewT, true);
}
BENCHMARK(BM_DiagramSvgDemo4500)->Unit(benchmark::kMicrosecond);

void BM_DiagramSvgDemo4500Emagram(benchmark::State& state) {
  Run(state, DemoAscent(), DiagramKind::Emagram, true);
}
BENCHMARK(BM_DiagramSvgDemo4500Emagram)->Unit(benchmark::kMicrosecond);

void BM_DiagramSvgGenerated7000(benchmark::State& state) {
  static const std::vector<TLevel> levels = test::OneSecondAscent({.levels = 7000});
  Run(state, levels, DiagramKind::SkewT, true);
}
BENCHMARK(BM_DiagramSvgGenerated7000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varsel
