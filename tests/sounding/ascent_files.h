// Helpers for the reader tests: ascent files written as the station writes them
// (Windows-1251, CR LF) from UTF-8 lines, and a record with the test station's values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "station/record.h"
#include "support/test_support.h"
#include "util/cp1251.h"

namespace varsel::test {

// Lines joined by CR LF (and ended by one), converted to Windows-1251.
inline std::string Cp1251Lines(const std::vector<std::string>& utf8Lines) {
  std::string text;
  for (const auto& l : utf8Lines) text += l + "\r\n";
  return Utf8ToCp1251(text);
}

// A fresh record of station 26063 (barometer at 74 m) on heap: Levels is large.
inline std::unique_ptr<SoundingRecord> StationRecord(const std::string& ascentPath = "/st/asc.info") {
  auto rec = std::make_unique<SoundingRecord>();
  rec->StationInd = 26063;
  rec->StationIndText = "26063";
  rec->StationBarometerHeight = 74.4;
  rec->AscentPath = ascentPath;
  return rec;
}

}  // namespace varsel::test
