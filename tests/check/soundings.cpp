#include "soundings.h"

#include <charconv>
#include <sstream>

#include "support/test_support.h"

namespace varsel::test {
namespace {

float Value(const std::string& token) {
  if (token == "/") return kMissing;
  float v = 0;
  std::from_chars(token.data(), token.data() + token.size(), v);
  return v;
}

std::vector<RealSounding> Load() {
  std::vector<RealSounding> all;
  std::istringstream in(ReadBytes(Fixture("check/data/soundings.txt")));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      all.push_back({line.substr(2), {}});
      continue;
    }
    std::istringstream fields(line);
    std::string mark, p, z, t, td, dir, speed;
    fields >> mark >> p >> z >> t >> td >> dir >> speed;
    TLevel l;
    l.Pressure = Value(p);
    l.Height = Value(z);
    l.Temperature = Value(t);
    l.DewPoint = Value(td);
    l.WindDir = Value(dir);
    l.WindSpeed = Value(speed);
    l.Sig = mark == "S" ? sfSurface : mark == "M" ? sfStandard : sfSigTemp;
    all.back().levels.push_back(l);
  }
  return all;
}

}  // namespace

const std::vector<RealSounding>& RealSoundings() {
  static const std::vector<RealSounding> all = Load();
  return all;
}

AscentToCheck AscentOf(const std::vector<TLevel>& levels) {
  AscentToCheck a;
  a.levels = levels;
  return a;
}

}  // namespace varsel::test
