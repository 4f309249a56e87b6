// Headings and the product of a bulletin file.
#include "app/product_texts.h"

#include "station/templates.h"
#include "util/misc.h"

namespace varsel {

// Works out the heading a BUFR product carries and, the other way round, which BUFR product a
// bulletin file holds. Both directions expand a heading template from the settings for the
// observation time, so a file is matched against the heading of its own time.
std::string BufrHeading(Product product, const Settings& settings, DateTime obsTime,
                        const std::string& bbbText) {
  const std::string& head = product == Product::BufrAB      ? settings.IUKHead
                            : product == Product::BufrHiRes ? settings.HiResHead
                                                            : settings.IUSHead;
  return InsertBBB(ExpandDateFields(head, obsTime), BBBTextFor(BulletinKind::Bufr, settings, bbbText));
}

Product BufrProductOfFile(const std::string& file, const Settings& settings, DateTime obsTime) {
  const std::string name = FileNamePart(file);
  const std::string abHead = ExpandDateFields(settings.IUKHead, obsTime).substr(0, 4);
  // The suffix outranks the heading match. An empty IUKHead must not match, or a bare underscore
  // would.
  const bool hiRes = name.size() >= 7 && name.compare(name.size() - 7, 7, "_HR.bin") == 0;
  const bool ab = !abHead.empty() && name.find("_" + abHead) != std::string::npos;
  return hiRes ? Product::BufrHiRes : ab ? Product::BufrAB : Product::BufrABCD;
}

}  // namespace varsel
