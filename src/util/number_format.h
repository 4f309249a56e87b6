// The one formatter of the numbers the faces show: fixed decimals, the face's decimal sign, no
// «-0,0», whatever the process locale (std::to_chars only). Files and SVG keep the point.
#pragma once

#include <string>

namespace varsel {

// The Russian faces write «229,5 гПа»; files, JSON and the SVG's own numbers write "229.5".
enum class DecimalSign : char { Comma = ',', Point = '.' };

// `v` with exactly `decimals` places (0 to 15): "-4,1", "0,0", "12". The value is rounded as it
// reads in its shortest form, half away from zero (2.5 gives "3", 0.125 gives "0,13", the float
// 229.45f gives "229,5"), so a number never differs from the same number typed in a file. A text
// that rounds to zero carries no sign. NaN and the infinities give an empty text.
std::string FormatFixed(double v, int decimals, DecimalSign sign = DecimalSign::Comma);
std::string FormatFixed(float v, int decimals, DecimalSign sign = DecimalSign::Comma);

// The same without trailing zeros and without a bare decimal sign: "0,1", "2", "12,25".
std::string FormatTrimmed(double v, int maxDecimals, DecimalSign sign = DecimalSign::Comma);

}  // namespace varsel
