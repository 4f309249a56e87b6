// The check of an ascent before anything of it leaves: the rules the data centres apply to
// upper-air reports (hydrostatic heights, lapse rates, dew point, climatological ranges,
// completeness, times, the TEMP parts file against the ascent, the high-resolution message's
// offsets and displacement), run on the ascent the desk holds in memory. Findings are values;
// the faces show them, the desk asks and journals.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sounding/reading_context.h"
#include "station/record.h"
#include "util/datetime.h"

namespace varsel {

enum class Severity { Error, Warning };

// "error" or "warning", as the JSON and the journal write it.
const char* SeverityName(Severity severity);

// The checks' ids as the JSON writes them, in the order they run: "read" (a line of the
// ascent's files the readers cannot read), "hydrostatic", "lapse_rate", "dewpoint", "range",
// "completeness", "time", "temp_parts", "hires".
std::span<const std::string_view> CheckIds();

// The Russian name of check `id` for every text a face shows («гидростатика» for
// "hydrostatic"); an id the check does not know comes back as it is.
std::string_view CheckName(std::string_view id);

struct Finding {
  Severity severity = Severity::Warning;
  std::string check;  // one of CheckIds()
  std::optional<double> pressure;  // hPa, of the level found at fault
  std::optional<double> height;    // gpm
  std::optional<double> value;     // what was found (m, °C, %, m/s, s as the check has it)
  std::optional<double> expected;  // what fits, where it can be computed (a height: the one that fits)
  std::string text;                // for the operator, Russian, UTF-8
};

// What the check looks at: the station, the ascent's times and every level of the ascent in
// the order of the file (surface first), and the ascent's TEMP parts file where one exists.
struct AscentToCheck {
  std::string stationIndText;  // "26063"
  double stationLat = 0;
  double stationLon = 0;
  double stationHeight = 0;  // m, the release height
  DateTime launchTime = 0;
  DateTime obsTime = 0;
  std::span<const TLevel> levels;
  // The bytes of the ".KN4"/".KN04" file (Windows-1251); none when the ascent has no such file.
  std::optional<std::string> tempParts;
  std::string tempPartsPath;  // its path, for the texts
  // The level lines of the ascent's files that the readers could not read.
  std::span<const UnreadLine> unreadLines;
  // [BUFR] WIGOSId as configured (Windows-1251); empty when the station has none.
  std::string wigosId;
};

struct CheckReport {
  std::vector<Finding> findings;  // ordered by check, then from the ground up
  int errors() const;
  int warnings() const;
  bool clean() const { return findings.empty(); }
};

// Runs every check on `ascent`. Never raises for the data it looks at: a level it cannot use is
// a finding or is passed over.
CheckReport CheckAscent(const AscentToCheck& ascent);

// The one-line summary under the ascent's caption: «Проверка: замечаний нет» or
// «Проверка: ошибок — 2, предупреждений — 1» (UTF-8).
std::string SummaryLine(const CheckReport& report);

// One finding on one line for stderr, the check's question and the journal's detail:
// «ошибка, гидростатика, 500 гПа: <text>» (UTF-8).
std::string FindingLine(const Finding& finding);

}  // namespace varsel
