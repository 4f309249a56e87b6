// Checks of configuration values that end up inside a bulletin's envelope or in a file name:
// a value that would break either is refused at start-up with a message naming its key.
#pragma once

#include <string>
#include <string_view>

namespace varsel {

// Why a BUFR heading text (decoded) cannot stand in the heading line of the WMO envelope:
// CR, LF, SOH or ETX there would split the bulletin at a switching centre. Empty when it can.
std::string BufrHeadingFault(std::string_view decoded);

// Why a text cannot be a piece of a bulletin's file name: a control character (a NUL would
// cut the name short) or a path delimiter. Empty when it can.
std::string FileNamePieceFault(std::string_view text);

// The start-up message for a refused value: "Неверное значение KEY в файле OSTREL.CNF: FAULT."
std::string RefusedValueMessage(std::string_view key, std::string_view fault);

}  // namespace varsel
