// The check's report as varsel-batch check writes it: text, one finding to a line, or JSON.
#pragma once

#include <string>

#include "check/check.h"

namespace varsel {

// {"ascent": "<path>", "errors": N, "warnings": M, "findings": [{"severity": "error",
// "check": "hydrostatic", "pressure": 500.0, "height": 5570.0, "value": 5570.0,
// "expected": 5530.0, "text": "…"}]}: absent numbers as null, numbers with a point whatever
// the process locale, texts UTF-8 with JSON's escapes. `ascentPath` is UTF-8.
std::string CheckReportJson(const std::string& ascentPath, const CheckReport& report);

// The summary line, then each finding on a line of its own.
std::string CheckReportText(const CheckReport& report);

}  // namespace varsel
