// A single wrong temperature against a profile that really bends there: a synthetic ascent with
// its heights from its own temperatures (as a sounding system computes them), a tropopause at
// 200 hPa that is a standard level and no significant level of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "check/check.h"

namespace varsel {
namespace {

constexpr double kRdOverG0 = 29.2713;

// 1000 to 50 hPa in steps of 25 hPa (and the standard levels between): 15 °C at the ground,
// 6.5 °C/km up to 200 hPa, isothermal above.
std::vector<TLevel> Profile() {
  std::vector<float> pressures;
  for (int p = 1000; p >= 50; p -= 25) pressures.push_back(static_cast<float>(p));
  for (float p : {925.f, 850.f, 700.f, 500.f, 400.f, 300.f, 250.f, 150.f, 100.f, 70.f}) {
    if (std::find(pressures.begin(), pressures.end(), p) == pressures.end()) pressures.push_back(p);
  }
  std::sort(pressures.rbegin(), pressures.rend());
  std::vector<TLevel> levels;
  double z = 100, t = 15;
  for (size_t i = 0; i < pressures.size(); ++i) {
    TLevel l;
    l.Pressure = pressures[i];
    if (i > 0) {
      // Up to the tropopause T falls with z; one step of the pair (z, T) at a time.
      const double dlnp = std::log(pressures[i - 1] / pressures[i]);
      double tNext = t;
      if (pressures[i] >= 200) {
        const double dz = kRdOverG0 * (t + 273.15) * dlnp;
        tNext = t - 6.5e-3 * dz;
      }
      z += kRdOverG0 * ((t + tNext) / 2 + 273.15) * dlnp;
      t = tNext;
    }
    l.Height = static_cast<float>(std::round(z));
    l.Temperature = static_cast<float>(std::round(t * 10) / 10);
    const int ip = static_cast<int>(l.Pressure);
    const bool standard = std::find(StandardLevels.begin(), StandardLevels.end(), ip) != StandardLevels.end();
    l.Sig = i == 0 ? sfSurface : standard ? sfStandard : sfSigTemp;
    if (i == 0 && standard) l.Sig |= sfStandard;
    levels.push_back(l);
  }
  return levels;
}

std::vector<std::string> At(const CheckReport& r, float pressure) {
  std::vector<std::string> found;
  for (const Finding& f : r.findings) {
    if (f.pressure && std::fabs(*f.pressure - pressure) < 0.05) found.push_back(f.check);
  }
  return found;
}

CheckReport Check(const std::vector<TLevel>& levels) {
  AscentToCheck a;
  a.levels = levels;
  return CheckAscent(a);
}

TEST(Spikes, AWrongValueStandsOutWhereTheRealCornerDoesNot) {
  const std::vector<TLevel> sound = Profile();
  const CheckReport clean = Check(sound);
  for (const Finding& f : clean.findings) {
    EXPECT_TRUE(f.check != "lapse_rate" && f.check != "hydrostatic") << FindingLine(f);
  }

  struct Case {
    const char* name;
    float pressure, error;
  };
  const Case cases[] = {
      {"the tropopause level colder", 200, -3},
      {"the tropopause level warmer", 200, 3},
      {"a tropospheric level warmer", 500, 3},
      {"a tropospheric level colder", 700, -3},
      {"a stratospheric level warmer", 100, 3.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TLevel> levels = sound;
    for (TLevel& l : levels) {
      if (l.Pressure == c.pressure) l.Temperature += c.error;
    }
    const std::vector<std::string> found = At(Check(levels), c.pressure);
    EXPECT_FALSE(found.empty());
  }
}

}  // namespace
}  // namespace varsel
