// The check on the 148 real soundings: the ones with a real fault are flagged where the fault
// is (the README says why each is judged faulty), the others get no error; and faults
// injected into every clean sounding are flagged at the level they were put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "soundings.h"

namespace varsel::test {
namespace {

struct Expected {
  const char* check;
  double pressure;
};

// The soundings judged faulty and one finding each must carry.
const std::map<std::string, std::vector<Expected>>& Faulty() {
  static const std::map<std::string, std::vector<Expected>> faulty = {
      {"72349_1976030400", {{"completeness", 925}}},
      {"BNA_2014072800", {{"completeness", 150}, {"completeness", 100}}},
      {"KALY_1999050400", {{"hydrostatic", 300}}},
      {"KAPX_1999050400", {{"completeness", 400}}},
      {"KBUF_1999050400", {{"completeness", 400}}},
      {"KFWD_1999050400", {{"completeness", 500}}},
      {"KJSJ_1999050400", {{"completeness", 20}}},
      {"KRIW_1999050400", {{"completeness", 250}}},
      {"KSIC_1999050400",
       {{"range", 250}, {"hydrostatic", 250}, {"hydrostatic", 400}, {"lapse_rate", 850}}},
      {"KSYA_1999050400", {{"lapse_rate", 500}}},
      {"VTS_2021042400", {{"completeness", 30}, {"completeness", 20}}},
  };
  return faulty;
}

bool Has(const CheckReport& r, const std::string& check, double pressure,
         Severity severity = Severity::Error) {
  return std::any_of(r.findings.begin(), r.findings.end(), [&](const Finding& f) {
    return f.check == check && f.pressure && std::fabs(*f.pressure - pressure) < 0.05 &&
           f.severity == severity;
  });
}

std::string Errors(const CheckReport& r) {
  std::string s;
  for (const Finding& f : r.findings) {
    if (f.severity == Severity::Error) s += "  " + FindingLine(f) + "\n";
  }
  return s;
}

std::string Warnings(const CheckReport& r) {
  std::string s;
  for (const Finding& f : r.findings) {
    if (f.severity == Severity::Warning) s += "  " + FindingLine(f) + "\n";
  }
  return s;
}

// A warning of the checks that judge the profile itself (not a missing top or a late launch).
bool ProfileWarning(const CheckReport& r) {
  return std::any_of(r.findings.begin(), r.findings.end(), [](const Finding& f) {
    return f.severity == Severity::Warning && (f.check == "lapse_rate" || f.check == "hydrostatic");
  });
}

// The soundings without a known fault get no error, and few of them a warning about their
// profile: an amber line on one ascent in four would teach the operator to pass it over.
TEST(RealSoundings, OnlyTheFaultyOnesGetErrorsAndWhereTheFaultIs) {
  ASSERT_FALSE(RealSoundings().empty());
  int clean = 0, warned = 0;
  std::string warnings;
  for (const RealSounding& s : RealSoundings()) {
    const CheckReport r = CheckAscent(AscentOf(s.levels));
    auto it = Faulty().find(s.name);
    if (it == Faulty().end()) {
      EXPECT_EQ(r.errors(), 0) << s.name << ":\n" << Errors(r);
      ++clean;
      if (ProfileWarning(r)) {
        ++warned;
        warnings += " " + s.name + ":\n" + Warnings(r);
      }
      continue;
    }
    for (const Expected& e : it->second) {
      EXPECT_TRUE(Has(r, e.check, e.pressure)) << s.name << " " << e.check << " " << e.pressure
                                               << ":\n" << Errors(r);
    }
  }
  const double share = static_cast<double>(warned) / clean;
  std::printf("[ clean    ] %d of %d without a known fault warned about the profile (%.1f %%)\n",
              warned, clean, 100 * share);
  EXPECT_LE(share, 0.10) << warnings;
}

// Injection over every clean sounding: the share of cases flagged at the level injected, as an
// error, by any check.
struct Injection {
  const char* name;
  // Changes `levels` at standard level `k` in its variant `v`; false when the level does not
  // take this fault.
  std::function<bool(std::vector<TLevel>& levels, size_t k, int v)> inject;
  std::function<bool(double p)> where;
  double minimumRate;
  // A warning counts too: 3 K at one level is within what the tropopause shows by itself where
  // the heights cannot tell, so there it is named as a warning.
  bool warningCounts = false;
  int variants = 1;  // faults tried at each level
  std::vector<std::string> variantNames = {};  // printed with their own figures
};

bool Standard(const TLevel& l) { return (l.Sig & sfStandard) != 0; }

TEST(RealSoundings, InjectedFaultsAreFlaggedAtTheirLevel) {
  const std::vector<Injection> injections = {
      {"height +-30 m, 925..250 hPa",
       [](std::vector<TLevel>& lv, size_t k, int) {
         if (!Present(lv[k].Height) || !Present(lv[k].Temperature)) return false;
         lv[k].Height += (k % 2 ? 30.f : -30.f);
         return true;
       },
       [](double p) { return p <= 925 && p >= 250; }, 0.98},
      {"height +-50 m, 200..100 hPa",
       [](std::vector<TLevel>& lv, size_t k, int) {
         if (!Present(lv[k].Height) || !Present(lv[k].Temperature)) return false;
         lv[k].Height += (k % 2 ? 50.f : -50.f);
         return true;
       },
       [](double p) { return p <= 200 && p >= 100; }, 0.95},
      {"temperature +-3 K",
       [](std::vector<TLevel>& lv, size_t k, int) {
         if (!Present(lv[k].Temperature)) return false;
         const float d = k % 2 ? 3.f : -3.f;
         lv[k].Temperature += d;
         if (Present(lv[k].DewPoint)) lv[k].DewPoint += d;
         return true;
       },
       [](double) { return true; }, 0.8, true},
      // 3, 4 and 5 K, warmer and colder: a single wrong value in the troposphere and the
      // lower stratosphere, where the tropopause and the inversions bend the real profile.
      {"temperature 3..5 K, 850..100 hPa",
       [](std::vector<TLevel>& lv, size_t k, int v) {
         if (!Present(lv[k].Temperature)) return false;
         const float d = static_cast<float>(3 + v / 2) * (v % 2 ? 1.f : -1.f);
         lv[k].Temperature += d;
         if (Present(lv[k].DewPoint)) lv[k].DewPoint += d;
         return true;
       },
       [](double p) { return p <= 850 && p >= 100; }, 0.95, true, 6,
       {"-3 K", "+3 K", "-4 K", "+4 K", "-5 K", "+5 K"}},
      {"dew point above temperature",
       [](std::vector<TLevel>& lv, size_t k, int) {
         if (!Present(lv[k].Temperature)) return false;
         lv[k].DewPoint = lv[k].Temperature + 0.5f;
         return true;
       },
       [](double) { return true; }, 1.0},
      {"standard level removed",
       [](std::vector<TLevel>& lv, size_t k, int) {
         if (k == 0 || k + 1 >= lv.size()) return false;
         lv.erase(lv.begin() + static_cast<std::ptrdiff_t>(k));
         return true;
       },
       [](double) { return true; }, 1.0},
  };
  for (const Injection& inj : injections) {
    int cases = 0, flagged = 0;
    std::vector<int> variantCases(inj.variants), variantFlagged(inj.variants);
    std::string missed;
    for (const RealSounding& s : RealSoundings()) {
      const CheckReport before = CheckAscent(AscentOf(s.levels));
      if (before.errors() > 0) continue;
      for (size_t k = 0; k < s.levels.size(); ++k) {
        const TLevel& l = s.levels[k];
        if (!Standard(l) || !inj.where(l.Pressure)) continue;
        for (int v = 0; v < inj.variants; ++v) {
          std::vector<TLevel> levels = s.levels;
          if (!inj.inject(levels, k, v)) continue;
          const CheckReport after = CheckAscent(AscentOf(levels));
          ++cases;
          ++variantCases[v];
          const bool hit = std::any_of(after.findings.begin(), after.findings.end(), [&](const Finding& f) {
            return (f.severity == Severity::Error || inj.warningCounts) && f.pressure && std::fabs(*f.pressure - l.Pressure) < 0.05;
          });
          if (hit) {
            ++flagged;
            ++variantFlagged[v];
          } else if (missed.size() < 2000) {
            missed += " " + s.name + "@" + std::to_string(static_cast<int>(l.Pressure)) + "/" + std::to_string(v);
          }
        }
      }
    }
    ASSERT_GT(cases, 0) << inj.name;
    const double rate = static_cast<double>(flagged) / cases;
    std::printf("[ injected ] %-30s %4d of %4d flagged (%.1f %%)\n", inj.name, flagged, cases,
                100 * rate);
    for (size_t v = 0; v < inj.variantNames.size(); ++v) {
      std::printf("[ injected ]   %-28s %4d of %4d flagged (%.1f %%)\n", inj.variantNames[v].c_str(),
                  variantFlagged[v], variantCases[v], 100.0 * variantFlagged[v] / variantCases[v]);
    }
    EXPECT_GE(rate, inj.minimumRate) << inj.name << "; missed:" << missed;
  }
}

}  // namespace
}  // namespace varsel::test
