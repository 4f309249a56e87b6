// Makes the one-second ascent of the demo profile station (demo-profile/ascents/D0-11.30.prof.1)
// from the test generator, always the same bytes:
//   varsel-demo-ascent FILE          writes the profile
//   varsel-demo-ascent --check FILE  exit status 1 when FILE differs from what it would write
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "support/ascent_generator.h"
#include "support/profile_writer.h"

namespace {

std::string DemoProfile() {
  varsel::test::AscentShape shape;
  shape.levels = 4500;           // 75 minutes at one level a second
  shape.stationHeight = 78;      // the demo station's barometer height
  shape.topHeight = 22700;       // burst near 40 hPa, about 5 m/s on average
  shape.surfacePressure = 1009.8;
  shape.surfaceTemperature = -7.1;
  shape.surfaceHumidity = 88;
  varsel::test::ProfileHeader header;
  header.launch = "11:30";
  return varsel::test::ProfileText(varsel::test::OneSecondAscent(shape), header);
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fputs("usage: varsel-demo-ascent [--check] FILE\n", stderr);
    return 2;
  }
  const std::string path = argv[argc - 1];
  const std::string text = DemoProfile();
  if (check) {
    std::ifstream in(path, std::ios::binary);
    const std::string have{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (have == text) return 0;
    std::fprintf(stderr, "%s is not what the generator makes; run varsel-demo-ascent %s\n",
                 path.c_str(), path.c_str());
    return 1;
  }
  std::ofstream out(path, std::ios::binary);
  out << text;
  return out.good() ? 0 : 1;
}
