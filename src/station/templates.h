// Heading and subject templates: "#$hh" escapes decoded at start-up, "{format}" date fields
// and the "<BBB>" mark expanded when a bulletin is composed. Texts are Windows-1251 bytes.
#pragma once

#include <string>
#include <string_view>

#include "util/datetime.h"

namespace varsel {

struct Settings;

// Replaces every "#$hh" (two hexadecimal digits) by the byte with that code, in one pass.
std::string DecodeEscapes(std::string_view text);
// Replaces each "{format}" by `time` formatted with that format (FormatDateTimeRu).
// A "{" without a "}" at least two characters after it ends the expansion: the rest stays as
// written; so does a field whose result again holds a "{".
std::string ExpandDateFields(std::string_view text, DateTime time);
// Replaces the first "<BBB>" (exact case) by `bbb`.
std::string InsertBBB(std::string_view text, std::string_view bbb);

// The date-time format language of the station's tools, with the Russian regional settings
// (day and month names in Windows-1251), "." as date and ":" as time separator.
std::string FormatDateTimeRu(std::string_view format, DateTime time);

enum class BulletinKind { Temp, Layer, Bufr };
// Head text + BBBText + tail text of the kind; joined also when BBBText is empty.
std::string BBBTextFor(BulletinKind kind, const Settings& settings, std::string_view bbbText);

}  // namespace varsel
