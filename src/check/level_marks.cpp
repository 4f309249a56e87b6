// What the ascent's TEMP parts say of its levels: the significant-wind levels of parts B and D
// (section 21212) are marked as such among the levels the check and the preview look at. The
// TAE-3 table has no wind mark of its own; the station marks those levels "U" there.
#include <cmath>
#include <string_view>
#include <vector>

#include "check/check_internal.h"
#include "check/load_ascent.h"
#include "util/misc.h"

namespace varsel {
namespace {

bool LevelGroup(std::string_view g) {
  if (g.size() != 5 || g[0] != g[1]) return false;
  for (char c : g) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

struct Listed {
  std::vector<double> temperature, wind;  // hPa
  double tolerance = 0;                   // what the code's rounding leaves open, hPa
};

// The pressures of the significant levels of part `name` (TTBB: PPP in whole hPa, 1000 added
// below 100; TTDD: in tenths of a hPa): section one (nnPPP TTTDD) and 21212 (nnPPP dddff).
Listed SignificantLevels(std::string_view file, std::string_view name, bool tenths) {
  Listed listed;
  listed.tolerance = tenths ? 0.051 : 0.501;
  const std::vector<std::string_view> g = check_detail::PartGroups(file, name);
  std::vector<double>* into = &listed.temperature;
  for (size_t i = 2; i < g.size();) {
    if (g[i] == "21212") {
      into = &listed.wind;
      ++i;
      continue;
    }
    if (!LevelGroup(g[i])) break;  // 31313, 41414 and the regional sections end the levels
    const int ppp = (g[i][2] - '0') * 100 + (g[i][3] - '0') * 10 + (g[i][4] - '0');
    into->push_back(tenths ? ppp / 10.0 : (ppp < 100 ? ppp + 1000 : ppp));
    i += 2;
  }
  return listed;
}

bool Lists(const std::vector<double>& pressures, double p, double tolerance) {
  for (double q : pressures) {
    if (std::fabs(q - p) <= tolerance) return true;
  }
  return false;
}

constexpr uint32_t kWindBits = sfSigWindDir | sfSigWindSpeed;

}  // namespace

void MarkLevelsOfTempParts(std::vector<TLevel>& levels, std::string_view tempParts) {
  for (const auto& [name, tenths] : {std::pair{"TTBB", false}, std::pair{"TTDD", true}}) {
    const Listed listed = SignificantLevels(tempParts, name, tenths);
    for (double pw : listed.wind) {
      // The level the group stands for: a marked one where there is one within the rounding,
      // else the nearest.
      TLevel* best = nullptr;
      for (TLevel& l : levels) {
        if (!Present(l.Pressure) || std::fabs(l.Pressure - pw) > listed.tolerance) continue;
        if (best == nullptr) {
          best = &l;
          continue;
        }
        const bool marked = !(l.Sig & sfUnmarked), bestMarked = !(best->Sig & sfUnmarked);
        if (marked != bestMarked ? marked
                                 : std::fabs(l.Pressure - pw) < std::fabs(best->Pressure - pw)) {
          best = &l;
        }
      }
      if (best == nullptr) continue;
      best->Sig = (best->Sig | kWindBits) & ~uint32_t{sfUnmarked};
      // Its "U" stands for the wind unless the part lists it among the humidity levels too.
      if (!Lists(listed.temperature, best->Pressure, listed.tolerance)) best->Sig &= ~uint32_t{sfSigHum};
    }
  }
}

}  // namespace varsel
