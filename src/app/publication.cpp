// The desk's side of WIS2: [WIS2] read once, and a bulletin published from a small value.
#include "app/publication.h"

#include "station/config.h"
#include "util/inifile.h"
#include "util/misc.h"

#ifdef VARSEL_WIS2
#include "wis2/notification.h"
#include "wis2/publish.h"
#include "wis2/settings.h"
#endif

namespace varsel {
namespace {

constexpr const char* kOff = "Публикация WIS2 выключена.";
constexpr const char* kFailed = "Публикация WIS2 не удалась: ";

}  // namespace

std::string Wis2Publication::broker() const {
#ifdef VARSEL_WIS2
  if (settings_) return settings_->broker;
#endif
  return {};
}

std::string Wis2Publication::Configure(const std::string& home) {
  settings_.reset();
  const IniFile cnf(home + kOstrelCnf);
#ifdef VARSEL_WIS2
  Wis2SettingsResult r = ReadWis2Settings(cnf, home);
  if (!r.refused.empty()) {
    std::string text = kOff;
    for (const VarselError& e : r.refused) text += "\r\n" + e.text();
    return text;
  }
  if (r.settings.enabled) settings_ = std::make_shared<const Wis2Settings>(std::move(r.settings));
  return {};
#else
  if (Trim(cnf.ReadString("WIS2", "Broker", "")).empty()) return {};
  return std::string(kOff) + "\r\n[WIS2] Broker: эта сборка программы не умеет публиковать в WIS2.";
#endif
}

std::optional<VarselError> Wis2Publication::Publish(const PublicationItem& item, DateTime now) const {
  if (!settings_) {
    return VarselError(ErrorKind::Publication,
                       std::string(kFailed) + "публикация не настроена (раздел [WIS2] файла " +
                           kOstrelCnf + ").",
                       kOstrelCnf);
  }
#ifdef VARSEL_WIS2
  const Wis2Bulletin bulletin{item.file,     item.obsTime, item.longitude,
                              item.latitude, item.height,  item.correction};
  return PublishBulletin(*settings_, bulletin, now, item.messageId);
#else
  (void)item, (void)now;
  return std::nullopt;
#endif
}

std::string Wis2Publication::NewMessageId() {
#ifdef VARSEL_WIS2
  return NewUuid4();
#else
  return {};
#endif
}

bool Wis2Publication::IsCorrectionFile(const std::string& path) {
#ifdef VARSEL_WIS2
  return IsCorrectionFileName(FileNamePart(path));
#else
  (void)path;
  return false;
#endif
}

}  // namespace varsel
