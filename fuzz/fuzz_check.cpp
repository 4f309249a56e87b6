// The check of an ascent: the input gives a few levels (any float bits, the surface first) and
// then the bytes of the ascent's ".KN4", whose TTAA and TTCC the check reads against the
// levels. Nothing it is given may crash it or make it raise.
#include <cstring>
#include <vector>

#include "check/check.h"
#include "check/report_text.h"
#include "harness_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varsel;
  fuzz::Input in(data, size);
  const uint8_t count = in.Byte() % 40;
  std::vector<TLevel> levels(count);
  for (TLevel& l : levels) {
    float* fields[] = {&l.Time,      &l.Range,    &l.Height,   &l.Pressure,
                       &l.Azimuth,   &l.Elevation, &l.WindDir, &l.WindSpeed,
                       &l.Temperature, &l.Humidity, &l.DewPoint};
    for (float* f : fields) {
      uint8_t bytes[4] = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
      std::memcpy(f, bytes, sizeof bytes);
    }
    l.Sig = static_cast<uint32_t>(in.Byte()) | (static_cast<uint32_t>(in.Byte()) << 8);
  }
  AscentToCheck a;
  a.stationIndText = "26063";
  a.stationLat = 59.95;
  a.stationLon = 30.7;
  a.launchTime = 46370.229;  // 14.12.2026 05:30
  a.obsTime = 46370.25;
  a.levels = levels;
  a.tempParts = in.Rest();
  a.wigosId = "0-20000-0-26063";
  const CheckReport report = CheckAscent(a);
  (void)CheckReportJson("a", report);
  (void)CheckReportText(report);
  return 0;
}
