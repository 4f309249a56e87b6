// What the preview window shows of an ascent before it leaves: the check's report, the levels
// the diagram and the table are drawn from, and the texts exactly as they would be sent.
#pragma once

#include <string>
#include <vector>

#include "check/check.h"
#include "station/record.h"

namespace varsel {

struct PreviewText {
  std::string title;  // "TTAA", "СЛОЙ", "BUFR-ABCD" ... (UTF-8)
  std::string text;   // the text as sent, UTF-8; for a BUFR message its main values
};

struct AscentPreview {
  std::string caption;  // the ascent's caption, as under the main window's title (UTF-8)
  std::string stationIndText;
  double stationLat = 0;  // degrees; south of the equator the diagram's barbs turn over
  DateTime obsTime = 0;
  std::vector<TLevel> levels;  // every level of the ascent, surface first
  CheckReport report;
  std::vector<PreviewText> texts;
};

}  // namespace varsel
