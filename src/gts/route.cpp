// The hub route: settings read once, the bulletin's file formed, the upload.
#include "gts/route.h"

#include <algorithm>

#include "gts/bulletin_file.h"
#include "gts/upload.h"
#include "station/config.h"
#include "station/record.h"
#include "util/fileio.h"
#include "util/inifile.h"
#include "util/misc.h"

namespace varsel {

GtsRoute GtsRoute::Read(const std::string& home) {
  const IniFile cnf(home + kOstrelCnf);
  return GtsRoute(ReadGtsSettings(cnf, home, AccountHomeFolder()));
}

GtsRoute::GtsRoute(GtsSettingsResult settings) : settings_(std::move(settings)) {
  configured_ = settings_.settings.enabled || !settings_.refused.empty();
  for (const VarselError& e : settings_.refused) {
    if (e.where() == "OSTREL.CNF [GTS] Products") productsKnown_ = false;
  }
}

std::string GtsRoute::RefusalText() const {
  if (settings_.refused.empty()) return {};
  std::string text = "Передача на узел ГСТ выключена: неверные значения в OSTREL.CNF.";
  for (const VarselError& e : settings_.refused) text += "\r\n" + e.text();
  return text;
}

bool GtsRoute::Takes(Product product) const {
  if (!configured_) return false;
  if (!productsKnown_) return true;
  const std::vector<Product>& listed = settings_.settings.products;
  return std::find(listed.begin(), listed.end(), product) != listed.end();
}

std::string GtsRoute::Address() const {
  return settings_.settings.enabled || !settings_.settings.host.empty() ? GtsAddress(settings_.settings) : "[GTS] URL";
}

std::optional<VarselError> GtsRoute::Refused() const {
  if (settings_.settings.enabled) return std::nullopt;
  const VarselError& first = settings_.refused.front();
  return VarselError(ErrorKind::Setting, ErrorCode::None, "Передача на узел ГСТ выключена: " + first.text(),
                     first.where());
}

GtsRoute::Delivery GtsRoute::DeliverText(const std::string& mailed, const SoundingRecord& rec,
                                         DateTime created, const std::atomic<bool>* cancelled) const {
  Delivery d;
  if ((d.failure = Refused())) return d;
  const size_t start = mailed.find_first_not_of("\r\n");
  const std::string heading =
      start == std::string::npos ? std::string() : mailed.substr(start, mailed.find_first_of("\r\n", start) - start);
  try {
    d.name = GtsBulletinFileName({heading, Trim(rec.StationIndText), Trim(rec.CCCC), rec.ShortName, created});
  } catch (const std::exception& e) {
    d.failure = AsVarselError(e);
    return d;
  }
  d.failure = UploadToHub(settings_.settings, d.name, GtsTextBulletin(mailed.substr(start == std::string::npos ? 0 : start)),
                          cancelled);
  return d;
}

GtsRoute::Delivery GtsRoute::DeliverFile(const std::string& path, const std::atomic<bool>* cancelled) const {
  Delivery d;
  if ((d.failure = Refused())) return d;
  d.name = FileNamePart(path);
  if (!IsGtsFileName(d.name)) {
    d.failure = VarselError(ErrorKind::Setting, ErrorCode::None,
                            "Имя файла бюллетеня «" + d.name +
                                "» узел ГСТ не примет: в нём могут быть только латинские буквы, цифры и знаки _ - + .",
                            path);
    return d;
  }
  std::string bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const std::exception& e) {
    d.failure = AsVarselError(e);
    return d;
  }
  d.failure = UploadToHub(settings_.settings, d.name, bytes, cancelled);
  return d;
}

}  // namespace varsel
