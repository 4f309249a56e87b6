// Makes the one-second ascent of the demo profile station and its TEMP report
// (demo-profile/ascents/D0-11.30.prof.1 and D0-11.30.KN04) from the test generator, always the
// same bytes:
//   varsel-demo-ascent PROFILE REPORT          writes both files
//   varsel-demo-ascent --check PROFILE REPORT  exit status 1 when a file differs from what it
//                                              would write
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/ascent_generator.h"
#include "support/profile_writer.h"
#include "support/temp_writer.h"

namespace {

std::vector<varsel::TLevel> DemoLevels() {
  varsel::test::AscentShape shape;
  shape.levels = 4500;           // 75 minutes at one level a second
  shape.stationHeight = 78;      // the demo station's barometer height
  shape.topHeight = 22700;       // burst near 40 hPa, about 5 m/s on average
  shape.surfacePressure = 1009.8;
  shape.surfaceTemperature = -7.1;
  shape.surfaceHumidity = 88;
  return varsel::test::OneSecondAscent(shape);
}

std::string DemoProfile(const std::vector<varsel::TLevel>& levels) {
  varsel::test::ProfileHeader header;
  header.launch = "11:30";
  return varsel::test::ProfileText(levels, header);
}

// Dated as the demo's other sample reports: prepare-demo.sh gives them the ascent's own day.
std::string DemoReport(const std::vector<varsel::TLevel>& levels) {
  varsel::test::TempHeader header;
  header.launch = "11:30";
  header.hour = 12;
  return varsel::test::TempReportText(levels, header);
}

bool Same(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  const std::string have{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (have == text) return true;
  std::fprintf(stderr, "%s is not what the generator makes; run varsel-demo-ascent PROFILE REPORT\n",
               path.c_str());
  return false;
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 4 && std::string_view(argv[1]) == "--check";
  if (argc != 3 && !check) {
    std::fputs("usage: varsel-demo-ascent [--check] PROFILE REPORT\n", stderr);
    return 2;
  }
  const std::string profile = argv[argc - 2];
  const std::string report = argv[argc - 1];
  const std::vector<varsel::TLevel> levels = DemoLevels();
  const std::string profileText = DemoProfile(levels);
  const std::string reportText = DemoReport(levels);
  if (check) {
    const bool same = Same(profile, profileText);
    return same && Same(report, reportText) ? 0 : 1;
  }
  return Write(profile, profileText) && Write(report, reportText) ? 0 : 1;
}
