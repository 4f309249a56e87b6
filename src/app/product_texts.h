// The texts of a product that do not depend on how it is delivered: the heading of a BUFR
// product as the send and the preview give it, and which BUFR product a bulletin file is of.
#pragma once

#include <string>

#include "station/product.h"
#include "station/settings.h"
#include "util/datetime.h"

namespace varsel {

// The heading template of a BUFR product ([BUFR] IUKHead, IUSHead, HiResHead), its date
// fields expanded for `obsTime` and `bbbText` inserted where the settings put BBB on BUFR
// (Windows-1251).
std::string BufrHeading(Product product, const Settings& settings, DateTime obsTime,
                        const std::string& bbbText);

// The BUFR product of a bulletin file, by its name: "_HR.bin" the high-resolution one, the
// heading of BUFR-AB, else BUFR-ABCD.
Product BufrProductOfFile(const std::string& file, const Settings& settings, DateTime obsTime);

}  // namespace varsel
