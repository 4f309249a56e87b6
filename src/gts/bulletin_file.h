// The files a bulletin travels in to the hub: an alphanumeric bulletin's text with the line ends
// of the GTS, the names in the WMO file-name pattern the desk's BUFR files already follow, and the
// name a file has on the hub until it is whole.
#pragma once

#include <string>
#include <string_view>

#include "gts/settings.h"
#include "util/datetime.h"

namespace varsel {

// The bulletin as mailed (heading line first), every line ending in CR CR LF as GTS bulletins
// do: a line's CR LF, LF or CR (and any CRs before them) becomes CR CR LF; a last line without
// an end gets one. The bytes are not otherwise changed (Windows-1251).
std::string GtsTextBulletin(std::string_view mailedText);

// What a bulletin's file name is made of.
struct GtsNameParts {
  std::string heading;       // the abbreviated heading, Windows-1251 ("USRS01 RUSP 140600 CCA")
  std::string stationIndex;  // "26063"
  std::string centre;        // CCCC of the long name
  bool shortName = true;     // [BUFR] ShortName: without the centre and the creation time
  DateTime created = 0;      // the long name's creation time (UTC)
};

// "A_<heading without blanks>_<index>.txt", or with ShortName off
// "A_<heading>_C_<CCCC>_<yyyyMMddhhmmss>_<index>.txt", as the desk names its BUFR files. The
// heading holds the day, hour and minute and the BBB indicator, so the names are unique within a
// month. Raises a setting error (kind Setting) when the name would hold anything but Latin
// letters, digits, '_', '-', '+' and '.', which the hubs' file names are made of.
std::string GtsBulletinFileName(const GtsNameParts& parts);

// Whether `name` is one file name the hub's commands can carry as it is.
bool IsGtsFileName(std::string_view name);

// The name under which the file is uploaded before it is renamed to `name`.
std::string GtsLockName(const std::string& name, GtsLock lock);

}  // namespace varsel
