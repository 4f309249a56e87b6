// The preview's table of levels, the same in both windows: which levels it lists (the standard
// and significant ones and any a finding names, ground up), what each cell says, and which
// cells a finding flags.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "check/preview.h"

namespace varsel {

enum LevelColumn : int { kLevelP, kLevelH, kLevelT, kLevelTd, kLevelDd, kLevelFf, kLevelKind, kLevelColumns };

// The columns' titles (UTF-8).
extern const std::array<const char*, kLevelColumns> kLevelColumnTitles;

// A flagged cell: an error among its findings?, and the findings (places in the report).
struct LevelCellFlag {
  bool error = false;
  std::vector<size_t> findings;
};

struct LevelTable {
  std::vector<size_t> rows;  // places in the preview's levels, ground up
  std::map<std::pair<int, LevelColumn>, LevelCellFlag> flags;  // by row and column
  // The row of the level at `pressure` (hPa, within 0.05); -1 none.
  int RowOf(std::span<const TLevel> levels, double pressure) const;
};

LevelTable MakeLevelTable(const AscentPreview& preview);

// A cell as the operator reads it, with a decimal comma whatever the locale; empty when the
// value is missing. The last column names the level's kinds in full («у земли, стандартный,
// тропопауза»; a level without marks «обычный уровень»). UTF-8.
std::string LevelCellText(const TLevel& level, LevelColumn column);

// The level's kinds: in full (the «Уровень» cell's tooltip), or short enough for the cell
// («земля, станд., тропоп.»). UTF-8.
enum class LevelLabel { Full, Short };
std::string LevelKindText(const TLevel& level, LevelLabel form);

}  // namespace varsel
