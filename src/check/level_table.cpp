// The preview's table of levels: its rows, cells and flags, for the Qt and the Windows window.
#include "check/level_table.h"

#include <algorithm>
#include <cmath>

#include "check/diagram.h"
#include "util/number_format.h"

namespace varsel {
namespace {

constexpr uint32_t kTableBits = sfSurface | sfStandard | sfSigTemp | sfSigHum | sfSigWindDir |
                                sfSigWindSpeed | sfTropopause | sfMaxWind;

LevelColumn ColumnOf(LevelQuantity q) {
  switch (q) {
    case LevelQuantity::Height: return kLevelH;
    case LevelQuantity::Temperature: return kLevelT;
    case LevelQuantity::DewPoint: return kLevelTd;
    case LevelQuantity::WindDir: return kLevelDd;
    case LevelQuantity::WindSpeed: return kLevelFf;
    case LevelQuantity::Pressure: break;
  }
  return kLevelP;
}

std::string Number(float v, int decimals) {
  if (!Present(v)) return {};
  return FormatFixed(v, decimals);
}

// The kinds a level's marks give it: an unmarked line's wind bits say nothing of it.
uint32_t MarkedBits(uint32_t sig) {
  if (sig & sfUnmarked) sig &= ~uint32_t{sfSigWindDir | sfSigWindSpeed};
  return sig & kTableBits;
}

}  // namespace

const std::array<const char*, kLevelColumns> kLevelColumnTitles = {
    "P, гПа", "H, м", "T, °C", "Td, °C", "dd, °", "ff, м/с", "Уровень"};

int LevelTable::RowOf(std::span<const TLevel> levels, double pressure) const {
  for (size_t r = 0; r < rows.size(); ++r) {
    const TLevel& l = levels[rows[r]];
    if (Present(l.Pressure) && std::abs(l.Pressure - pressure) < 0.05) return static_cast<int>(r);
  }
  return -1;
}

LevelTable MakeLevelTable(const AscentPreview& preview) {
  LevelTable t;
  const std::vector<TLevel>& levels = preview.levels;
  std::vector<char> flagged(levels.size(), 0);
  struct Pending {
    size_t level;
    LevelColumn column;
    size_t finding;
  };
  std::vector<Pending> pending;
  for (size_t i = 0; i < preview.report.findings.size(); ++i) {
    const Finding& f = preview.report.findings[i];
    const std::optional<double> p = FindingPressure(f, levels);
    const TLevel* level = p ? LevelAt(levels, *p) : nullptr;
    if (!level) continue;
    const size_t at = static_cast<size_t>(level - levels.data());
    flagged[at] = 1;
    pending.push_back({at, ColumnOf(FindingQuantity(f, level)), i});
  }
  for (size_t i = 0; i < levels.size(); ++i) {
    if (MarkedBits(levels[i].Sig) || flagged[i]) t.rows.push_back(i);
  }
  for (const Pending& p : pending) {
    const int row =
        static_cast<int>(std::lower_bound(t.rows.begin(), t.rows.end(), p.level) - t.rows.begin());
    LevelCellFlag& flag = t.flags[{row, p.column}];
    flag.error = flag.error || preview.report.findings[p.finding].severity == Severity::Error;
    flag.findings.push_back(p.finding);
  }
  return t;
}

std::string LevelKindText(const TLevel& level, LevelLabel form) {
  struct Kind {
    uint32_t bits;
    const char *full, *brief;
  };
  static const std::array<Kind, 7> kKinds = {{
      {sfSurface, "у земли", "земля"},
      {sfStandard, "стандартный", "станд."},
      {sfTropopause, "тропопауза", "тропоп."},
      {sfMaxWind, "макс. ветер", "макс. ветер"},
      {sfSigTemp, "особая T", "особ. T"},
      {sfSigHum, "особая влажность", "особ. U"},
      {sfSigWindDir | sfSigWindSpeed, "особый ветер", "особ. ветер"},
  }};
  const uint32_t sig = MarkedBits(level.Sig);
  std::string names;
  for (const Kind& k : kKinds) {
    if (!(sig & k.bits)) continue;
    if (!names.empty()) names += ", ";
    names += form == LevelLabel::Full ? k.full : k.brief;
  }
  if (names.empty()) names = form == LevelLabel::Full ? "обычный уровень" : "обычный";
  return names;
}

std::string LevelCellText(const TLevel& l, LevelColumn column) {
  switch (column) {
    case kLevelP: return Number(l.Pressure, 1);
    case kLevelH: return Number(l.Height, 0);
    case kLevelT: return Number(l.Temperature, 1);
    case kLevelTd: return Number(l.DewPoint, 1);
    case kLevelDd: return Number(l.WindDir, 0);
    case kLevelFf: return Number(l.WindSpeed, 1);
    case kLevelKind: return LevelKindText(l, LevelLabel::Full);
    case kLevelColumns: break;
  }
  return {};
}

}  // namespace varsel
