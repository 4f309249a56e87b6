// The ascent choice: launch time from the index file's name, the nominal observation hour,
// the layer bulletin's time and the window's label text; the operator's refusals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/datetime.h"

namespace varsel {

struct Settings;
struct SoundingRecord;
class OperatorDialogs;

struct LaunchTimeResult {
  DateTime launchTime = 0;  // 0 when the name gives no valid moment
  bool compact = false;     // "20261214-0530" rather than "14.12.2026-05.30"
};

// Launch time from the base name of an index file, in the dotted or the compact form.
// A field that is not a whole number from 0 to 65535 raises a conversion error naming the
// field's text and the name.
LaunchTimeResult TimeFromFileName(std::string_view path);

// The launch moved to the nearest whole hour; minutes 30 to 59 go to the next hour.
DateTime ObsTimeFrom(DateTime launchTime);
// The observation time, shifted by UTCBias hours when the layer report is in local time.
DateTime LayerTimeFrom(DateTime obsTime, const Settings& settings);

// Whether a system writes compact index names (systems 5 to 7).
bool CompactNamesAllowed(int soundingSystem);
// ".info" in any case.
bool HasInfoExtension(std::string_view path);

// "14.12.2026-05.30|14.12.26 06:00 ВСВ" (UTF-8; the path is native).
std::string AscentLabel(std::string_view ascentPath, DateTime obsTime);
// The refusal shown when no observation time can be taken from the name.
std::string NoTimeMessage(std::string_view ascentPath);

// Takes a chosen index file: sets AscentPath, LaunchTime, ObsTime and LayerTime in the record
// and returns the label text. Returns nothing for a file that is not an index file (silently),
// and after showing its message for a name without a usable time.
std::optional<std::string> AcceptAscent(const std::string& path, const Settings& settings,
                                        SoundingRecord& record, OperatorDialogs& dialogs);

}  // namespace varsel
