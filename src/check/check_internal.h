// What the checks of an ascent share: the ascent prepared once (log-pressures, the standard
// levels, the hydrostatic residuals of the layers between them), locale-free number texts and
// one way to add a finding. Internal to src/check.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"

namespace varsel::check_detail {

inline constexpr double kRdOverG0 = 29.2713;  // m/K
inline constexpr double kKelvin = 273.15;

// One layer between consecutive anchors (the surface, then the standard levels with height and
// temperature), ground up.
struct Layer {
  int lower = 0, upper = 0;  // level indices
  double residual = 0;       // (z2 - z1) - Rd/g0 * mean Tv * ln(p1/p2), m
};

struct Prepared {
  const AscentToCheck& ascent;
  std::span<const TLevel> levels;
  std::vector<double> lnp;         // ln p of each level, 0 where the pressure is missing
  std::vector<int> standard;       // indices of the standard levels, ground up
  int surface = -1;                // index of the surface level, -1 when there is none
  double surfacePressure = 0;      // hPa, 0 when unknown
  double topPressure = 0;          // lowest pressure of the ascent, 0 when none
  std::vector<Layer> layers;       // hydrostatic layers, ground up
  std::vector<int> anchors;        // levels bounding them: anchors[i] = layers[i].lower
  // Per level: the layer below it and above it where the level is an anchor, -1 otherwise.
  std::vector<int> layerBelow, layerAbove;
  // What the residuals say, decided once for both checks that read them: a level whose height,
  // or whose temperature, the two layers around it blame.
  struct Blame {
    int level = 0;
    bool temperature = false;  // else the height
    double expected = 0;       // the height, or the temperature, that fits
  };
  std::vector<Blame> blamed;  // ground up
};

// Fills `blamed` from the layers.
void BlameLevels(Prepared& p);

Prepared Prepare(const AscentToCheck& ascent);

// Which standard pressure a level is (index in StandardLevels), -1 when none.
int StandardIndex(float pressure);
bool IsStandard(const TLevel& l);

// Numbers for the operator's texts, with a decimal comma, never from the process locale.
std::string Num(double v, int decimals = 0);
// "500 гПа", "942,9 гПа".
std::string Hpa(double p);

struct Out {
  std::vector<Finding>& findings;
  const char* check;
  void Add(Severity s, std::optional<double> pressure, std::optional<double> height,
           std::optional<double> value, std::optional<double> expected, std::string text) const;
};

std::optional<double> Opt(float v);

// Temperature of the levels that have one: interpolation in ln p.
double Interpolate(double x, double x1, double y1, double x2, double y2);

// The groups of one TEMP part ("TTAA" ...) of a parts file: from behind its name at the start
// of a line up to "="; empty when the file has no such part.
std::vector<std::string_view> PartGroups(std::string_view file, std::string_view name);

void CheckReadable(const Prepared& p, const Out& out);
void CheckHydrostatic(const Prepared& p, const Out& out);
void CheckLapseRate(const Prepared& p, const Out& out);
void CheckDewPoint(const Prepared& p, const Out& out);
void CheckRange(const Prepared& p, const Out& out);
void CheckCompleteness(const Prepared& p, const Out& out);
void CheckTimes(const Prepared& p, const Out& out);
void CheckTempParts(const Prepared& p, const Out& out);
void CheckHiRes(const Prepared& p, const Out& out);

}  // namespace varsel::check_detail
